#pragma once

// A device catalog with made-up devices: names, defaults and the formats each one supports. The devices
// cannot be opened (they are null to the platform), so starting them fails like a vanished device.

#include "audio/AudioDeviceCapabilities.h"
#include "audio/AudioDevices.h"
#include "audio/FormatNegotiation.h"

#include <QMap>

struct FakeDevice final : AudioDeviceCapabilities {
    QList<QAudioFormat> supported;

    bool isNull() const override { return false; }
    bool isFormatSupported(const QAudioFormat &format) const override { return supported.contains(format); }
    QAudioFormat preferredFormat() const override { return supported.value(0); }
    QList<int> supportedSampleRates() const override { return {}; }
    QAudioFormat nearestFormat(const QAudioFormat &) const override { return {}; }
};

class FakeAudioDevices final : public AudioDevices
{
public:
    QStringList inputs;
    QString defaultInput;
    QStringList outputs;
    QString defaultOutput;
    QMap<QString, QList<QAudioFormat>> formats; // by device name
    QHash<QString, QString> descriptions;       // by device name, inputs and outputs alike

    QStringList inputNames() const override { return inputs; }
    QString defaultInputName() const override { return defaultInput; }
    QStringList outputNames() const override { return outputs; }
    QString defaultOutputName() const override { return defaultOutput; }
    QHash<QString, QString> inputDescriptions() const override { return descriptions; }
    QHash<QString, QString> outputDescriptions() const override { return descriptions; }
    std::unique_ptr<AudioDeviceCapabilities> inputCapabilities(const QString &name) const override
    {
        return capabilities(name);
    }
    std::unique_ptr<AudioDeviceCapabilities> outputCapabilities(const QString &name) const override
    {
        return capabilities(name);
    }
    QAudioDeviceInfo input(const QString &) const override { return {}; }
    QAudioDeviceInfo output(const QString &) const override { return {}; }

private:
    std::unique_ptr<AudioDeviceCapabilities> capabilities(const QString &name) const
    {
        auto device = std::make_unique<FakeDevice>();
        device->supported = formats.value(name);
        return device;
    }
};
