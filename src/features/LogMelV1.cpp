#include "features/LogMelV1.h"

#include "audio/WavCodec.h"
#include "engine/Fft512.h"
#include "features/WindowedSinc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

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

// Frames transformed together, one per lane of the FFT (two lanes per SSE2 vector).
constexpr int kFrameLanes = 4;
constexpr int kVectorWidth = 2;

// Power of bins 0..256 of the frames firstFrame .. firstFrame + 3 (frames past the last are all zero):
// power[k * kFrameLanes + lane].
void blockPower(const std::vector<double> &y, int firstFrame, double *power)
{
    alignas(32) std::array<double, kFftSize * kFrameLanes> re;
    alignas(32) std::array<double, kFftSize * kFrameLanes> im;
    re.fill(0.0);
    im.fill(0.0);
    const auto &window = frameWindow();
    const auto &reversal = snx::fft::bitReversal(); // its own inverse: point n goes to index[n]
    for (int lane = 0; lane < kFrameLanes && firstFrame + lane < kFrames; ++lane) {
        const int start = (firstFrame + lane) * kHop;
        const int length = std::min(kWindow, kOutputSamples - start);
        for (int n = 0; n < length; ++n)
            re[size_t(reversal.index[n] * kFrameLanes + lane)] = y[size_t(start + n)] * window[size_t(n)];
    }
    snx::fft::butterflyStages<kFrameLanes, kVectorWidth>(re.data(), im.data(), true);
    for (int i = 0; i < kBins * kFrameLanes; ++i)
        power[i] = (re[size_t(i)] * re[size_t(i)] + im[size_t(i)] * im[size_t(i)]) / kPowerScale;
}

// The tap rows of the output phases. Output j lies at u = rate (16 offset + j) / 16000 source samples,
// whose fractional part is one of 16000 / gcd(rate, 16000) phases q / 16000; every output of a phase has
// the same taps relative to floor(u). Each row is padded with zero weights to the longest tap count, and
// its norm (the sum of its weights in tap order) is kept with it. Rows are computed once per phase while
// all of them fit the budget, else again for every output.
class PhaseRows
{
public:
    struct Row {
        const double *weights = nullptr;
        std::ptrdiff_t first = 0; // index of the first tap relative to floor(u)
        double norm = 0.0;
    };

    static constexpr int kLanes = 4;

    PhaseRows(quint32 rate, WindowedSinc &sinc)
        : m_sinc(sinc)
        , m_taps(sinc.maxTaps())
        , m_step(std::gcd(rate, kRate))
    {
        const std::size_t phases = kRate / m_step;
        m_cached = phases * std::size_t(m_taps) <= kMaxCachedWeights;
        const std::size_t rows = m_cached ? phases : std::size_t(kLanes);
        m_weights.assign(rows * std::size_t(m_taps), 0.0);
        m_rows.resize(rows);
        m_done.assign(rows, false);
    }

    int taps() const { return m_taps; }

    // The row of phase q (0 <= q < 16000) for one lane of a block of outputs.
    const Row &row(quint32 q, int lane)
    {
        const std::size_t slot = m_cached ? q / m_step : std::size_t(lane);
        if (!m_cached || !m_done[slot]) {
            double *weights = m_weights.data() + slot * std::size_t(m_taps);
            Row &row = m_rows[slot];
            const int count = m_sinc.taps(double(q) / double(kRate), &row.first, weights);
            std::fill(weights + count, weights + m_taps, 0.0);
            row.weights = weights;
            row.norm = 0.0;
            for (int i = 0; i < count; ++i)
                row.norm += weights[i];
            m_done[slot] = true;
        }
        return m_rows[slot];
    }

private:
    static constexpr std::size_t kMaxCachedWeights = std::size_t(1) << 22;

    WindowedSinc &m_sinc;
    int m_taps;
    quint32 m_step;
    bool m_cached = false;
    std::vector<double> m_weights;
    std::vector<Row> m_rows;
    std::vector<bool> m_done;
};

