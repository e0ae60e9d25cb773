/*
 * Estimates a block's glottal period in two stages. The block is averaged down by an integer
 * factor so its rate lands near 8 kHz. On that copy, autocorrelation peaks are searched up to the
 * 60 Hz lag, and the first peak scoring within kVoicePeakScoreTolerance of the best is taken. That
 * lag, scaled back by the factor, bounds a narrow search on the full-rate block; the best lag
 * found there is refined and checked against 60 to 500 Hz. A 0 from any stage makes the whole
 * estimate 0.
 */
#include "voice/PeriodEstimate.h"

#include "voice/CycleCorrelation.h"
#include "voice/VoiceSettings.h"

#include <algorithm>
#include <cmath>

namespace {

// Averages of consecutive groups of factor samples; a trailing partial group is dropped.
std::vector<double> averagedDown(const std::vector<double> &y, int factor)
{
    // The output has floor(size / factor) entries; for example, 1001 samples at factor 6 give 166
    // averages and drop the last 5 samples. Factor 1 gives a plain copy.
    std::vector<double> z(y.size() / std::size_t(factor));
    for (std::size_t i = 0; i < z.size(); ++i) {
        double sum = 0.0;
        for (int j = 0; j < factor; ++j)
            sum += y[i * std::size_t(factor) + std::size_t(j)];
        z[i] = sum / factor;
    }
    return z;
}

// Lag (fractional, at the averaged rate) of the first autocorrelation peak that scores within the
// tolerance of the best one; 0 when no peak scores at least the minimum correlation.
double coarseLag(const std::vector<double> &z, double rate)
{
    // Longest lag searched is the 60 Hz period rounded up; at an averaged rate of 8000 this is
    // ceil(133.3) = 134.
    const int maxLag = int(std::ceil(rate / 60.0));
    const int length = int(z.size()) - maxLag - 2;
    // Every lag is correlated over the same length, so a block shorter than 2 * maxLag + 2
    // averaged samples gives no estimate.
    if (length < maxLag)
        return 0.0;
    const int u = int(std::floor(rate / 2000.0));
    // At 8000 Hz, u = 4 and the first lag is 3; averaged rates below 6000 Hz start at lag 1.
    const int minLag = u < 3 ? 1 : u - 1;
    // Sized maxLag + 2 so that r[maxLag + 1] exists as the right neighbour of the last candidate.
    // Entries below minLag stay 0.
    std::vector<double> r(std::size_t(maxLag) + 2, 0.0);
    for (int k = minLag; k <= maxLag + 1; ++k)
        r[std::size_t(k)] = correlation(z, 0.0, k, length, 1);

    std::vector<double> lags, scores;
    double best = -1.0;
    for (int k = minLag + 1; k <= maxLag; ++k) {
        const double before = r[std::size_t(k) - 1], here = r[std::size_t(k)], after = r[std::size_t(k) + 1];
        // A plateau of equal values counts once, at its last element, because the right neighbour
        // must be strictly lower.
        if (!(here >= before && here > after))
            continue;
        const double d = parabolicOffset(before, here, after);
        const double score = std::min(1.0, here + 0.25 * (after - before) * d);
        if (score < kVoiceMinCorrelation)
            continue;
        lags.push_back(k + d);
        scores.push_back(score);
        best = std::max(best, score);
    }
    // Lags are scanned in increasing order, so a longer lag near a multiple of the period wins
    // only when it scores more than the tolerance above the shorter one.
    for (std::size_t i = 0; i < lags.size(); ++i) {
        if (scores[i] >= best - kVoicePeakScoreTolerance)
            return lags[i];
    }
    // Reached only when no peak passed kVoiceMinCorrelation, since the best-scoring peak always
    // meets its own tolerance.
    return 0.0;
}

// The coarse lag refined on the full-rate block; 0 when the refinement fails.
double refinedPeriod(const std::vector<double> &y, int rate, int factor, double lag)
{
    // The coarse lag is converted to full-rate samples, with a window of factor + 2 on each side.
    // For example, lag 61.5 at factor 6 gives v = 369 and searches lags 361 to 377.
    const int v = int(std::round(factor * lag));
    const int lo = std::max(2, v - factor - 2);
    const int hi = v + factor + 2;
    const int span = int(y.size()) - hi - 2;
    if (span < 2 * factor + 2 * v + 4 || hi < lo)
        return 0.0;
    // The search correlates every (factor / 2)-th sample; only the three correlations used for
    // refinement use every sample.
    const int step = std::max(1, factor / 2);
    int bestLag = lo;
    double best = correlation(y, 0.0, lo, span, step);
    for (int i = lo + 1; i <= hi; ++i) {
        const double c = correlation(y, 0.0, i, span, step);
        // Only a strictly higher correlation replaces the best one, so ties keep the shorter lag.
        if (c > best) {
            best = c;
            bestLag = i;
        }
    }
    if (best < kVoiceMinCorrelation)
        return 0.0;
    const double d = parabolicOffset(correlation(y, 0.0, bestLag - 1, span, 1),
                                     correlation(y, 0.0, bestLag, span, 1),
                                     correlation(y, 0.0, bestLag + 1, span, 1));
    const double period = bestLag + d;
    const double f0 = rate / period;
    // The margins accept values a hair outside 60 to 500 Hz, and the clamp then pulls them onto
    // the limit. For example, at 48000 Hz a period of 95.997 (500.02 Hz) becomes 96.
    if (f0 < 59.95 || f0 > 500.05)
        return 0.0;
    return std::clamp(period, rate / 500.0, rate / 60.0);
}

}  // namespace

double estimatePeriod(const std::vector<double> &block, int rate)
{
    // Integer division: 44100 gives factor 5, 96000 gives 12, and any rate below 16000 gives 1.
    const int factor = std::max(1, rate / 8000);
    const double lag = coarseLag(averagedDown(block, factor), double(rate) / factor);
    if (lag <= 0.0)
        return 0.0;
    return refinedPeriod(block, rate, factor, lag);
}
