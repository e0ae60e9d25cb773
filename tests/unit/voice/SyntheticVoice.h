/*
 * Builds deterministic test signals in memory as normalized sample vectors: a harmonic vowel, a
 * pure sine and seeded Gaussian noise, plus a sample-wise sum for mixing them.
 */
#pragma once

#include <cmath>
#include <random>
#include <vector>

// Small signals for the voice tests, generated in memory.
namespace synthetic {

// A periodic vowel-like wave: six harmonics of f0 with falling amplitudes, peak about 'level'.
inline std::vector<double> harmonicVowel(double f0, int rate, double seconds, double level = 0.4)
{
    // The length is seconds × rate truncated, so 2.0 s at 16 kHz gives 32000 samples.
    std::vector<double> x(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / rate;
        double v = 0.0;
        // Harmonic h has amplitude 1/h and phase 0.3h, so the wave is not a plain sum of aligned
        // sines.
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2.0 * M_PI * h * f0 * t + 0.3 * h) / h;
        x[i] = level * v / 2.0;
    }
    return x;
}

inline std::vector<double> sine(double hz, double amplitude, int rate, double seconds)
{
    std::vector<double> x(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate);
    return x;
}

inline std::vector<double> noise(double sd, std::size_t count, unsigned seed)
{
    // A fixed seed makes every call with the same arguments return the same samples.
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, sd);
    std::vector<double> x(count);
    for (double &v : x)
        v = normal(generator);
    return x;
}

inline std::vector<double> plus(std::vector<double> a, const std::vector<double> &b)
{
    // The result keeps a's length: samples past the end of b stay as they are, and any extra
    // samples in b are dropped.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
    return a;
}

}  // namespace synthetic
