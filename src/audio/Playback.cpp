/*
 * Plays a PcmClip from a QBuffer through a QAudioOutput and reports progress and the end by
 * polling every 100 ms. start tears down any previous run, points the buffer at the clip's bytes
 * and starts the output. tick asks decidePlaybackTick whether the run finished, failed or is still
 * going, then emits ended or progress. Emitting ended stops neither the timer nor the output; only
 * stop() does.
 */
#include "audio/Playback.h"

#include "audio/FormatNegotiation.h"

#include <QAudioOutput>

#include <algorithm>

PlaybackTick decidePlaybackTick(QAudio::State state, QAudio::Error error, bool bufferAtEnd)
{
    // UnderrunError does not count as a failure, so an output that drained the buffer and went
    // idle with an underrun still ends as Finished.
    const bool benign = error == QAudio::NoError || error == QAudio::UnderrunError;
    // Idle alone is not the end: an idle output with bytes still unread and no error falls through
    // to Progress.
    if (state == QAudio::IdleState && bufferAtEnd)
        return benign ? PlaybackTick::Finished : PlaybackTick::Failed;
    if (state == QAudio::StoppedState || !benign)
        return PlaybackTick::Failed;
    return PlaybackTick::Progress;
}

Playback::Playback(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &Playback::tick);
}

Playback::~Playback()
{
    stop();
}

Playback::StartResult Playback::start(const QAudioDeviceInfo &device, const PcmClip &clip)
{
    stop();
    m_buffer.setData(clip.pcm);
    if (!m_buffer.open(QIODevice::ReadOnly))
        return StartResult::BufferFailed;
    const QAudioFormat format = pcm16Format(int(clip.sampleRate), int(clip.channels));
    // For example, 32000 bytes of mono at 16000 Hz make 16000 frames, or 1000000 µs; the max keeps
    // a zero rate from dividing by zero.
    m_durationUSecs = clip.frameCount() * 1000000 / std::max<qint64>(clip.sampleRate, 1);
    m_output = new QAudioOutput(device, format, this);
    m_output->start(&m_buffer);
    // On OutputFailed the output is left in place, so isRunning stays true until the caller calls
    // stop().
    if (m_output->error() != QAudio::NoError || m_output->state() == QAudio::StoppedState)
        return StartResult::OutputFailed;
    m_timer.start();
    return StartResult::Started;
}

void Playback::stop()
{
    m_timer.stop();
    if (m_output) {
        m_output->stop();
        // Deleted now, while the buffer it reads from still exists; the tick that may lead here is ours.
        delete m_output;
        m_output = nullptr;
    }
    // The buffer is closed and emptied only after the output is gone, so the output never reads a
    // closed buffer.
    m_buffer.close();
    m_buffer.setData(QByteArray());
}

void Playback::tick()
{
    if (!m_output)
        return;
    const QAudio::Error error = m_output->error();
    switch (decidePlaybackTick(m_output->state(), error, m_buffer.atEnd())) {
    case PlaybackTick::Finished:
        emit ended(QStringLiteral("Playback finished"));
        return;
    case PlaybackTick::Failed:
        emit ended(QStringLiteral("Playback error: %1").arg(int(error)));
        return;
    case PlaybackTick::Progress:
        break;
    }
    // For example, 250000 µs processed of 1000000 gives 250 permille; the value is clamped to
    // 0..1000 before it is emitted.
    const qint64 permille = m_durationUSecs > 0 ? m_output->processedUSecs() * 1000 / m_durationUSecs : 0;
    emit progress(int(std::clamp<qint64>(permille, 0, 1000)));
}
