/*
 * Builds one augmented copy of a TRAIN clip from its first channel. A seed hashed from the sample
 * id, the variant number and the user seed drives a Mersenne Twister whose draws fix gain, time
 * shift, speed and, when mixing, the background offset. The waveform is re-read at fractional
 * positions through a windowed sinc and, if mixing, summed with a background scaled to the target
 * SNR, trying candidates in a seed-dependent order. The sum is clipped and rounded to mono PCM16,
 * and a record keeps the draws, the clip count and the RMS.
 */
#include "features/VariantMaker.h"

#include "audio/WavCodec.h"
#include "features/WindowedSinc.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr quint32 kMinRate = 1000;
constexpr quint32 kMaxRate = 384000;
constexpr qint64 kMaxSeconds = 10;
constexpr double kSilentEnergy = 1e-16;
// 32767 / 32768 is the largest value whose product with 32768 still fits a qint16; 1.0 would round
// to 32768.
constexpr double kLargestSample = 32767.0 / 32768.0;

const QString kNoBackground =
    QStringLiteral("No usable verified TRAIN background of sufficient duration; record background or disable noise.");
const QString kSilentBackground = QStringLiteral("Selected TRAIN background is effectively silent");

// The fractional reader for one ratio (speed or background rate ratio): a whole position read at
// ratio 1 is the sample itself, anything else the windowed sinc with cutoff min(1, 1 / ratio) and
// half-width 8 / cutoff.
class FractionalReader
{
public:
    explicit FractionalReader(double ratio)
        : m_ratio(ratio)
        , m_sinc(std::min(1.0, 1.0 / ratio), 8.0 / std::min(1.0, 1.0 / ratio))
    {
    }

    double at(const std::vector<double> &x, double p)
    {
        // The direct read applies only at a ratio of exactly 1 and a whole p; positions outside
        // the clip read 0 here.
        if (m_ratio == 1.0 && p == std::floor(p))
            return p >= 0.0 && p < double(x.size()) ? x[size_t(p)] : 0.0;
        return m_sinc.at(x.data(), std::ptrdiff_t(x.size()), p);
    }

private:
    double m_ratio;
    WindowedSinc m_sinc;
};

bool inRange(double value, double high)
{
    return value >= 0.0 && value <= high; // false for NaN
}

bool validRate(quint32 rate)
{
    return rate >= kMinRate && rate <= kMaxRate;
}

// Channel 1 of a clip as s / 32768.
bool firstChannel(const PcmClip &clip, std::vector<double> *samples, QString *error)
{
    std::vector<float> floats;
    if (!extractChannel(clip.pcm.constData(), clip.pcm.size(), clip.channels, 0, clip.frameCount(), &floats, error))
        return false;
    samples->assign(floats.begin(), floats.end());
    return true;
}

// The source after speed change, shift and gain.
std::vector<double> transformedWaveform(const std::vector<double> &x, quint32 rate, const VariantDraws &draws)
{
    const std::size_t n = x.size();
    // Speed scales positions around the clip centre, and shift is in source samples. For n = 5,
    // speed 1.1 and no shift, output 0 reads -0.2 and output 4 reads 4.2; at 16000 Hz a 10 ms
    // shift makes output j read j - 160.
    const double centre = double(n - 1) / 2.0;
    // Decibels to amplitude: +6 dB gives about 1.995.
    const double gain = std::pow(10.0, draws.gainDb / 20.0);
    const double shift = double(rate) * draws.shiftMs / 1000.0;
    FractionalReader reader(draws.speed);
    std::vector<double> y(n);
    for (std::size_t j = 0; j < n; ++j)
        y[j] = reader.at(x, (double(j) - centre - shift) * draws.speed + centre) * gain;
    return y;
}

double energy(const std::vector<double> &values)
{
    double sum = 0.0;
    for (double v : values)
        sum += v * v;
    return sum;
}

