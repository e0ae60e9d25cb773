#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QList>

// What an audio device says it supports. Format choice works on this description only, so that it can
// be checked against devices with any combination of abilities; QtAudioDeviceCapabilities answers for a
// real device.
class AudioDeviceCapabilities
{
public:
    virtual ~AudioDeviceCapabilities() = default;

    virtual bool isNull() const = 0;
    virtual bool isFormatSupported(const QAudioFormat &format) const = 0;
    virtual QAudioFormat preferredFormat() const = 0;
    virtual QList<int> supportedSampleRates() const = 0;
    virtual QAudioFormat nearestFormat(const QAudioFormat &format) const = 0;
};

class QtAudioDeviceCapabilities final : public AudioDeviceCapabilities
{
public:
    explicit QtAudioDeviceCapabilities(QAudioDeviceInfo device) : m_device(std::move(device)) {}

    bool isNull() const override { return m_device.isNull(); }
    bool isFormatSupported(const QAudioFormat &format) const override { return m_device.isFormatSupported(format); }
    QAudioFormat preferredFormat() const override { return m_device.preferredFormat(); }
    QList<int> supportedSampleRates() const override { return m_device.supportedSampleRates(); }
    QAudioFormat nearestFormat(const QAudioFormat &format) const override { return m_device.nearestFormat(format); }

private:
    QAudioDeviceInfo m_device;
};
