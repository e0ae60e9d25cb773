#pragma once

// The virtual 48 kHz stereo microphone (tools/virtual-audio.sh) as the only input, described as
// supporting nothing but its own format: on PulseAudio every format would pass a support check.

#include "audio/AudioDeviceCapabilities.h"
#include "audio/AudioDevices.h"

#include <memory>

// Only the 48 kHz stereo microphone, described as supporting nothing but its own format.
class Stereo48Capabilities : public AudioDeviceCapabilities
{
public:
    bool isNull() const override { return false; }
    bool isFormatSupported(const QAudioFormat &format) const override
    {
        return format.sampleRate() == 48000 && format.channelCount() == 2 && format.sampleSize() == 16;
    }
    QAudioFormat preferredFormat() const override
    {
        QAudioFormat format;
        format.setCodec("audio/pcm");
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleSize(16);
        format.setSampleType(QAudioFormat::SignedInt);
        format.setByteOrder(QAudioFormat::LittleEndian);
        return format;
    }
    QList<int> supportedSampleRates() const override { return {48000}; }
    QAudioFormat nearestFormat(const QAudioFormat &) const override { return preferredFormat(); }
};

class Stereo48Devices : public AudioDevices
{
public:
    QStringList inputNames() const override { return m_system.inputNames().filter("sonavex_mic48"); }
    QString defaultInputName() const override { return inputNames().value(0); }
    QStringList outputNames() const override { return m_system.outputNames(); }
    QString defaultOutputName() const override { return m_system.defaultOutputName(); }
    std::unique_ptr<AudioDeviceCapabilities> inputCapabilities(const QString &) const override
    {
        return std::make_unique<Stereo48Capabilities>();
    }
    std::unique_ptr<AudioDeviceCapabilities> outputCapabilities(const QString &name) const override
    {
        return m_system.outputCapabilities(name);
    }
    QAudioDeviceInfo input(const QString &name) const override { return m_system.input(name); }
    QAudioDeviceInfo output(const QString &name) const override { return m_system.output(name); }

private:
    SystemAudioDevices m_system;
};
