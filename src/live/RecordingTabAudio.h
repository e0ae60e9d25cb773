/*
 * Adapts the Recording tab to LiveAudioPort so the live session never depends on the tab directly.
 */
#pragma once

#include "live/LiveAudioPort.h"

class RecordingTab;

// The live test's microphone and playback: the Recording tab's monitor and output.
class RecordingTabAudio : public LiveAudioPort
{
public:
    explicit RecordingTabAudio(RecordingTab &recording) : m_recording(recording) {}

    bool startMicrophone() override;
    void stopMicrophone(const QString &reason) override;
    bool isMicrophoneRunning() const override;
    QString microphoneError() const override;
    QAudioFormat microphoneFormat() const override;
    QString microphoneName() const override;
    bool isClipRecording() const override;
    bool startPlayback(const PcmClip &clip, PlaybackStopped onStopped) override;
    void stopPlayback(const QString &reason) override;

private:
    // Held by reference, so the tab must outlive this adapter.
    RecordingTab &m_recording;
};
