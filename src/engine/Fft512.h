// Radix-2 decimation-in-time FFT of 512 points, run on several independent inputs ("lanes") at once.
// Data layout: re[point * Lanes + lane], im[point * Lanes + lane]. Every lane sees exactly the
// operations of a one-input FFT; the lanes only let the compiler use vector registers.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace snx::fft {

constexpr int kPoints = 512;
constexpr int kBits = 9;
constexpr double kPi = 3.14159265358979323846;

// Twiddles of every stage as the recurrence produces them: in a block of L points the twiddle starts at
// 1 + 0i and is multiplied by (cos(-2 pi / L), sin(-2 pi / L)) after each butterfly. Stage L uses
// entries [L/2 - 1, L - 1) of the tables.
struct TwiddleTable {
    std::array<double, kPoints> re{};
    std::array<double, kPoints> im{};

    TwiddleTable()
    {
        for (int half = 1; half < kPoints; half *= 2) {
            const double angle = -2.0 * kPi / (2 * half);
            const double stepRe = std::cos(angle);
            const double stepIm = std::sin(angle);
            double wr = 1.0;
            double wi = 0.0;
            for (int j = 0; j < half; ++j) {
                re[half - 1 + j] = wr;
                im[half - 1 + j] = wi;
                const double nextRe = wr * stepRe - wi * stepIm;
                const double nextIm = wr * stepIm + wi * stepRe;
                wr = nextRe;
                wi = nextIm;
            }
        }
    }
};

inline const TwiddleTable &twiddles()
{
    static const TwiddleTable table;
    return table;
}

inline int bitReversed(int index)
{
    int reversed = 0;
    for (int bit = 0; bit < kBits; ++bit)
        reversed |= ((index >> bit) & 1) << (kBits - 1 - bit);
    return reversed;
}

struct BitReversalTable {
    std::array<int, kPoints> index{};

    BitReversalTable()
    {
        for (int n = 0; n < kPoints; ++n)
            index[n] = bitReversed(n);
    }
};

inline const BitReversalTable &bitReversal()
{
    static const BitReversalTable table;
    return table;
}

template <int Lanes>
void swapPoints(double *data, int a, int b)
{
    for (int lane = 0; lane < Lanes; ++lane)
        std::swap(data[a * Lanes + lane], data[b * Lanes + lane]);
}

template <int Lanes>
void bitReverse(double *re, double *im)
{
    for (int i = 0; i < kPoints; ++i) {
        const int r = bitReversed(i);
        if (r > i) {
            swapPoints<Lanes>(re, i, r);
            swapPoints<Lanes>(im, i, r);
        }
    }
}

// Lanes are processed Width at a time in a vector of Width doubles (a plain double for Width 1). The
// vector operations are the same IEEE operations on each element.
template <int Width>
struct Doubles {
    typedef double type __attribute__((vector_size(sizeof(double) * Width)));
};

template <>
struct Doubles<1> {
    using type = double;
};

template <int Width>
using DoubleVector = typename Doubles<Width>::type;

