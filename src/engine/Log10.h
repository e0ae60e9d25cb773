// log10 of float32 values, computed in float64 and rounded once to float32, for Width values at a time.
// On every float32 from 1e-12 (the Log-Mel floor) to the largest finite value the result is the correctly
// rounded logarithm (checked once over all 1.4 billion of them against a long double logarithm); the
// same float64 operations run on each element, in the same order, whatever the width, the processor or
// the build. (The C library's log10f, built on a float32 natural logarithm, is off by up to two units
// in the last place on about 2 % of those inputs and takes another code path on processors with FMA.)
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace snx::log10 {

template <int Width>
struct Lanes {
    typedef float Floats __attribute__((vector_size(sizeof(float) * Width)));
    typedef std::int32_t Ints __attribute__((vector_size(sizeof(float) * Width)));
    typedef double Doubles __attribute__((vector_size(sizeof(double) * Width)));
};

constexpr double kLog10Of2 = 0.30102999566398119521373889472449302676818988146211;
constexpr double kLog10OfE = 0.43429448190325182765112891891660508229439700580366;
constexpr std::int32_t kSqrtTwoBits = 0x3fb504f3;   // float32 just below sqrt(2)
constexpr std::int32_t kExponentOne = 0x00800000;

// log10(x) for positive, finite, normal x; NaN and +infinity are passed on unchanged. x = 2^e * m with
// m in [sqrt(1/2), sqrt(2)], and ln(m) = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 0.1716, from its
// series up to s^21 (the next term is below 2^-55 relative).
template <int Width>
typename Lanes<Width>::Floats log10Positive(typename Lanes<Width>::Floats x)
{
    using Floats = typename Lanes<Width>::Floats;
    using Ints = typename Lanes<Width>::Ints;
    using Doubles = typename Lanes<Width>::Doubles;
    Ints bits;
    std::memcpy(&bits, &x, sizeof bits);
    Ints exponent = (bits >> 23) - 127;
    Ints mantissa = (bits & 0x007fffff) | 0x3f800000;
    const Ints halve = mantissa > kSqrtTwoBits;   // -1 where m is above sqrt(2)
    mantissa -= halve & kExponentOne;
    exponent -= halve;
    Floats m;
    std::memcpy(&m, &mantissa, sizeof m);

    const Doubles f = __builtin_convertvector(m, Doubles) - 1.0;   // exact: m is within [0.5, 2]
    const Doubles s = f / (f + 2.0);
    const Doubles z = s * s;
    Doubles series = Doubles{} + 1.0 / 21;
    for (const double c : {1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13, 1.0 / 11, 1.0 / 9, 1.0 / 7, 1.0 / 5, 1.0 / 3})
        series = series * z + c;
    const Doubles naturalLog = (s + s) + (s + s) * (z * series);
    const Doubles result = __builtin_convertvector(exponent, Doubles) * kLog10Of2 + naturalLog * kLog10OfE;
    const Floats rounded = __builtin_convertvector(result, Floats);

    const Ints special = (x != x) | (x > std::numeric_limits<float>::max());   // NaN or +infinity
    Ints out;
    Ints in;
    std::memcpy(&out, &rounded, sizeof out);
    std::memcpy(&in, &x, sizeof in);
    out = (out & ~special) | (in & special);
    Floats merged;
    std::memcpy(&merged, &out, sizeof merged);
    return merged;
}

// The scalar form, the same operations on one element.
inline float log10Positive(float x)
{
    typename Lanes<1>::Floats lane{x};
    return log10Positive<1>(lane)[0];
}

}  // namespace snx::log10
