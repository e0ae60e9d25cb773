/*
 * Joins one capture, one clip recorder, one monitor ring and one playback behind the AudioPort
 * interface. Captured blocks go from the capture's pcmReady to onPcmBlock, which counts them,
 * feeds a running clip, emits pcmBlock and then fills the ring. A 100 ms timer runs statusUpdate,
 * which drains the capture, updates rate and stall state, and can end a clip or the whole monitor.
 * Monitor and playback exclude each other: startMonitor refuses while playing, and startPlayback
 * stops the monitor first. Because receivers of the emitted signals may stop the monitor,
 * m_monitorActive is checked again after each emit.
 */
#include "audio/AudioStation.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/FormatNegotiation.h"
#include "common/ActivityCoordinator.h"
#include "common/Settings.h"

#include <utility>

// A null catalog falls back to the platform's devices, so m_devices is never null afterwards.
AudioStation::AudioStation(const ActivityCoordinator &activities, std::unique_ptr<AudioDevices> devices, QObject *parent)
    : AudioPort(parent), m_activities(activities),
      m_devices(devices ? std::move(devices) : std::make_unique<SystemAudioDevices>())
{
    // The 100 ms period paces statistics, stall detection and the statusTick receivers.
    m_statusTimer.setInterval(100);
    connect(&m_statusTimer, &QTimer::timeout, this, &AudioStation::statusUpdate);
    connect(&m_capture, &AudioCapture::pcmReady, this, &AudioStation::onPcmBlock);
    // A playback that ends by itself goes through stopPlayback too, so its signals, log line and
    // callback come from one path.
    connect(&m_playback, &Playback::ended, this, &AudioStation::stopPlayback);
    connect(&m_playback, &Playback::progress, this, &AudioStation::playbackProgress);
}

AudioStation::~AudioStation()
{
    // Tears down without signals or log lines, since receivers may already be gone.
    shutdown();
}

// ---------------------------------------------------------------------------------------------------------
// Input and output selection

void AudioStation::selectInput(const QString &name)
{
    // Stores the name only; m_negotiated keeps whatever renegotiate() last computed until it runs
    // again.
    m_inputName = name;
}

bool AudioStation::renegotiate()
{
    // The format must not change under a running or reserved capture, or while the output plays.
    if (m_monitorActive || m_activities.isHeld(Activity::VoiceCapture) || isPlaying())
        return false;
    // An empty selection gives an invalid format, so hasUsableFormat() is false and startMonitor
    // refuses.
    m_negotiated = m_inputName.isEmpty() ? QAudioFormat()
                                         : negotiatePcm16Format(*m_devices->inputCapabilities(m_inputName));
    emit formatChanged();
    return true;
}

bool AudioStation::hasUsableFormat() const
{
    return isUsablePcm16Format(m_negotiated);
}

void AudioStation::selectOutput(const QString &name)
{
    m_outputName = name;
}

// ---------------------------------------------------------------------------------------------------------
// Monitor

bool AudioStation::startMicrophone()
{
    // An already running monitor counts as success; otherwise no error text is asked for.
    return m_monitorActive || startMonitor();
}

bool AudioStation::startMonitor(QString *error)
{
    // Any refusal leaves *error untouched: an already running monitor answers true, every other
    // refusal false.
    if (m_activities.isHeld(Activity::VoiceCapture) || m_monitorActive || isPlaying() || m_inputName.isEmpty() || !hasUsableFormat())
        return m_monitorActive;
    QString startError;
    if (!m_capture.start(m_devices->input(m_inputName), m_negotiated, &startError)) {
        log(QStringLiteral("Audio ERROR: ") + startError);
        if (error)
            *error = startError;
        return false;
    }
    // The input is remembered only once the device has actually opened.
    settings::setValue(settings::key::inputDevice, m_inputName);
    m_stats = CaptureStatistics();
    m_elapsed.start();
    m_monitorActive = true;
    // The device may deliver a format other than the negotiated one; all later arithmetic uses
    // this run format.
    m_runFormat = m_capture.format();
    // The ring is sized for the run's real rate and channel count.
    m_ring.reset(m_runFormat.sampleRate(), m_runFormat.channelCount());
    emit monitorRunningChanged(true);
    log(QStringLiteral("Audio started: %1 | %2").arg(m_inputName, pcm16FormatText(m_runFormat)));
    m_statusTimer.start();
    // An immediate update fills the display at once instead of after the first 100 ms tick.
    statusUpdate();
    return m_monitorActive;
}

void AudioStation::onPcmBlock(const QByteArray &pcm)
{
    // Late blocks after a stop and empty blocks are dropped before they reach the counters.
    if (!m_monitorActive || pcm.isEmpty())
        return;
    m_stats.addBlock(pcm.size(), m_runFormat.channelCount(), m_elapsed.elapsed());
    if (m_recorder.isRecording()) {
        m_recorder.append(pcm.constData(), pcm.size());
        // The byte target has been reached; the reason is kLimitReached unless the backend reports
        // an error at that moment.
        if (m_recorder.missingBytes() == 0)
            finishClip(!m_capture.error()
                           ? QString::fromLatin1(kLimitReached)
                           : QStringLiteral("Incomplete: audio backend error"));
    }
    // A receiver may stop the monitor; the later consumers then no longer take the block.
    if (!m_monitorActive)
        return;
    emit pcmBlock(pcm);
    if (!m_monitorActive)
        return;
    // A block the ring rejects is only logged; the counters and the clip have already taken it.
    if (!m_ring.push(pcm))
        log(QStringLiteral("Signal monitor ERROR: invalid PCM block"));
}

