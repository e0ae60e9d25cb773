#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The random source of synthesis: xoshiro256** seeded from the run's seed and a name (a speaker, a
// take), so a speaker's clips do not depend on the order in which speakers are synthesized. The draws
// are computed here rather than by the standard library's distributions, so the same seed gives the
// same numbers with every compiler.
class SynthesisRandom
{
public:
    SynthesisRandom(quint64 seed, const QString &name);

    std::uint64_t next();
    double uniform();                          // [0, 1)
    double uniform(double low, double high);   // [low, high)
    int integer(int low, int highExclusive);   // [low, highExclusive)
    bool chance(double probability);
    double normal();                           // standard normal
    int weighted(const std::vector<double> &weights);

private:
    std::uint64_t m_state[4];
};
