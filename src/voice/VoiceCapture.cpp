/*
 * Runs one timed voice capture as a three-phase state machine driven by a 50 ms timer. start
 * resets the clip and enters Countdown; after 2 s, tick calls startDevice. While Capturing, tick
 * checks for errors, pulls PCM (which arrives through collect), and ends on enough bytes or a
 * timeout. end is the single exit: it stops the timer and device, returns to Idle, stamps the
 * finish time, and emits ended with the clip only on success.
 */
#include "voice/VoiceCapture.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/FormatNegotiation.h"

#include <algorithm>

namespace {

// Order of preference; 96000 Hz is tried last.
constexpr int kRates[] = {48000, 44100, 32000, 24000, 16000, 8000, 96000};

bool researchRate(int rate)
{
    // The device may run at another rate than requested, so the actual rate is checked against
    // this range.
    return rate >= 8000 && rate <= 96000;
}

}  // namespace

QAudioFormat voiceCaptureFormat(const AudioDeviceCapabilities &device)
{
    if (device.isNull())
        return {};
    // Every mono rate is tried before any stereo one. For example, a device offering stereo 48000
    // and mono 8000 gets mono 8000.
    for (int channels : {1, 2}) {
        for (int rate : kRates) {
            const QAudioFormat format = pcm16Format(rate, channels);
            if (device.isFormatSupported(format))
                return format;
        }
    }
    return {};
}

VoiceCapture::VoiceCapture(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &VoiceCapture::tick);
    connect(&m_capture, &AudioCapture::pcmReady, this, &VoiceCapture::collect);
}

VoiceCapture::~VoiceCapture()
{
    m_timer.stop();
    m_capture.stop();
}

void VoiceCapture::start(const VoiceCaptureRequest &request)
{
    // A second start while running is ignored rather than restarting.
    if (isRunning())
        return;
    m_request = request;
    // Cleared so no PCM from an earlier capture can carry over.
    m_clip = PcmClip();
    m_phase = Phase::Countdown;
    m_clock.start();
    emit progressChanged(0);
    emit statusChanged(QStringLiteral("Get ready: 2 s \u2014 ") + AudioCapture::formatText(request.format));
    m_timer.start();
}

void VoiceCapture::cancel(const QString &reason)
{
    if (isRunning())
        end(reason, false);
}

qint64 VoiceCapture::targetBytes() const
{
    // Two bytes per 16-bit sample; for example, mono 48000 Hz for 4 s needs 384000 bytes.
    return qint64(m_clip.channels) * m_clip.sampleRate * m_request.durationS * 2;
}

void VoiceCapture::tick()
{
    if (m_phase == Phase::Countdown) {
        const qint64 elapsed = m_clock.elapsed();
        if (elapsed < kCountdownMs)
            emit statusChanged(QStringLiteral("Get ready: %1 s").arg((kCountdownMs - elapsed) / 1000.0, 0, 'f', 1));
        else
            startDevice();
        return;
    }
    if (const std::optional<CaptureError> error = m_capture.error()) {
        end(QStringLiteral("Audio error: ") + captureErrorText(error), false);
        return;
    }
    // PCM read here reaches collect through pcmReady. The check after it returns early if the
    // capture ended during the read.
    m_capture.readAvailable();
    if (!isRunning())
        return;
    const qint64 bytes = m_clip.pcm.size();
    if (bytes >= targetBytes())
        end(QStringLiteral("Acquired"), true);
    else if (m_running.elapsed() > qint64(m_request.durationS) * 1000 + 3000)
        end(QStringLiteral("Capture timeout: incomplete recording discarded"), false);
}

void VoiceCapture::startDevice()
{
    QString error;
    if (!m_capture.start(m_request.device, m_request.format, &error)) {
        end(error, false);
        return;
    }
    // The clip takes the format the device actually runs at, which can differ from the request.
    const QAudioFormat actual = m_capture.format();
    if (!researchRate(actual.sampleRate())) {
        end(QStringLiteral("Unsupported actual sample rate"), false);
        return;
    }
    m_clip.sampleRate = quint32(actual.sampleRate());
    m_clip.channels = quint32(actual.channelCount());
    // The start time is taken when the device starts, not when the countdown began; saveCapture
    // names the pair from it.
    m_request.details.startedUtc = QDateTime::currentDateTimeUtc();
    m_running.start();
    m_phase = Phase::Capturing;
    emit statusChanged(m_request.details.stimulus == kStimulusAmbient ? QStringLiteral("Remain silent")
                                                                      : QStringLiteral("Sustain A now"));
}

void VoiceCapture::collect(const QByteArray &pcm)
{
    // PCM arriving outside Capturing is dropped.
    if (m_phase != Phase::Capturing)
        return;
    const qint64 missing = targetBytes() - m_clip.pcm.size();
    // Chunks are cut at the target, so a successful clip is exactly targetBytes long. For example,
    // with 1000 bytes missing and a 4096-byte chunk, 1000 bytes are appended.
    if (missing > 0)
        m_clip.pcm.append(pcm.constData(), int(std::min<qint64>(missing, pcm.size())));
    emit progressChanged(int(m_clip.pcm.size() * 100 / targetBytes()));
}

void VoiceCapture::end(const QString &message, bool success)
{
    m_timer.stop();
    m_capture.stop();
    m_phase = Phase::Idle;
    m_request.details.finishedUtc = QDateTime::currentDateTimeUtc();
    // A failed capture still emits its details with both times, but with an empty clip.
    emit ended(message, success ? m_clip : PcmClip(), m_request.details);
    m_clip = PcmClip();
}