void AudioStation::statusUpdate()
{
    // Emitted first so a receiver can stop the monitor before any bookkeeping.
    emit statusTick();
    if (!m_monitorActive)
        return;
    // Draining may deliver blocks through onPcmBlock, which can itself end the monitor.
    m_capture.readAvailable();
    if (!m_monitorActive)
        return;
    const qint64 now = m_elapsed.elapsed();
    m_stats.updateRate(now);
    logStateChanges();
    watchStall(now);
    // A stalled or erroring stream cannot be trusted to complete a clip, so the clip is cut short
    // here.
    if (m_recorder.isRecording() && (m_stats.stalled || m_capture.error()))
        finishClip(QStringLiteral("Incomplete: audio stream stalled or reported an error"));
    emit statusUpdated();
    // The backend stopping on its own ends the run with its error text as the reason.
    if (!m_capture.isRunning())
        stopMonitor(QStringLiteral("Backend stopped: ") + captureErrorText(m_capture.error()));
}

void AudioStation::logStateChanges()
{
    const QString state = m_capture.stateText();
    // Logs only on a change of state text; the value is remembered either way.
    if (state != m_stats.lastState)
        log(QStringLiteral("Audio state: ") + state);
    m_stats.lastState = state;
    const std::optional<CaptureError> error = m_capture.error();
    // The error is compared with the one last logged, so each change produces one line.
    if (error != m_stats.lastError) {
        if (error)
            log(QStringLiteral("Audio ERROR: ") + captureErrorText(error));
        else
            log(QStringLiteral("Audio error cleared"));
    }
    m_stats.lastError = error;
}

void AudioStation::watchStall(qint64 nowMs)
{
    // stallAt is evaluated every tick; only the transitions are logged and signalled.
    const bool stalled = m_stats.stallAt(nowMs);
    if (stalled == m_stats.stalled)
        return;
    log(stalled ? QStringLiteral("Audio WARNING: no PCM received for at least 2 seconds")
                : QStringLiteral("Audio: PCM stream resumed"));
    m_stats.stalled = stalled;
    emit stallChanged(stalled);
}

CaptureContext AudioStation::captureContext() const
{
    // Stopped: the snapshot taken in stopMonitor, so the display freezes as the run ended.
    if (!m_monitorActive)
        return m_stoppedContext;
    CaptureContext context;
    if (isUsablePcm16Format(m_runFormat)) { // no run yet: no format
        context.sampleRate = m_runFormat.sampleRate();
        context.channels = m_runFormat.channelCount();
    }
    context.elapsedMs = m_elapsed.elapsed();
    context.bufferBytes = m_capture.bufferSize();
    context.processedUSecs = m_capture.processedUSecs();
    context.pendingBytes = m_capture.pendingBytes();
    return context;
}

bool AudioStation::isMonitorStale() const
{
    // False before the first block, since staleAt needs a block to have arrived.
    return m_monitorActive && m_stats.staleAt(m_elapsed.elapsed());
}

void AudioStation::stopMonitor(const QString &reason)
{
    // Guards re-entry: monitorStopping receivers or finishClip may call stopMonitor again.
    if (!m_monitorActive || m_stoppingMonitor)
        return;
    m_stoppingMonitor = true;
    emit monitorStopping(reason);
    m_statusTimer.stop();
    // Drains the last blocks so a running clip receives them before it is finished.
    m_capture.readAvailable();
    // An empty reason is an ordinary stop; any other reason marks the clip as incomplete.
    if (m_recorder.isRecording())
        finishClip(reason.isEmpty() ? QStringLiteral("Monitor stopped") : QStringLiteral("Incomplete: ") + reason);

    // Read before stop() so the partial-frame count can be logged afterwards.
    const int pending = m_capture.pendingBytes();
    // Taken while m_monitorActive is still true, so captureContext() reads the live capture values
    // rather than the old snapshot.
    m_stoppedContext = captureContext();
    m_monitorActive = false;
    m_capture.stop();
    emit monitorStopped(reason);

    const int rate = m_runFormat.sampleRate();
    // For example, 96000 frames at 48000 Hz log as 2.000 s; an unknown rate logs 0.
    const double seconds = rate > 0 ? double(m_stats.frames) / rate : 0.0;
    log(QStringLiteral("Audio stopped: %1 frames, %2 bytes, %3 s PCM%4")
            .arg(m_stats.frames)
            .arg(m_stats.bytes)
            .arg(QString::number(seconds, 'f', 3), reason.isEmpty() ? QString() : QStringLiteral(" | ") + reason));
    if (pending > 0)
        log(QStringLiteral("Audio WARNING: %1 trailing partial-frame bytes discarded").arg(pending));
    // Cleared before monitorRunningChanged so its receivers can start the monitor again.
    m_stoppingMonitor = false;
    emit monitorRunningChanged(false);
}

