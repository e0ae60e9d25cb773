/*
 * Checks and analyses the interval a user selected on a recording channel, and produces the
 * analysis JSON plus the hint and status texts shown around it. analyzeInterval copies the
 * interval, optionally removes Ambient tones from the copy and runs the vowel analysis on it. It
 * then assembles the interval, method, time, metrics, settings and series sections, and an ambient
 * section when a reference is given. The interval's level statistics come from the unreduced
 * samples.
 */
#include "voice/IntervalAnalysis.h"

#include "voice/SignalLevels.h"
#include "voice/VoiceMetrics.h"
#include "voice/VowelAnalysis.h"
#include "voice/VowelAnalysisJson.h"

#include <QJsonArray>
#include <QStringList>

namespace {

// This is the same text the Ambient tone check gives for its length and rate failures, so a rate
// mismatch reads alike.
const char kAmbientLengthMessage[] =
    "Voice and Ambient reference require 2-10 seconds at the same sample rate (8-96 kHz)";

QJsonObject intervalJson(const VoiceInterval &interval, const std::vector<double> &samples)
{
    return {{"selected", interval.selected()},
            {"start_frame", double(interval.startFrame)},
            {"end_frame", double(interval.endFrame)},
            {"sample_rate_hz", interval.rate},
            {"start_s", jsonNumber(interval.startS())},
            {"end_s", jsonNumber(interval.endS())},
            {"basic", basicStatisticsJson(measureLevels(samples, interval.rate))}};
}

QJsonObject ambientJson(const AmbientReference &reference, const std::vector<AmbientTone> &tones)
{
    QJsonArray list;
    for (const AmbientTone &tone : tones)
        list.append(ambientToneJson(tone));
    return {{"reference_file", reference.file}, {"reference_wav_sha256", reference.wavSha256}, {"tones", list}};
}

}  // namespace

bool intervalLongEnough(const VoiceInterval &interval, bool withAmbient)
{
    const qint64 frames = interval.frames();
    // With Ambient, 2 s is needed, which is the lower bound the tone reduction accepts; otherwise
    // 0.4 s, tested in integers as frames * 10 >= 4 * rate (19200 frames at 48000 Hz).
    return withAmbient ? frames >= 2 * qint64(interval.rate) : frames * 10 >= 4 * qint64(interval.rate);
}

QString intervalHint(const VoiceInterval &interval, bool withAmbient)
{
    if (intervalLongEnough(interval, withAmbient))
        return QStringLiteral("Drag on the waveform to select a stable interval.");
    return QStringLiteral("Select at least %1 s%2.")
        .arg(withAmbient ? QStringLiteral("2") : QStringLiteral("0.4"),
             withAmbient ? QStringLiteral(" with Ambient") : QString());
}

bool analyzeInterval(const std::vector<double> &channel, const VoiceInterval &interval,
                     const AmbientReference *ambient, const QDateTime &computedUtc, IntervalAnalysis *out,
                     QString *message)
{
    // Out-of-range bounds and a bad rate also produce the length hint rather than a separate
    // message.
    if (interval.startFrame < 0 || interval.endFrame > qint64(channel.size()) || interval.rate <= 0
        || !intervalLongEnough(interval, ambient != nullptr)) {
        *message = intervalHint(interval, ambient != nullptr);
        return false;
    }
    // recorded stays unchanged for the level statistics, while analysed receives the tone
    // reduction.
    const std::vector<double> recorded(channel.begin() + interval.startFrame, channel.begin() + interval.endFrame);
    std::vector<double> analysed = recorded;
    IntervalAnalysis result;
    if (ambient) {
        if (ambient->rate != interval.rate) {
            *message = QString::fromLatin1(kAmbientLengthMessage);
            return false;
        }
        // The reduction can still fail on an interval over 10 s or on invalid or clipped audio,
        // and then it sets its own message.
        if (!reduceAmbientTones(analysed, ambient->samples, interval.rate, &result.tones, message))
            return false;
    }
    VowelAnalysisResult vowel;
    if (!analyzeVowel(analysed, interval.rate, &vowel, message))
        return false;
    // An interval with no valid blocks still gives a saved analysis; stable feeds the status text.
    result.stable = vowel.validBlocks > 0;
    QJsonObject analysis{{"interval", intervalJson(interval, recorded)},
                         {"method", ambient ? kMethodCycleTemplateAmbient : kMethodCycleTemplate},
                         {"computed_utc", computedUtc.toUTC().toString(Qt::ISODateWithMs)},
                         {"metrics", metricsJson(vowel)},
                         {"settings", settingsJson()},
                         {"series", seriesJson(vowel, interval.startS())}};
    if (ambient)
        analysis.insert("ambient", ambientJson(*ambient, result.tones));
    result.analysis = analysis;
    *out = std::move(result);
    return true;
}

QString intervalSecondsText(double seconds)
{
    return QString::number(seconds, 'f', 3);
}

QString analysisStatusText(const IntervalAnalysis &result, const VoiceInterval &interval)
{
    QString text = result.stable ? QStringLiteral("Analysis saved; WAV unchanged")
                                 : QStringLiteral("No stable periodic blocks");
    text += QStringLiteral(" | ") + intervalSecondsText(interval.startS()) + QStringLiteral(" to ")
            + intervalSecondsText(interval.endS());
    QStringList removed;
    for (const AmbientTone &tone : result.tones) {
        if (tone.removedRmsFs > 0.0)
            removed << QString::number(tone.matchedHz, 'f', 2);
    }
    if (removed.isEmpty())
        return text + QStringLiteral(" | No Ambient tone removed");
    return text + QStringLiteral(" | Ambient reduction: ") + removed.join(QStringLiteral(", ")) + QStringLiteral(" Hz");
}
