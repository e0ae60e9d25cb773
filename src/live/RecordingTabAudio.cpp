/*
 * Passes each LiveAudioPort call on to the Recording tab, so the live test uses the tab's own
 * monitor stream, device choice and playback.
 */
#include "live/RecordingTabAudio.h"

#include "audio/RecordingTab.h"

bool RecordingTabAudio::startMicrophone()
{
    // A monitor that is already running counts as success and is not restarted.
    return m_recording.isMonitorRunning() || m_recording.startMonitor();
}

void RecordingTabAudio::stopMicrophone(const QString &reason)
{
    m_recording.stopMonitor(reason);
}

bool RecordingTabAudio::isMicrophoneRunning() const
{
    return m_recording.isMonitorRunning();
}

QString RecordingTabAudio::microphoneError() const
{
    return m_recording.captureErrorText();
}

QAudioFormat RecordingTabAudio::microphoneFormat() const
{
    return m_recording.actualFormat();
}

QString RecordingTabAudio::microphoneName() const
{
    return m_recording.selectedInputName();
}

bool RecordingTabAudio::isClipRecording() const
{
    return m_recording.isClipRecording();
}

bool RecordingTabAudio::startPlayback(const PcmClip &clip, PlaybackStopped onStopped)
{
    return m_recording.startPlayback(clip, std::move(onStopped));
}

void RecordingTabAudio::stopPlayback(const QString &reason)
{
    m_recording.stopPlayback(reason);
}
