#pragma once

#include "audio/PcmClip.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QBuffer>
#include <QObject>
#include <QTimer>

class QAudioOutput;

// What a 100 ms playback tick does, from the output's state and error and whether the buffer is drained.
enum class PlaybackTick { Progress, Finished, Failed };
PlaybackTick decidePlaybackTick(QAudio::State state, QAudio::Error error, bool bufferAtEnd);

// One clip played from memory through one output device, watched by a 100 ms tick.
class Playback : public QObject
{
    Q_OBJECT
public:
    enum class StartResult { Started, BufferFailed, OutputFailed };

    explicit Playback(QObject *parent = nullptr);
    ~Playback() override;

    // Plays the clip's exact format. OutputFailed leaves the playback running until stop() is called.
    StartResult start(const QAudioDeviceInfo &device, const PcmClip &clip);
    // Stops the tick and the output and empties the buffer. Safe when stopped.
    void stop();
    bool isRunning() const { return m_output != nullptr; }

signals:
    void progress(int permille);
    // The tick found the end of the clip ("Playback finished") or an error ("Playback error: N").
    void ended(const QString &reason);

private:
    void tick();

    QAudioOutput *m_output = nullptr;
    QBuffer m_buffer;
    QTimer m_timer;
    qint64 m_durationUSecs = 0;
};
