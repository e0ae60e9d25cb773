#pragma once

#include "audio/CaptureError.h"
#include "audio/PcmBlockReader.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QObject>
#include <QPointer>

class QAudioInput;
class QIODevice;

// One audio input opened in pull mode with a signed 16-bit little-endian PCM format. Captured bytes are
// delivered unchanged (no conversion, resampling or downmix) as blocks of whole interleaved frames.
class AudioCapture : public QObject
{
    Q_OBJECT
public:
    explicit AudioCapture(QObject *parent = nullptr);
    ~AudioCapture() override;

    static QAudioFormat negotiateFormat(const QAudioDeviceInfo &device);
    static QString formatText(const QAudioFormat &format);
    static QString stateText(QAudio::State state);

    // Opens the device with the format; on failure fills error and leaves the capture stopped.
    bool start(const QAudioDeviceInfo &device, const QAudioFormat &format, QString *error);
    // Closes the input and drops pending bytes. Safe when stopped.
    void stop();
    // Reads what the device holds and emits it as whole frames.
    void readAvailable();

    bool isRunning() const;
    QString stateText() const;
    // What the device reports as wrong; nothing while stopped.
    std::optional<CaptureError> error() const;
    int bufferSize() const;
    qint64 processedUSecs() const;
    QAudioFormat format() const { return m_format; } // invalid while stopped
    int pendingBytes() const { return m_reader.pendingBytes(); }

signals:
    // One or more whole interleaved frames, in capture order. Valid during the emission only; reading
    // again from a receiver does nothing until the emission returns.
    void pcmReady(const QByteArray &pcm);

private:
    QAudioInput *m_input = nullptr;
    QPointer<QIODevice> m_device;
    PcmBlockReader m_reader;
    QAudioFormat m_format;
    bool m_delivering = false;
};
