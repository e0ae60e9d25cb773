/*
 * Deterministic pseudo-random draws. The constructor hashes the seed and name with SHA-256 and
 * spreads eight digest bytes over the four state words through splitMix. next() steps the xoshiro
 * state, and every other draw is built on next().
 */
#include "synthesis/SynthesisRandom.h"

#include <QCryptographicHash>

#include <cmath>

namespace {

std::uint64_t rotateLeft(std::uint64_t x, int k)
{
    // k must be in 1..63, because a 64-bit shift by 64 is undefined; the callers here pass 7 and
    // 45.
    return (x << k) | (x >> (64 - k));
}

std::uint64_t splitMix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

SynthesisRandom::SynthesisRandom(quint64 seed, const QString &name)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArray::number(seed) + '/' + name.toUtf8(),
                                                       QCryptographicHash::Sha256);
    std::uint64_t mix = 0;
    // The first eight digest bytes, most significant first, become one 64-bit word.
    for (int i = 0; i < 8; ++i)
        mix = (mix << 8) | std::uint8_t(digest[i]);
    for (std::uint64_t &word : m_state)
        word = splitMix(mix);
}

std::uint64_t SynthesisRandom::next()
{
    const std::uint64_t result = rotateLeft(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotateLeft(m_state[3], 45);
    return result;
}

double SynthesisRandom::uniform()
{
    // The top 53 bits fill a double's mantissa exactly, so the result is a multiple of 2^-53 below
    // 1.
    return double(next() >> 11) * 0x1.0p-53;
}

double SynthesisRandom::uniform(double low, double high)
{
    return low + (high - low) * uniform();
}

int SynthesisRandom::integer(int low, int highExclusive)
{
    // An empty or reversed range gives low; for example, integer(3, 3) is 3.
    if (highExclusive <= low)
        return low;
    return low + int(next() % std::uint64_t(highExclusive - low));
}

bool SynthesisRandom::chance(double probability)
{
    return uniform() < probability;
}

double SynthesisRandom::normal()
{
    const double u = 1.0 - uniform(); // (0, 1]
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

int SynthesisRandom::weighted(const std::vector<double> &weights)
{
    double total = 0.0;
    for (double w : weights)
        total += w;
    double point = uniform() * total;
    for (size_t i = 0; i < weights.size(); ++i) {
        // With weights {1, 3} and a point of 2.5, index 0 is passed (2.5 ≥ 1), the point drops to
        // 1.5 and index 1 is returned. The last index catches rounding that leaves the point at
        // the total.
        if (point < weights[i])
            return int(i);
        point -= weights[i];
    }
    return int(weights.size()) - 1;
}
