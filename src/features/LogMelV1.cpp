#include "features/LogMelV1.h"

#include "audio/WavCodec.h"
#include "engine/Fft512.h"
#include "features/WindowedSinc.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace LogMel {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPowerScale = 262144.0; // 2^18

// Periodic Hann window of the 400-sample frame.
const std::array<double, kWindow> &frameWindow()
{
    static const std::array<double, kWindow> window = [] {
        std::array<double, kWindow> w{};
        for (int n = 0; n < kWindow; ++n)
            w[n] = 0.5 - 0.5 * std::cos(2.0 * kPi * n / kWindow);
        return w;
    }();
    return window;
}

// One triangle of the Mel bank: its non-zero weights from bin `first` on.
struct MelBand {
    int first = 0;
    std::vector<double> weights;
};

const std::vector<MelBand> &melBank()
{
    static const std::vector<MelBand> bank = [] {
        const std::vector<double> &f = melPointsHz();
        std::vector<MelBand> bands(kBands);
        for (int m = 0; m < kBands; ++m) {
            for (int k = 0; k < kBins; ++k) {
                const double hz = double(k) * 16000.0 / 512.0;
                const double weight =
                    std::min((hz - f[m]) / (f[m + 1] - f[m]), (f[m + 2] - hz) / (f[m + 2] - f[m + 1]));
                if (weight <= 0.0)
                    continue;
                if (bands[m].weights.empty())
                    bands[m].first = k;
                bands[m].weights.resize(size_t(k - bands[m].first + 1), 0.0);
                bands[m].weights.back() = weight;
            }
        }
        return bands;
    }();
    return bank;
}

// Power of bins 0..256 of one windowed frame starting at output `start`.
void framePower(const std::vector<double> &y, int start, std::array<double, kBins> &power)
{
    alignas(32) std::array<double, kFftSize> re{};
    alignas(32) std::array<double, kFftSize> im{};
    const auto &window = frameWindow();
    const auto &reversal = snx::fft::bitReversal();
    for (int p = 0; p < kFftSize; ++p) {
        const int n = reversal.index[p];
        const int at = start + n;
        re[p] = n < kWindow && at < kOutputSamples ? y[size_t(at)] * window[n] : 0.0;
    }
    snx::fft::butterflyStages<1, 1>(re.data(), im.data(), false);
    for (int k = 0; k < kBins; ++k)
        power[k] = (re[k] * re[k] + im[k] * im[k]) / kPowerScale;
}

QString checkInput(const std::vector<float> &samples, quint32 rate, quint32 offsetMs)
{
    if (rate < kMinRate || rate > kMaxRate || samples.size() > quint64(kMaxSeconds) * rate)
        return QStringLiteral("Invalid source rate or duration (maximum 10 seconds)");
    if (quint64(offsetMs) * rate >= quint64(samples.size()) * 1000)
        return QStringLiteral("Offset lies outside source audio");
    for (float s : samples)
        if (!std::isfinite(s) || s < -1.0f || s > 1.0f)
            return QStringLiteral("Invalid normalized PCM sample");
    return QString();
}

} // namespace

const std::vector<double> &melPointsHz()
{
    static const std::vector<double> points = [] {
        std::vector<double> f(kBands + 2);
        for (int i = 0; i <= kBands + 1; ++i) {
            const double mel = double(i) * 2595.0 * std::log10(1.0 + 8000.0 / 700.0) / 41.0;
            f[size_t(i)] = 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0);
        }
        f.front() = 0.0;
        f.back() = 8000.0;
        return f;
    }();
    return points;
}

quint32 centreOffsetMs(quint64 frames, quint32 rate)
{
    const quint64 durationMs = rate ? frames * 1000 / rate : 0;
    return durationMs < kWindowMs + 1 ? 0 : quint32((durationMs - kWindowMs) / 2);
}

std::vector<double> resampleWindow(const std::vector<float> &samples, quint32 rate, quint32 offsetMs,
                                   quint64 *validSamples)
{
    std::vector<double> y(kOutputSamples, 0.0);
    const std::vector<double> x(samples.begin(), samples.end());
    const quint64 end = quint64(x.size()) * kRate;
    const double cutoff = 0.94 * std::min(1.0, double(kRate) / double(rate));
    const WindowedSinc sinc(cutoff, 24.0 / cutoff);
    int j = 0;
    for (; j < kOutputSamples; ++j) {
        const quint64 position = quint64(rate) * (16 * quint64(offsetMs) + quint64(j));
        if (position >= end)
            break;
        if (rate == kRate)
            y[size_t(j)] = x[size_t(position / kRate)];
        else
            y[size_t(j)] = sinc.at(x.data(), std::ptrdiff_t(x.size()), double(position) / double(kRate));
    }
    *validSamples = quint64(j);
    return y;
}

} // namespace LogMel

LogMel::ResultPtr computeLogMel(const std::vector<float> &samples, quint32 rate, quint32 offsetMs, QString *error)
{
    using namespace LogMel;
    const QString refusal = checkInput(samples, rate, offsetMs);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return nullptr;
    }
    auto result = std::make_shared<Result>();
    result->sourceRate = rate;
    result->offsetMs = offsetMs;
    const std::vector<double> y = resampleWindow(samples, rate, offsetMs, &result->validSamples);
    const std::vector<double> &points = melPointsHz();
    result->bandCentresHz.assign(points.begin() + 1, points.end() - 1);
    result->values.resize(kValues);
    const std::vector<MelBand> &bank = melBank();
    std::array<double, kBins> power{};
    for (int t = 0; t < kFrames; ++t) {
        framePower(y, t * kHop, power);
        for (int m = 0; m < kBands; ++m) {
            double energy = 0.0;
            const MelBand &band = bank[size_t(m)];
            for (size_t i = 0; i < band.weights.size(); ++i)
                energy += band.weights[i] * power[size_t(band.first) + i];
            result->values[size_t(t * kBands + m)] = float(std::log(std::max(energy, kEpsilon)));
        }
    }
    const auto [low, high] = std::minmax_element(result->values.begin(), result->values.end());
    result->minValue = *low;
    result->maxValue = *high;
    return result;
}

LogMel::ResultPtr computeCentredLogMel(const char *pcm, qint64 bytes, quint32 rate, quint32 channels, QString *error)
{
    if (!isValidPcm16Layout(rate, channels, quint64(std::max<qint64>(bytes, 0)))) {
        if (error)
            *error = QStringLiteral("Invalid PCM");
        return nullptr;
    }
    const qint64 frames = bytes / (qint64(channels) * 2);
    if (frames > qint64(LogMel::kMaxSeconds) * rate) {
        if (error)
            *error = QStringLiteral("WAV longer than 10 seconds: review/cut explicitly");
        return nullptr;
    }
    std::vector<float> first;
    if (!extractChannel(pcm, bytes, channels, 0, frames, &first, error))
        return nullptr;
    return computeLogMel(first, rate, LogMel::centreOffsetMs(quint64(frames), rate), error);
}
