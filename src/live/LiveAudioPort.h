#pragma once

#include "audio/PcmClip.h"

#include <QAudioFormat>
#include <QString>

#include <functional>

// The microphone and the playback output as the live test uses them. The window's implementation is the
// Recording tab (RecordingTabAudio); tests drive the live test through a scripted one.
class LiveAudioPort
{
public:
    using PlaybackStopped = std::function<void(const QString &reason)>;

    virtual ~LiveAudioPort() = default;

    // Starts the microphone monitor unless it runs; true when it runs afterwards.
    virtual bool startMicrophone() = 0;
    // A non-empty reason is shown by the Recording tab as the cause of the stop.
    virtual void stopMicrophone(const QString &reason) = 0;
    virtual bool isMicrophoneRunning() const = 0;
    // The capture device's error text: "None" when there is none.
    virtual QString microphoneError() const = 0;
    // The format the device actually delivers (invalid while stopped).
    virtual QAudioFormat microphoneFormat() const = 0;
    virtual QString microphoneName() const = 0;
    // A manual recording holds the microphone.
    virtual bool isClipRecording() const = 0;

    // Plays a clip; onStopped hears why it stopped. False when it could not start.
    virtual bool startPlayback(const PcmClip &clip, PlaybackStopped onStopped) = 0;
    virtual void stopPlayback(const QString &reason) = 0;
};
