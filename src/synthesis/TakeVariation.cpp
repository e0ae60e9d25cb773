/*
 * Turns one plain synthesized utterance into a 2 s clip. speakerProfile fixes a speaker's pitch,
 * formant and tempo offsets. takeEffects jitters these per take and builds the sox effect chain,
 * and variedSpeech runs that chain, trims the silent ends and sets a random peak. spokenTake then
 * places the result in the clip and adds noise. Every random choice comes from the one
 * SynthesisRandom passed in, so the same draws in the same order give the same take.
 */
#include "synthesis/TakeVariation.h"

#include "synthesis/SpeechEngines.h"

#include <algorithm>
#include <cmath>

namespace {

// Speech is cut to kClipSamples - 800 = 31200 samples, so at least 800 samples of the clip follow
// it.
constexpr int kTailSamples = 800; // room left after the speech in the clip

// Signal-to-noise ratios of a take's noise, in dB; 0 stands for the faint floor of 45-60 dB.
const std::vector<double> kSnrChoices{0.0, 30.0, 20.0, 12.0, 6.0};
// Indexed in step with kSnrChoices, so the faint floor is picked with weight 0.3 and 6 dB with
// weight 0.1.
const std::vector<double> kSnrWeights{0.3, 0.25, 0.2, 0.15, 0.1};

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The caller keeps start + speech.size() within kClipSamples; spokenTake derives start from the
// room left after truncating.
Signal placed(const Signal &speech, int start)
{
    Signal clip(kClipSamples, 0.0);
    std::copy(speech.begin(), speech.end(), clip.begin() + start);
    return clip;
}

// The samples scaled so that their peak is at `peakDb` dBFS (silence stays silent).
Signal atPeak(Signal shaped, double peakDb)
{
    // One PCM16 step is the smallest peak, so an all-zero signal gets a finite gain and stays
    // zero. For example, a peak of 0.5 at -6 dBFS gives a gain of about 0.501 / 0.5, roughly 1.0.
    double peak = 1.0 / 32768.0;
    for (double v : shaped)
        peak = std::max(peak, std::abs(v));
    const double gain = std::pow(10.0, peakDb / 20.0) / peak;
    for (double &v : shaped)
        v *= gain;
    return shaped;
}

} // namespace

SpeakerProfile speakerProfile(const QString &engine, int profile, SynthesisRandom &random)
{
    // No draws are made here, so such speakers leave the random sequence where it was.
    if (engine == QLatin1String("espeak-ng") || profile == 0)
        return {};
    SpeakerProfile drawn;
    drawn.cents = random.uniform(-350.0, 350.0);
    drawn.formant = random.uniform(0.88, 1.14);
    drawn.tempo = random.uniform(0.88, 1.15);
    return drawn;
}

TakeEffects takeEffects(SynthesisRandom &random, const SpeakerProfile &profile)
{
    // Per-take jitter is laid on top of the speaker's own profile, so takes of one speaker cluster
    // around it.
    const double formant = profile.formant * random.uniform(0.96, 1.04);
    const double cents = profile.cents + random.uniform(-150.0, 150.0);
    const double tempo = profile.tempo * random.uniform(0.88, 1.15);
    TakeEffects take;
    QString extra;
    if (random.chance(0.5)) {
        const int high = random.integer(60, 320), low = random.integer(3400, 7600);
        const int centre = random.integer(400, 3200);
        const double gain = random.uniform(-7.0, 7.0);
        take.effects << QStringLiteral("highpass") << QString::number(high) << QStringLiteral("lowpass") << QString::number(low)
                     << QStringLiteral("equalizer") << QString::number(centre) << QStringLiteral("1q") << number(gain, 1);
        extra += QStringLiteral(", microphone %1-%2 Hz, %3 dB at %4 Hz")
                     .arg(high).arg(low).arg((gain >= 0 ? QStringLiteral("+") : QString()) + number(gain, 0)).arg(centre);
    }
    if (random.chance(0.4)) {
        const QStringList room{QString::number(random.integer(10, 70)), QStringLiteral("50"), QString::number(random.integer(20, 100))};
        take.effects << QStringLiteral("reverb") << room;
        extra += QStringLiteral(", reverb ") + room.join(QLatin1Char('/'));
    }
    // speed scales rate by the formant factor, which also raises pitch by 1200*log2(formant) cents
    // and tempo by the factor; pitch and tempo undo that. For example, formant 1.1 with a +100
    // cent target gives pitch 100 - 165 = -65, and tempo 1.0 becomes 1/1.1 = 0.9091.
    take.effects << QStringLiteral("speed") << number(formant, 4) << QStringLiteral("pitch")
                 << number(cents - 1200.0 * std::log2(formant), 0) << QStringLiteral("tempo") << QStringLiteral("-s")
                 << number(tempo / formant, 4);
    take.described = QStringLiteral("formant x%1, pitch %2 cents, tempo x%3%4")
                         .arg(number(formant, 2), (cents >= 0 ? QStringLiteral("+") : QString()) + number(cents, 0),
                              number(tempo, 2), extra);
    return take;
}