// ---------------------------------------------------------------------------------------------------------
// Clip buffer

bool AudioStation::startClipCapture(qint64 byteTarget, Target target)
{
    // Blocks captured before the start belong to the monitor, not to the clip.
    if (m_monitorActive && !m_recorder.isRecording())
        m_capture.readAvailable();
    // Two bytes per PCM16 sample: stereo gives 4-byte frames, so a target of 96000 passes and
    // 96002 is refused.
    const qint64 frameBytes = qint64(m_runFormat.channelCount()) * 2;
    if (!m_monitorActive || m_recorder.isRecording() || frameBytes == 0 || byteTarget <= 0
        || byteTarget % frameBytes != 0)
        return false;
    // The clip takes the run format, not the negotiated one.
    m_recorder.begin(quint32(m_runFormat.sampleRate()), quint32(m_runFormat.channelCount()), byteTarget);
    // Remembered only for how finishClip words its log line.
    m_clipTarget = target;
    emit clipChanged();
    return true;
}

void AudioStation::finishClip(const QString &reason)
{
    // A second finish, or one without a recording, does nothing.
    if (!m_recorder.isRecording())
        return;
    m_recorder.finish(reason);
    emit clipFinished(reason);
    const PcmClip &clip = m_recorder.clip();
    QString ended = m_recorder.sourceText();
    // Example: a guided 96000-byte mono clip at 48000 Hz logs as 96000 / (2 × 1 × 48000) = 1.000
    // s.
    if (m_clipTarget == Target::ClipLength && reason == QLatin1String(kLimitReached))
        ended = QStringLiteral("Clip complete (%1 s)")
                    .arg(QString::number(double(clip.pcm.size()) / (2.0 * clip.channels * clip.sampleRate), 'f', 3));
    log(QStringLiteral("WAV REC ended: %1 bytes | %2").arg(clip.pcm.size()).arg(ended));
    emit clipChanged();
}

void AudioStation::loadClip(PcmClip clip, const QString &path)
{
    m_recorder.load(std::move(clip), path);
    emit clipChanged();
}

void AudioStation::holdClip(PcmClip clip, const QString &label)
{
    m_recorder.hold(std::move(clip), label);
    emit clipChanged();
}

void AudioStation::markClipSaved(const QString &path)
{
    m_recorder.markSaved(path);
    emit clipChanged();
}

void AudioStation::clearClip()
{
    // The clip cannot be cleared while a capture is filling it.
    if (m_recorder.isRecording())
        return;
    m_recorder.clear();
    emit clipChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Playback

PlaybackStart AudioStation::startPlayback(const PcmClip &clip, PlaybackStopped onStopped)
{
    // A silent refusal: not started and no message.
    if (isPlaying() || clip.isEmpty() || m_outputName.isEmpty())
        return {};
    // The output must accept the clip's exact rate and channel count; otherwise the user gets a
    // message.
    if (!m_devices->outputCapabilities(m_outputName)->isFormatSupported(pcm16Format(int(clip.sampleRate),
                                                                                      int(clip.channels))))
        return {false, QStringLiteral("The selected output does not support this exact PCM format. No resampling "
                                      "is implemented yet. Try another output device.")};
    // An empty reason, so a running clip ends as "Monitor stopped".
    if (m_monitorActive)
        stopMonitor();
    switch (m_playback.start(m_devices->output(m_outputName), clip)) {
    case Playback::StartResult::BufferFailed:
        return {false, QStringLiteral("Cannot open PCM memory buffer.")};
    case Playback::StartResult::OutputFailed:
        // Tears down the half-started output; onStopped is not stored yet, so the caller's
        // callback is not invoked for this failure.
        stopPlayback(QStringLiteral("Playback start failed"));
        return {false, QStringLiteral("Cannot start audio output.")};
    case Playback::StartResult::Started:
        break;
    }
    // Stored only after a successful start, replacing any earlier callback.
    m_playbackStopped = std::move(onStopped);
    emit playbackRunningChanged(true);
    log(QStringLiteral("WAV playback started; microphone monitor stopped."));
    return {true, QString()};
}

void AudioStation::stopPlayback(const QString &reason)
{
    if (!isPlaying())
        return;
    m_playback.stop();
    const QString text = reason.isEmpty() ? QStringLiteral("Playback stopped") : reason;
    emit playbackStopped(text);
    log(text);
    // Cleared before the call, so a callback that starts a new playback keeps its own callback.
    const PlaybackStopped notify = std::exchange(m_playbackStopped, PlaybackStopped());
    emit playbackRunningChanged(false);
    if (notify)
        notify(text);
}

void AudioStation::shutdown()
{
    // Dropped first so stopping playback here notifies nobody; m_playback is stopped directly,
    // bypassing stopPlayback and its signals.
    m_playbackStopped = PlaybackStopped();
    m_playback.stop();
    m_statusTimer.stop();
    m_capture.stop();
    m_monitorActive = false;
}