// The windowed-sinc outputs y[0..valid) of positions rate (start + j) / 16000. The source is copied
// between zero margins, so taps outside the clip read 0 (adding a zero term leaves a sum unchanged) and
// every output runs the same number of taps; four outputs at a time keep four independent sums going.
void sincResample(const std::vector<float> &samples, quint32 rate, quint64 start, int valid, double *y)
{
    const double cutoff = 0.94 * std::min(1.0, double(kRate) / double(rate));
    WindowedSinc sinc(cutoff, 24.0 / cutoff);
    PhaseRows rows(rate, sinc);
    const int taps = rows.taps();
    const std::ptrdiff_t margin = taps + 2;
    std::vector<double> x(samples.size() + 2 * std::size_t(margin), 0.0);
    std::copy(samples.begin(), samples.end(), x.begin() + margin);
    constexpr int kLanes = PhaseRows::kLanes;
    for (int j = 0; j < valid; j += kLanes) {
        const double *source[kLanes];
        const double *weights[kLanes];
        double norm[kLanes];
        for (int lane = 0; lane < kLanes; ++lane) {
            const quint64 position = quint64(rate) * (start + quint64(std::min(j + lane, valid - 1)));
            const PhaseRows::Row &row = rows.row(quint32(position % kRate), lane);
            source[lane] = x.data() + margin + std::ptrdiff_t(position / kRate) + row.first;
            weights[lane] = row.weights;
            norm[lane] = row.norm;
        }
        double value[kLanes] = {};
        for (int t = 0; t < taps; ++t)
            for (int lane = 0; lane < kLanes; ++lane)
                value[lane] += source[lane][t] * weights[lane][t];
        for (int lane = 0; lane < kLanes && j + lane < valid; ++lane)
            y[j + lane] = std::fabs(norm[lane]) > 1e-12 ? value[lane] / norm[lane] : 0.0;
    }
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
    const quint64 end = quint64(samples.size()) * kRate;
    const quint64 start = 16 * quint64(offsetMs);
    int valid = 0;
    while (valid < kOutputSamples && quint64(rate) * (start + quint64(valid)) < end)
        ++valid;
    *validSamples = quint64(valid);
    if (rate == kRate)
        std::copy(samples.begin() + qint64(start), samples.begin() + qint64(start) + valid, y.begin());
    else
        sincResample(samples, rate, start, valid, y.data());
    return y;
}

} // namespace LogMel

namespace {

std::shared_ptr<LogMel::Result> logMelOf(const std::vector<float> &samples, quint32 rate, quint32 offsetMs,
                                         QString *error)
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
    std::array<double, kBins * kFrameLanes> power{};
    for (int block = 0; block < kFrames; block += kFrameLanes) {
        blockPower(y, block, power.data());
        for (int t = block; t < std::min(block + kFrameLanes, kFrames); ++t) {
            const double *framePower = power.data() + (t - block);
            for (int m = 0; m < kBands; ++m) {
                double energy = 0.0;
                const MelBand &band = bank[size_t(m)];
                for (size_t i = 0; i < band.weights.size(); ++i)
                    energy += band.weights[i] * framePower[(size_t(band.first) + i) * kFrameLanes];
                result->values[size_t(t * kBands + m)] = float(std::log(std::max(energy, kEpsilon)));
            }
        }
    }
    const auto [low, high] = std::minmax_element(result->values.begin(), result->values.end());
    result->minValue = *low;
    result->maxValue = *high;
    return result;
}

} // namespace

LogMel::ResultPtr computeLogMel(const std::vector<float> &samples, quint32 rate, quint32 offsetMs, QString *error)
{
    return logMelOf(samples, rate, offsetMs, error);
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

LogMel::ResultPtr computeChannelLogMel(const char *pcm, qint64 bytes, quint32 rate, quint32 channels, quint32 channel,
                                       std::optional<quint32> offsetMs, QString *error)
{
    std::vector<float> samples;
    if (!extractChannel(pcm, bytes, channels, channel, qint64(LogMel::kMaxSeconds) * rate, &samples, error))
        return nullptr;
    const auto result = logMelOf(samples, rate, offsetMs.value_or(LogMel::centreOffsetMs(samples.size(), rate)), error);
    if (result)
        result->channel = channel;
    return result;
}