// The background scaled to the target SNR against a signal of energy `signalEnergy`, or a message.
std::optional<std::vector<double>> scaledNoise(const std::vector<double> &bg, quint32 bgRate, std::size_t n,
                                               quint32 rate, double signalEnergy, double offsetDraw, double snrDb,
                                               QString *error)
{
    if (bg.empty() || !validRate(bgRate)) {
        *error = QStringLiteral("No valid TRAIN background noise");
        return std::nullopt;
    }
    const double ratio = double(bgRate) / double(rate);
    // The n outputs span (n - 1) * ratio background samples; a 48000 Hz background under a 16000
    // Hz source has ratio 3.
    const double span = double(n - 1) * ratio;
    const double available = double(bg.size() - 1);
    if (available < span) {
        *error = QStringLiteral("TRAIN background shorter than source clip");
        return std::nullopt;
    }
    // The offset draw in [0, 1) places the read window anywhere in the background's slack.
    const double offset = offsetDraw * (available - span);
    FractionalReader reader(ratio);
    std::vector<double> noise(n);
    for (std::size_t j = 0; j < n; ++j)
        noise[j] = reader.at(bg, double(j) * ratio + offset);
    const double noiseEnergy = energy(noise);
    if (noiseEnergy < kSilentEnergy) {
        *error = kSilentBackground;
        return std::nullopt;
    }
    // After scaling, the noise energy is signalEnergy * 10^(-snrDb / 10), so 20 dB leaves it a
    // hundredth of the signal's; a silent signal gives scale 0.
    const double scale = std::pow(10.0, -snrDb / 20.0) * std::sqrt(signalEnergy / noiseEnergy);
    for (double &v : noise)
        v *= scale;
    return noise;
}

// Tries the candidates from (seed mod count) on, wrapping around; the first that mixes wins.
std::optional<std::vector<double>> selectBackground(const BackgroundLibrary &library, std::size_t n, quint32 rate,
                                                    double signalEnergy, quint32 seed, const VariantDraws &draws,
                                                    double snrDb, QString *chosen, QString *error)
{
    QStringList candidates = library.sampleIds;
    // Sorting makes the order independent of the library's listing; with 3 candidates and seed 7
    // the tries go 1, 2, 0.
    std::sort(candidates.begin(), candidates.end());
    const auto count = quint32(candidates.size());
    for (quint32 i = 0; i < count; ++i) {
        const QString &id = candidates.at(int((seed % count + i) % count));
        PcmClip clip;
        QString message;
        // A read failure ends the whole search instead of moving on to the next candidate.
        if (!library.read || !library.read(id, &clip, &message)) {
            *error = id + ": " + message;
            return std::nullopt;
        }
        const qint64 frames = clip.frameCount();
        // Clips with at most one frame, longer than 10 s, or shorter in duration than the source
        // are passed over without a message.
        if (frames <= 1 || frames > kMaxSeconds * qint64(clip.sampleRate)
            || double(frames - 1) / double(clip.sampleRate) < double(n - 1) / double(rate))
            continue;
        std::vector<double> bg;
        if (!firstChannel(clip, &bg, error))
            return std::nullopt;
        auto noise = scaledNoise(bg, clip.sampleRate, n, rate, signalEnergy, draws.backgroundOffset, snrDb, &message);
        if (noise) {
            *chosen = id;
            return noise;
        }
        // Only a silent background is skipped; any other message from scaledNoise ends the search.
        if (message != kSilentBackground) {
            *error = message;
            return std::nullopt;
        }
    }
    *error = kNoBackground;
    return std::nullopt;
}

// Sums, clips and rounds to PCM16; counts the clipped samples and measures the RMS.
PcmClip outputClip(const std::vector<double> &y, const std::vector<double> *noise, quint32 rate, VariantRecord *record)
{
    PcmClip clip;
    clip.sampleRate = rate;
    clip.channels = 1;
    clip.pcm.resize(int(y.size() * 2));
    double squares = 0.0;
    for (std::size_t j = 0; j < y.size(); ++j) {
        double v = noise ? y[j] + (*noise)[j] : y[j];
        // Samples are counted before clamping, while the RMS is taken from the rounded PCM16
        // values, so it reflects clipping.
        if (v < -1.0 || v > kLargestSample) {
            ++record->clippedSamples;
            v = std::clamp(v, -1.0, kLargestSample);
        }
        const auto sample = qint16(std::round(v * 32768.0));
        clip.pcm[int(2 * j)] = char(quint16(sample) & 0xff);
        clip.pcm[int(2 * j + 1)] = char(quint16(sample) >> 8);
        const double scaled = double(sample) / 32768.0;
        squares += scaled * scaled;
    }
    record->rms = std::sqrt(squares / double(y.size()));
    return clip;
}

} // namespace