template <typename T>
inline T load(const double *p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
inline void store(double *p, const T &value)
{
    std::memcpy(p, &value, sizeof value);
}

// Width float32 values widened to float64. Built element by element, which compilers turn into one
// conversion instruction (a vector conversion builtin is split into pieces by some).
template <int Width, std::size_t... Lane>
inline DoubleVector<Width> widenLanes(const float *p, std::index_sequence<Lane...>)
{
    return DoubleVector<Width>{static_cast<double>(p[Lane])...};
}

template <int Width>
inline DoubleVector<Width> widen(const float *p)
{
    if constexpr (Width == 1)
        return static_cast<double>(*p);
    else
        return widenLanes<Width>(p, std::make_index_sequence<Width>());
}

// Width float64 values rounded to float32.
template <int Width, std::size_t... Lane>
inline void storeRoundedLanes(float *p, const DoubleVector<Width> &value, std::index_sequence<Lane...>)
{
    typedef float Floats __attribute__((vector_size(sizeof(float) * Width)));
    const Floats rounded{static_cast<float>(value[Lane])...};
    std::memcpy(p, &rounded, sizeof rounded);
}

template <int Width>
inline void storeRounded(float *p, const DoubleVector<Width> &value)
{
    if constexpr (Width == 1)
        *p = static_cast<float>(value);
    else
        storeRoundedLanes<Width>(p, value, std::make_index_sequence<Width>());
}

// One butterfly: v = w * b; a = u + v; b = u - v with u = a. With Unit set the twiddle is exactly 1 + 0i and
// v = b, which equals the product for finite values (at most the sign of a zero differs, which no later
// sum or square can see).
template <bool Unit, typename T>
inline void butterfly(T &ar, T &ai, T &br, T &bi, double wr, double wi)
{
    T vr = br;
    T vi = bi;
    if (!Unit) {
        vr = wr * br - wi * bi;
        vi = wr * bi + wi * br;
    }
    const T ur = ar;
    const T ui = ai;
    ar = ur + vr;
    ai = ui + vi;
    br = ur - vr;
    bi = ui - vi;
}

// Stage `half` alone, on the points p and p + half of every lane.
template <int Lanes, int Width, bool Unit>
inline void singleStage(double *re, double *im, int p, int half, double wr, double wi)
{
    using T = DoubleVector<Width>;
    double *r0 = re + p * Lanes;
    double *i0 = im + p * Lanes;
    double *r1 = re + (p + half) * Lanes;
    double *i1 = im + (p + half) * Lanes;
    for (int lane = 0; lane < Lanes; lane += Width) {
        T ar = load<T>(r0 + lane), ai = load<T>(i0 + lane), br = load<T>(r1 + lane), bi = load<T>(i1 + lane);
        butterfly<Unit>(ar, ai, br, bi, wr, wi);
        store(r0 + lane, ar), store(i0 + lane, ai), store(r1 + lane, br), store(i1 + lane, bi);
    }
}

// Stages `half` and 2 x `half` on the four points p, p + half, p + 2 half, p + 3 half, which no other
// butterfly of these two stages touches: the same operations as two separate passes, one memory trip.
// w holds the first stage's twiddle (used by both its butterflies), then the second stage's two.
template <int Lanes, int Width, bool UnitFirst>
inline void twoStages(double *re, double *im, int p, int half, const double *w)
{
    using T = DoubleVector<Width>;
    double *r[4];
    double *i[4];
    for (int q = 0; q < 4; ++q) {
        r[q] = re + (p + q * half) * Lanes;
        i[q] = im + (p + q * half) * Lanes;
    }
    for (int lane = 0; lane < Lanes; lane += Width) {
        T r0 = load<T>(r[0] + lane), i0 = load<T>(i[0] + lane), r1 = load<T>(r[1] + lane), i1 = load<T>(i[1] + lane);
        T r2 = load<T>(r[2] + lane), i2 = load<T>(i[2] + lane), r3 = load<T>(r[3] + lane), i3 = load<T>(i[3] + lane);
        butterfly<UnitFirst>(r0, i0, r1, i1, w[0], w[1]);
        butterfly<UnitFirst>(r2, i2, r3, i3, w[0], w[1]);
        butterfly<UnitFirst>(r0, i0, r2, i2, w[2], w[3]);
        butterfly<false>(r1, i1, r3, i3, w[4], w[5]);
        store(r[0] + lane, r0), store(i[0] + lane, i0), store(r[1] + lane, r1), store(i[1] + lane, i1);
        store(r[2] + lane, r2), store(i[2] + lane, i2), store(r[3] + lane, r3), store(i[3] + lane, i3);
    }
}

// The input points x[n * Lanes + lane] (float32, natural order) widened into re at their bit-reversed
// positions; im becomes zero.
template <int Lanes, int Width>
void loadBitReversed(const float *x, double *re, double *im)
{
    const BitReversalTable &reversal = bitReversal();
    for (int p = 0; p < kPoints; ++p)
        for (int lane = 0; lane < Lanes; lane += Width) {
            store(re + p * Lanes + lane, widen<Width>(x + reversal.index[p] * Lanes + lane));
            store(im + p * Lanes + lane, DoubleVector<Width>{});
        }
}

// Stages L = 2 and 4 for finite real input x[n * Lanes + lane] (float32, natural order), read straight
// from the bit-reversed positions: the points p, p + 1, p + 2, p + 3 (p a multiple of 4) hold inputs
// n, n + 256, n + 128, n + 384 with n = reversed(p). The products with the zero imaginary parts are left
// out: for finite values they contribute nothing but the sign of a zero. Writes both re and im of the
// points [begin, end).
template <int Lanes, int Width>
void realInputFirstStages(const float *x, double *re, double *im, int begin = 0, int end = kPoints)
{
    using T = DoubleVector<Width>;
    const double c = twiddles().re[2];
    const double s = twiddles().im[2];
    const BitReversalTable &reversal = bitReversal();
    for (int p = begin; p < end; p += 4) {
        const float *in = x + reversal.index[p] * Lanes;
        double *r = re + p * Lanes;
        double *i = im + p * Lanes;
        for (int lane = 0; lane < Lanes; lane += Width) {
            const T x0 = widen<Width>(in + lane), x1 = widen<Width>(in + 256 * Lanes + lane);
            const T x2 = widen<Width>(in + 128 * Lanes + lane), x3 = widen<Width>(in + 384 * Lanes + lane);
            const T a0 = x0 + x1, a1 = x0 - x1, a2 = x2 + x3, a3 = x2 - x3;
            const T vr = c * a3;
            const T vi = s * a3;
            const T zero{};
            store(r + lane, a0 + a2), store(i + lane, zero);
            store(r + Lanes + lane, a1 + vr), store(i + Lanes + lane, vi);
            store(r + 2 * Lanes + lane, a0 - a2), store(i + 2 * Lanes + lane, zero);
            store(r + 3 * Lanes + lane, a1 - vr), store(i + 3 * Lanes + lane, zero - vi);
        }
    }
}

// The butterfly stages with half lengths firstHalf, 2 firstHalf, ... below stopHalf, over input already in
// bit-reversed order, two stages per pass while two remain, on the points [begin, end) (whole blocks of
// the last stage). With finiteInput set the unit twiddles skip their multiplications, which is exact only
// when every input value is finite (then every intermediate value is finite too).
template <int Lanes, int Width>
void butterflyStages(double *re, double *im, bool finiteInput, int firstHalf = 1, int stopHalf = kPoints,
                     int begin = 0, int end = kPoints)
{
    const TwiddleTable &tw = twiddles();
    int half = firstHalf;
    // Every block of a stage uses the same twiddles at the same offset j, so the blocks run inside.
    for (; 4 * half <= stopHalf; half *= 4) {
        for (int j = 0; j < half; ++j) {
            const double w[6] = {tw.re[half - 1 + j], tw.im[half - 1 + j],
                                 tw.re[2 * half - 1 + j], tw.im[2 * half - 1 + j],
                                 tw.re[2 * half - 1 + j + half], tw.im[2 * half - 1 + j + half]};
            if (j == 0 && finiteInput) {
                for (int block = begin; block < end; block += 4 * half)
                    twoStages<Lanes, Width, true>(re, im, block, half, w);
            } else {
                for (int block = begin; block < end; block += 4 * half)
                    twoStages<Lanes, Width, false>(re, im, block + j, half, w);
            }
        }
    }
    for (; half < stopHalf; half *= 2) {
        for (int j = 0; j < half; ++j) {
            if (j == 0 && finiteInput) {
                for (int block = begin; block < end; block += 2 * half)
                    singleStage<Lanes, Width, true>(re, im, block, half, 1.0, 0.0);
            } else {
                for (int block = begin; block < end; block += 2 * half)
                    singleStage<Lanes, Width, false>(re, im, block + j, half, tw.re[half - 1 + j], tw.im[half - 1 + j]);
            }
        }
    }
}

// Re^2 + Im^2 rounded to float32, for the lanes at p.
template <int Width, typename T>
inline void storePower(float *p, const T &re, const T &im)
{
    storeRounded<Width>(p, re * re + im * im);
}

// The last two stages (L = 256 and 512) for finite values, on the four points p, p + 128, p + 256 and
// p + 384 at a time, which no other butterfly of these stages touches. The last stage computes only bins
// 0..256, the ones a real input needs, each turned straight into its power Re^2 + Im^2 rounded to
// float32: power[k * Lanes + lane]. The unit twiddles (p = 0) skip their multiplications.
template <int Lanes, int Width>
void lastTwoStagesPower(const double *re, const double *im, float *power)
{
    using T = DoubleVector<Width>;
    constexpr int kQuarter = kPoints / 4;
    const TwiddleTable &tw = twiddles();
    for (int p = 0; p < kQuarter; ++p) {
        // Twiddles of stage L = 256 (offset p), and of stage L = 512 for bins p and p + 128.
        const double w1r = tw.re[kQuarter - 1 + p], w1i = tw.im[kQuarter - 1 + p];
        const double w2r = tw.re[2 * kQuarter - 1 + p], w2i = tw.im[2 * kQuarter - 1 + p];
        const double w3r = tw.re[3 * kQuarter - 1 + p], w3i = tw.im[3 * kQuarter - 1 + p];
        for (int lane = 0; lane < Lanes; lane += Width) {
            const int at[4] = {p * Lanes + lane, (p + kQuarter) * Lanes + lane, (p + 2 * kQuarter) * Lanes + lane,
                               (p + 3 * kQuarter) * Lanes + lane};
            T r0 = load<T>(re + at[0]), i0 = load<T>(im + at[0]), r1 = load<T>(re + at[1]), i1 = load<T>(im + at[1]);
            T r2 = load<T>(re + at[2]), i2 = load<T>(im + at[2]), r3 = load<T>(re + at[3]), i3 = load<T>(im + at[3]);
            if (p == 0) {
                butterfly<true>(r0, i0, r1, i1, w1r, w1i);
                butterfly<true>(r2, i2, r3, i3, w1r, w1i);
                storePower<Width>(power + at[0], r0 + r2, i0 + i2);
                storePower<Width>(power + 2 * kQuarter * Lanes + lane, r0 - r2, i0 - i2);
            } else {
                butterfly<false>(r0, i0, r1, i1, w1r, w1i);
                butterfly<false>(r2, i2, r3, i3, w1r, w1i);
                storePower<Width>(power + at[0], r0 + (w2r * r2 - w2i * i2), i0 + (w2r * i2 + w2i * r2));
            }
            storePower<Width>(power + at[1], r1 + (w3r * r3 - w3i * i3), i1 + (w3r * i3 + w3i * r3));
        }
    }
}

// The power Re^2 + Im^2 of bins 0..256 of a complete transform, rounded to float32.
template <int Lanes, int Width>
void binPower(const double *re, const double *im, float *power)
{
    using T = DoubleVector<Width>;
    for (int i = 0; i < (kPoints / 2 + 1) * Lanes; i += Width) {
        const T r = load<T>(re + i), m = load<T>(im + i);
        storeRounded<Width>(power + i, r * r + m * m);
    }
}

}  // namespace snx::fft
