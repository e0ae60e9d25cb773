/*
 * Wraps one QAudioInput opened in pull mode. start checks the format, opens the device, adopts the
 * format the backend actually reports and connects readyRead to readAvailable. readAvailable reads
 * whole frames through m_reader and emits them. stop undoes all of this and runs at the start of
 * start and in the destructor, so each start begins from a stopped state. The status getters
 * return defaults while no input exists.
 */
#include "audio/AudioCapture.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/FormatNegotiation.h"

#include <QAudioInput>

AudioCapture::AudioCapture(QObject *parent) : QObject(parent) {}

AudioCapture::~AudioCapture()
{
    stop();
}

QAudioFormat AudioCapture::negotiateFormat(const QAudioDeviceInfo &device)
{
    return negotiatePcm16Format(QtAudioDeviceCapabilities(device));
}

QString AudioCapture::formatText(const QAudioFormat &format)
{
    return pcm16FormatText(format);
}

QString AudioCapture::stateText(QAudio::State state)
{
    switch (state) {
    case QAudio::ActiveState: return QStringLiteral("Active");
    case QAudio::SuspendedState: return QStringLiteral("Suspended");
    case QAudio::StoppedState: return QStringLiteral("Stopped");
    case QAudio::IdleState: return QStringLiteral("Idle");
    default: return QStringLiteral("Unknown state");
    }
}

bool AudioCapture::start(const QAudioDeviceInfo &device, const QAudioFormat &format, QString *error)
{
    stop();
    // error must point to a string; it is cleared on every call, so it is empty after a success.
    error->clear();
    if (device.isNull() || !isUsablePcm16Format(format) || !device.isFormatSupported(format)) {
        *error = QStringLiteral("No compatible PCM16 input format. Refresh devices or select another microphone.");
        return false;
    }
    m_input = new QAudioInput(device, format, this);
    m_format = format;
    // bytesForDuration takes microseconds: half a second, for example 48000 bytes at 48000 Hz mono
    // 16-bit.
    m_input->setBufferSize(format.bytesForDuration(500000));
    m_device = m_input->start();
    if (m_device && m_input->state() != QAudio::StoppedState && m_input->error() == QAudio::NoError) {
        const QAudioFormat actual = m_input->format();
        if (isUsablePcm16Format(actual)) {
            m_format = actual;
            // A frame is two bytes per channel, for example 4 bytes in stereo, so blocks never
            // split a frame.
            m_reader.reset(actual.channelCount() * 2);
            connect(m_device, &QIODevice::readyRead, this, &AudioCapture::readAvailable);
            return true;
        }
        *error = QStringLiteral("Audio backend returned an unsupported format.");
    } else {
        *error = QStringLiteral("Cannot start audio input: %1 (%2)").arg(captureErrorText(this->error()), stateText());
    }
    // Every failure after the input was created ends here, so the capture is left stopped with its
    // format invalid.
    stop();
    return false;
}

void AudioCapture::stop()
{
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device.clear();
    if (m_input) {
        m_input->stop();
        // The input may be the sender of the notification that led here: delete it from the event loop.
        m_input->deleteLater();
        m_input = nullptr;
    }
    // Drops any pending partial frame; 2 bytes is one mono frame, the size used until the next
    // start.
    m_reader.reset(2);
    m_format = QAudioFormat();
}

void AudioCapture::readAvailable()
{
    // A receiver that reads again while a block is being delivered would overtake that block.
    if (m_delivering || !m_device || !m_input || m_input->state() == QAudio::StoppedState)
        return;
    const QByteArray &block = m_reader.read(*m_device);
    if (block.isEmpty())
        return;
    // The flag makes a nested readAvailable from a pcmReady receiver return early, so blocks keep
    // their capture order.
    m_delivering = true;
    emit pcmReady(block);
    m_delivering = false;
}

bool AudioCapture::isRunning() const
{
    return m_input && m_input->state() != QAudio::StoppedState;
}

QString AudioCapture::stateText() const
{
    return m_input ? stateText(m_input->state()) : QStringLiteral("Stopped");
}

std::optional<CaptureError> AudioCapture::error() const
{
    return m_input ? captureErrorOf(m_input->error()) : std::nullopt;
}

int AudioCapture::bufferSize() const
{
    return m_input ? m_input->bufferSize() : 0;
}

qint64 AudioCapture::processedUSecs() const
{
    return m_input ? m_input->processedUSecs() : 0;
}