quint32 variantSeed(const QString &sampleId, int k, quint32 userSeed)
{
    quint32 hash = 0x811C9DC5u;
    for (const char byte : sampleId.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    // The FNV-1a hash of the id is mixed with k times a fixed multiplier and with the user seed,
    // so each (id, k, seed) triple gives a repeatable seed.
    return hash ^ (quint32(k) * 0x9E3779B9u) ^ userSeed;
}

VariantDraws drawVariant(quint32 seed, const AugmentationSettings &settings, bool mixing)
{
    std::mt19937 generator(seed);
    // Each 32-bit output divided by 2^32 lands in [0, 1), and 2u - 1 then scales it to [-1, 1).
    const auto next = [&generator] { return double(generator()) / 4294967296.0; };
    VariantDraws draws;
    draws.gainDb = (2.0 * next() - 1.0) * settings.gainDb;
    draws.shiftMs = (2.0 * next() - 1.0) * settings.shiftMs;
    // With speedPercent 10 and a draw of 0.75, speed becomes 1 + 0.5 * 0.1 = 1.05.
    draws.speed = 1.0 + (2.0 * next() - 1.0) * settings.speedPercent / 100.0;
    // The offset is drawn last and only when mixing, so mixing does not change the first three
    // draws of a seed.
    if (mixing)
        draws.backgroundOffset = next();
    return draws;
}

QJsonObject VariantRecord::toJson() const
{
    // The SNR is written as null when no background was mixed, since snrDb then keeps its default.
    return {{"version", "waveform-v1"},
            {"seed", double(seed)},
            {"gain_db", gainDb},
            {"shift_ms", shiftMs},
            {"speed", speed},
            {"noise_sample_id", noiseSampleId},
            {"noise_enabled", noiseEnabled},
            {"snr_db_before_clipping", noiseEnabled ? QJsonValue(snrDb) : QJsonValue(QJsonValue::Null)},
            {"clipped_samples", double(clippedSamples)},
            {"rms", rms}};
}

QString variantPreviewText(const QString &className, const QString &sampleId, const VariantRecord &record)
{
    const QString noise =
        record.noiseEnabled ? QStringLiteral(" | noise %1 dB SNR").arg(QString::number(record.snrDb, 'g')) : QString();
    // The first arg call fills %1 and %2; each later call fills the lowest remaining marker, so
    // the order of calls fixes the layout.
    return QStringLiteral("%1 | %2 | variant 1 | gain %3 dB | shift %4 ms | speed %5x | clipping %6 | RMS %7%8")
        .arg(className, sampleId)
        .arg(record.gainDb, 0, 'f', 2)
        .arg(record.shiftMs, 0, 'f', 1)
        .arg(record.speed, 0, 'f', 3)
        .arg(record.clippedSamples)
        .arg(record.rms, 0, 'f', 4)
        .arg(noise);
}

std::optional<Variant> makeVariant(const VariantSource &source, const AugmentationSettings &settings, int k,
                                   const BackgroundLibrary &backgrounds, QString *error)
{
    if (source.role != QLatin1String("train")) {
        *error = QStringLiteral("Augmentation refused: source is not TRAIN");
        return std::nullopt;
    }
    const quint32 rate = source.clip.sampleRate;
    std::vector<double> x;
    QString ignored;
    if (source.clip.frameCount() > kMaxSeconds * qint64(rate) || !firstChannel(source.clip, &x, &ignored)) {
        *error = source.sampleId + ": invalid augmentation source";
        return std::nullopt;
    }
    // A source from a background class is never mixed with another background.
    const bool mixing = settings.mixBackground && !source.backgroundClass;
    Variant variant;
    VariantRecord &record = variant.record;
    record.seed = variantSeed(source.sampleId, k, settings.seed);
    // Draws are made before the settings are validated; on refusal the filled record is discarded
    // along with the variant.
    const VariantDraws draws = drawVariant(record.seed, settings, mixing);
    record.gainDb = draws.gainDb;
    record.shiftMs = draws.shiftMs;
    record.speed = draws.speed;
    // Each setting must lie in [0, limit]: 24 dB, 500 ms, 20 % and 60 dB; negative or NaN values
    // fail.
    if (!inRange(settings.gainDb, 24) || !inRange(settings.shiftMs, 500) || !inRange(settings.speedPercent, 20)
        || !inRange(settings.snrDb, 60) || !validRate(rate)) {
        *error = QStringLiteral("Invalid augmentation parameters or source");
        return std::nullopt;
    }
    const std::vector<double> y = transformedWaveform(x, rate, draws);
    std::optional<std::vector<double>> noise;
    if (mixing) {
        // Signal energy is measured after gain, shift and speed, so the SNR holds against the
        // transformed waveform.
        noise = selectBackground(backgrounds, y.size(), rate, energy(y), record.seed, draws, settings.snrDb,
                                 &record.noiseSampleId, error);
        if (!noise)
            return std::nullopt;
        record.noiseEnabled = true;
        record.snrDb = settings.snrDb;
    }
    variant.clip = outputClip(y, noise ? &*noise : nullptr, rate, &record);
    return variant;
}
