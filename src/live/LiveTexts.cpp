/*
 * Turns recognizer results, stream state and run totals into the single-line texts of the Live
 * Test tab. Small helpers format the score, RMS and sample durations, and the public functions
 * join them into fixed layouts with QString::arg. The clip decision line can also take the raw
 * PCM, whose edge-activity warnings are appended one by one. Nothing here keeps state.
 */
#include "live/LiveTexts.h"

#include "common/CountText.h"
#include "dataset/EdgeActivity.h"

namespace livetext {

namespace {

QString className(const snx::VoiceCommandResult &result)
{
    return QString::fromStdString(result.className);
}

QString reason(const snx::VoiceCommandResult &result)
{
    return QString::fromStdString(snx::reasonText(result.reason));
}

// One decimal; a score below 1 that would round to 100.0 gets the digits that keep it below 100, so a
// rejected top score never reads as certain.
QString scorePercent(const snx::VoiceCommandResult &result)
{
    const double percent = double(result.score) * 100.0;
    int decimals = 1;
    // Example: score 0.99999 gives 99.999, which reads "100.0" and "100.00", so three decimals
    // give "99.999"; no more than six are tried. A score of exactly 1 keeps one decimal.
    while (percent < 100.0 && decimals < 6 && QString::number(percent, 'f', decimals).startsWith(QLatin1String("100")))
        ++decimals;
    return QString::number(percent, 'f', decimals);
}

QString rms(const snx::VoiceCommandResult &result)
{
    // Four significant digits; 'g' may switch to exponent form for very small values.
    return QString::number(result.rms, 'g', 4);
}

// Samples at 16 kHz as whole milliseconds.
QString samplesAsMs(qint64 samples)
{
    // 0.0625 ms per sample at 16 kHz: 16,000 samples give "1000"; the result is rounded to whole
    // milliseconds.
    return QString::number(double(samples) * 0.0625, 'f', 0);
}

} // namespace

QString probability(float p)
{
    // Example: 0.5 gives "50.00%".
    return QString::number(double(p) * 100.0, 'f', 2) + QLatin1Char('%');
}

QString clipDecision(const snx::VoiceCommandResult &result, double wallClockMs)
{
    return QStringLiteral("%1 | top: %2 (%3%) | RMS %4 | %5 ms")
        .arg(reason(result), className(result), scorePercent(result), rms(result),
             QString::number(wallClockMs, 'f', 2));
}

QString clipDecision(const snx::VoiceCommandResult &result, double wallClockMs, const QByteArray &pcm)
{
    QString line = clipDecision(result, wallClockMs);
    for (const QString &warning : edgeActivityWarnings(pcmFrameActivity(pcm)))
        line += QStringLiteral(" | ") + warning;
    return line;
}

QString streamDecision(const snx::VoiceCommandResult &result)
{
    // arg fills the lowest placeholder number first, so the reason passed last lands in %5 at the
    // start of the line.
    return QStringLiteral("%5 | Top: %1 | %2% | RMS %3 | %4 ms")
        .arg(className(result), scorePercent(result), rms(result), QString::number(result.elapsedMs, 'f', 2),
             reason(result));
}

QString streamEvent(const snx::VoiceCommandResult &result)
{
    // Speech is segmentEnd minus segmentStart; the end wait is the stream position minus
    // segmentEnd, both in samples.
    return QStringLiteral("Event: %1 | %2% | speech %3 ms | end wait %4 ms")
        .arg(className(result), scorePercent(result), samplesAsMs(result.segmentEnd - result.segmentStart),
             samplesAsMs(qint64(result.streamSample) - result.segmentEnd));
}

QString phase(snx::StreamPhase phase)
{
    switch (phase) {
    case snx::StreamPhase::Idle:
        return QStringLiteral("Ready - waiting for speech");
    case snx::StreamPhase::Speech:
        return QStringLiteral("Speech");
    case snx::StreamPhase::WaitingForEnd:
        return QStringLiteral("Waiting for end of speech");
    case snx::StreamPhase::TooLong:
        return QStringLiteral("Segment too long");
    case snx::StreamPhase::Calibrating:
        return QStringLiteral("Measuring room sound - wait before speaking");
    }
    // Reached only for a value outside the listed phases.
    return QString();
}

QString streamStatus(const snx::Recognizer &recognizer, const QString &microphone)
{
    return QStringLiteral("%1 | %2\nNoise RMS %3 FS | Drops: short %4, long %5")
        .arg(phase(recognizer.phase()), microphone, QString::number(recognizer.noiseFloor(), 'g', 3),
             QString::number(recognizer.shortDrops()), QString::number(recognizer.longDrops()));
}

QString streamTrouble(std::optional<CaptureError> deviceError, qint64 silentMs)
{
    // A device error takes precedence over silence; silence is shown in whole seconds, so 3500 ms
    // reads "3 s".
    if (deviceError)
        return QStringLiteral("Audio input error: ") + captureErrorText(deviceError);
    if (silentMs >= 2000)
        return QStringLiteral("No microphone data for %1 s").arg(silentMs / 1000);
    return QString();
}

QString runSummary(quint64 events, quint64 monitoredSamples, float threshold)
{
    // This guard also keeps the events-per-hour division below from dividing by zero.
    if (monitoredSamples == 0)
        return QStringLiteral("No monitored audio");
    const double seconds = double(monitoredSamples) / snx::kSampleRate;
    // Example: 2 events in 576,000 samples at 16 kHz is 36.0 s, giving 200.0 events/h.
    return QStringLiteral("%1 in %2 s of monitored audio (%3 events/h, threshold %4)")
        .arg(countText(qint64(events), QStringLiteral("event"), QStringLiteral("events")),
             QString::number(seconds, 'f', 1),
             QString::number(double(events) * 3600.0 / seconds, 'f', 1), QString::number(double(threshold), 'f', 2));
}

QString microphone(const QString &name)
{
    return QStringLiteral("Microphone: ") + name + QStringLiteral(" (change in Recording)");
}

QString feedbackSpeaker(const QString &speaker, const QString &conditions)
{
    const QString who = speaker.trimmed();
    const QString where = conditions.trimmed();
    // Both texts are trimmed first, so a speaker of only spaces counts as no speaker.
    if (who.isEmpty())
        return QStringLiteral("Corrections are saved without a speaker name: set Speaker in Recording to tell "
                              "speakers apart.");
    QString text = QStringLiteral("Corrections are saved as speaker \"%1\"").arg(who);
    if (!where.isEmpty())
        text += QStringLiteral(", conditions \"%1\"").arg(where);
    return text + QStringLiteral(" (change in Recording).");
}

} // namespace livetext