VariedSpeech variedSpeech(const Signal &speech, SynthesisRandom &random, const SpeakerProfile &profile)
{
    VariedSpeech varied;
    const TakeEffects effects = takeEffects(random, profile);
    Signal half = speech;
    for (double &v : half)
        v *= 0.5;
    // Halving leaves 6 dB of headroom for the effects; atPeak later sets the final level, so the
    // halving does not show in the result.
    Signal shaped = soxEffects(half, effects.effects, &varied.error);
    if (!varied.error.isEmpty())
        return varied;
    // The threshold is 64 PCM16 steps, about -54 dBFS; when no sample exceeds it, the signal is
    // kept untrimmed.
    const double level = 64.0 / 32768.0;
    auto loud = [level](double v) { return std::abs(v) > level; };
    const auto first = std::find_if(shaped.begin(), shaped.end(), loud);
    if (first != shaped.end())
        shaped = Signal(first, std::find_if(shaped.rbegin(), shaped.rend(), loud).base());
    const double peakDb = random.uniform(-26.0, -1.0);
    varied.speech = atPeak(std::move(shaped), peakDb);
    varied.described = effects.described + QStringLiteral(", peak %1 dBFS").arg(number(peakDb, 0));
    return varied;
}

SpokenTake spokenTake(const Signal &speech, SynthesisRandom &random, const SpeakerProfile &profile, bool variation)
{
    SpokenTake take;
    Signal shaped;
    if (variation) {
        VariedSpeech varied = variedSpeech(speech, random, profile);
        take.error = varied.error;
        if (!take.error.isEmpty())
            return take;
        shaped = std::move(varied.speech);
        take.described = varied.described;
    } else {
        shaped = atPeak(speech, -6.0);
        take.described = QStringLiteral("plain, peak -6 dBFS");
    }
    // Long speech is truncated rather than rejected, keeping the tail room of kTailSamples.
    shaped.resize(std::min(shaped.size(), size_t(kClipSamples - kTailSamples)));
    const int room = kClipSamples - int(shaped.size());
    // With variation the start is drawn so the speech still fits; the plain take is centred.
    const int start = variation ? random.integer(0, room + 1) : room / 2;
    take.clip = placed(shaped, start);
    if (!variation)
        return take;
    // Noise is measured against the trimmed speech alone, before placement: at 20 dB the noise is
    // scaled by 0.1 times the speech RMS.
    const double speechRms = rmsOf(shaped);
    const double snr = kSnrChoices[size_t(random.weighted(kSnrWeights))];
    // The 0 entry means a faint floor drawn from 45 to 60 dB; the other entries are jittered by up
    // to 2 dB either way.
    const double snrDb = snr == 0.0 ? random.uniform(45.0, 60.0) : snr + random.uniform(-2.0, 2.0);
    const Signal noise = anyNoise(random, kClipSamples);
    const double noiseGain = speechRms * std::pow(10.0, -snrDb / 20.0);
    for (size_t n = 0; n < take.clip.size(); ++n)
        take.clip[n] += noise[n] * noiseGain;
    take.described += QStringLiteral(", SNR %1 dB").arg(number(snrDb, 0));
    return take;
}
