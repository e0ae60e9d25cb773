/*
 * Checks measurePcmLevels and pcmSha256Hex against computations made independently here. pcmOf
 * packs integer samples into 16-bit little-endian PCM, referenceLevels recomputes RMS, peak and
 * rail count one sample at a time, and randomSamples draws seeded samples of which about one in
 * eight sits on a rail. The levels test runs every case through both paths and compares them. The
 * hash test compares against QCryptographicHash over several lengths and checks the known digest
 * of "abc".
 */
#include "dataset/PcmMeasures.h"

#include <QCryptographicHash>
#include <QVector>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

QByteArray pcmOf(const QVector<int> &samples)
{
    // The buffer is zero-filled at two bytes per sample, and each sample is then written in place
    // at byte 2*i; for example, {1000, 2000} gives four bytes.
    QByteArray pcm(samples.size() * 2, '\0');
    for (int i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(qint16(samples[i]), pcm.data() + 2 * i);
    return pcm;
}

// The levels straight from their definition, one sample at a time in double precision.
PcmLevels referenceLevels(const QVector<int> &samples)
{
    PcmLevels levels;
    if (samples.isEmpty())
        return levels;
    double squares = 0.0;
    for (int sample : samples) {
        // Scaling by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
        const double scaled = sample / 32768.0;
        squares += scaled * scaled;
        // Peak is an absolute value, so in the "negative peak" case -20000 wins over 19999.
        levels.peak = std::max(levels.peak, std::abs(scaled));
        // Both rails count as clipped; the bool adds 0 or 1 per sample.
        levels.clipped += sample == -32768 || sample == 32767;
    }
    // This is the mean of the squares, then its root; for {-5} the result is 5/32768.
    levels.rms = std::sqrt(squares / samples.size());
    return levels;
}

QVector<int> randomSamples(int count, unsigned seed)
{
    // A fixed seed per case keeps every run reproducible.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-32768, 32767);
    QVector<int> samples(count);
    for (int &sample : samples) {
        // Kinds 0 and 1 force the lower and upper rail, which is 2 of 16 draws. The other draws
        // are uniform over the whole 16-bit range.
        const int kind = int(random() % 16);
        sample = kind == 0 ? -32768 : kind == 1 ? 32767 : value(random);
    }
    return samples;
}

TEST(PcmMeasuresTest, LevelsAgreeWithTheirDefinition)
{
    struct Case {
        const char *name;
        QVector<int> samples;
    };
    // As the names describe, the sizes sit around multiples of 8 and of 8*16384, so partial and
    // full blocks are both exercised.
    const Case cases[] = {
        {"empty", {}},
        {"one sample", {-5}},
        {"seven (no full block)", randomSamples(7, 1)},
        {"one block", randomSamples(8, 2)},
        {"a block and a tail", randomSamples(17, 3)},
        {"a clip", randomSamples(32000, 4)},
        {"only the lower rail", QVector<int>(65, -32768)},
        {"only the upper rail", QVector<int>(64, 32767)},
        {"rails over several flushes", QVector<int>(8 * 16384 * 2 + 11, -32768)},
        {"negative peak", {100, -20000, 300, 0, 0, 0, 0, 0, 19999}},
        {"silence", QVector<int>(1000, 0)},
    };
    for (const Case &c : cases) {
        const QByteArray pcm = pcmOf(c.samples);
        const PcmLevels expected = referenceLevels(c.samples);
        const PcmLevels levels = measurePcmLevels(pcm.constData(), pcm.size());
        // RMS gets a relative tolerance of 1e-12, or an absolute one below 1.0, because
        // floating-point sums depend on order. Peak and clip count must match exactly.
        EXPECT_NEAR(levels.rms, expected.rms, 1e-12 * std::max(1.0, expected.rms)) << c.name;
        EXPECT_EQ(levels.peak, expected.peak) << c.name;
        EXPECT_EQ(levels.clipped, expected.clipped) << c.name;
    }
    // Five bytes hold two samples and a stray byte. The peak shows that the odd byte is not read
    // as a sample.
    const QByteArray odd = pcmOf({1000, 2000}) + char(0x7f);
    EXPECT_EQ(measurePcmLevels(odd.constData(), odd.size()).peak, 2000 / 32768.0);
}

TEST(PcmMeasuresTest, Sha256AgreesWithQt)
{
    // Sizes 55, 56 and 64 lie on SHA-256's padding and 64-byte block boundaries.
    for (int size : {0, 1, 55, 56, 64, 64000}) {
        // randomSamples yields 2*size bytes, and left(size) trims them to exactly size bytes, so
        // odd lengths such as 1 and 55 are hashed too.
        const QByteArray bytes = pcmOf(randomSamples(size, unsigned(size))).left(size);
        // toHex is lowercase, so pcmSha256Hex must produce lowercase hex.
        EXPECT_EQ(pcmSha256Hex(bytes.constData(), bytes.size()).toLatin1(),
                  QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            << size;
    }
    EXPECT_EQ(pcmSha256Hex("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
