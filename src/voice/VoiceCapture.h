#pragma once

#include "audio/AudioCapture.h"
#include "audio/PcmClip.h"
#include "voice/VoiceRecord.h"

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class AudioDeviceCapabilities;

// The research format of a voice capture: PCM16 mono, then stereo, each at 48000, 44100, 32000, 24000,
// 16000, 8000 and 96000 Hz; the first the device supports. Invalid when none is.
QAudioFormat voiceCaptureFormat(const AudioDeviceCapabilities &device);

struct VoiceCaptureRequest {
    QAudioDeviceInfo device;
    QAudioFormat format;
    int durationS = 4;
    CaptureDetails details; // subject, stimulus, notes and device; the times are filled in by the capture
};

// One fixed-length capture of the Voice Analysis tab on its own input: a 2 s countdown, then the device
// runs until channels x rate x duration x 2 bytes have come, an audio error occurs, or duration + 3 s
// have passed. A periodic timer drives every step, so the capture lives on the GUI thread.
class VoiceCapture : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCountdownMs = 2000;
    static constexpr int kTickMs = 50;

    explicit VoiceCapture(QObject *parent = nullptr);
    ~VoiceCapture() override;

    bool isRunning() const { return m_phase != Phase::Idle; }

    // Starts the countdown; the status shows "Get ready: 2 s — " and the format.
    void start(const VoiceCaptureRequest &request);
    // Ends a running capture without data, with the reason as its message.
    void cancel(const QString &reason);

signals:
    void statusChanged(const QString &text);
    void progressChanged(int percent);
    // The capture is over. The clip holds the PCM exactly as captured on success and is empty otherwise.
    void ended(const QString &message, const PcmClip &clip, const CaptureDetails &details);

private:
    enum class Phase { Idle, Countdown, Capturing };

    void tick();
    void startDevice();
    void collect(const QByteArray &pcm);
    void end(const QString &message, bool success);
    qint64 targetBytes() const;

    Phase m_phase = Phase::Idle;
    VoiceCaptureRequest m_request;
    AudioCapture m_capture;
    QTimer m_timer;
    QElapsedTimer m_clock;    // since the countdown began
    QElapsedTimer m_running;  // since the device started
    PcmClip m_clip;
};
