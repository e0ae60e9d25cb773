#pragma once

#include "audio/CaptureError.h"
#include "audio/PcmClip.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The title of a message about a playback that could not start.
inline constexpr char kPlaybackTitle[] = "WAV playback";

// How a playback start went: started, refused silently (something plays, no output, empty clip), or
// refused with a message for the user.
struct PlaybackStart {
    bool started = false;
    QString error;
};

// The microphone and the playback output as the tabs besides Recording use them. The application's
// implementation is the AudioStation; tests drive a tab through a scripted port.
class AudioPort : public QObject
{
    Q_OBJECT
public:
    using PlaybackStopped = std::function<void(const QString &reason)>;

    using QObject::QObject;

    // Starts the microphone monitor unless it runs; true when it runs afterwards.
    virtual bool startMicrophone() = 0;
    // A non-empty reason is shown by the Recording tab as the cause of the stop.
    virtual void stopMicrophone(const QString &reason) = 0;
    virtual bool isMicrophoneRunning() const = 0;
    // What the capture device reports as wrong: nothing when all is well.
    virtual std::optional<CaptureError> microphoneError() const = 0;
    // The format the device actually delivers (invalid while stopped).
    virtual QAudioFormat microphoneFormat() const = 0;
    virtual QString microphoneName() const = 0;
    // A manual or guided recording holds the microphone.
    virtual bool isClipRecording() const = 0;

    // Plays a clip (stopping the monitor); onStopped hears why it stopped.
    virtual PlaybackStart startPlayback(const PcmClip &clip, PlaybackStopped onStopped) = 0;
    virtual void stopPlayback(const QString &reason) = 0;

signals:
    // Every captured block while the monitor runs, after statistics and the clip buffer.
    void pcmBlock(const QByteArray &pcm);
    // First step of each 100 ms status update; receivers may stop the monitor.
    void statusTick();
    // First step of stopping the monitor, before the capture closes.
    void monitorStopping(const QString &reason);
};
