/*
 * Lists and finds system audio devices by name through QAudioDeviceInfo; the device descriptions
 * come from pulseDescriptions, and the capability objects wrap the device found for a name.
 */
#include "audio/AudioDevices.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/PulseDescriptions.h"

namespace {

QStringList deviceNames(QAudio::Mode mode)
{
    QStringList names;
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
        names << device.deviceName();
    return names;
}

// The first device with that exact name wins; when no name matches, the result is a null device,
// which the capability wrapper reports through isNull.
QAudioDeviceInfo deviceNamed(QAudio::Mode mode, const QString &name)
{
    for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
        if (device.deviceName() == name)
            return device;
    return {};
}

} // namespace

QStringList SystemAudioDevices::inputNames() const
{
    return deviceNames(QAudio::AudioInput);
}

QString SystemAudioDevices::defaultInputName() const
{
    return QAudioDeviceInfo::defaultInputDevice().deviceName();
}

QStringList SystemAudioDevices::outputNames() const
{
    return deviceNames(QAudio::AudioOutput);
}

QString SystemAudioDevices::defaultOutputName() const
{
    return QAudioDeviceInfo::defaultOutputDevice().deviceName();
}

QHash<QString, QString> SystemAudioDevices::inputDescriptions() const
{
    return pulseDescriptions(PulseDeviceKind::Sources);
}

QHash<QString, QString> SystemAudioDevices::outputDescriptions() const
{
    return pulseDescriptions(PulseDeviceKind::Sinks);
}

std::unique_ptr<AudioDeviceCapabilities> SystemAudioDevices::inputCapabilities(const QString &name) const
{
    // An unknown name still yields a wrapper, around a null device.
    return std::make_unique<QtAudioDeviceCapabilities>(input(name));
}

std::unique_ptr<AudioDeviceCapabilities> SystemAudioDevices::outputCapabilities(const QString &name) const
{
    return std::make_unique<QtAudioDeviceCapabilities>(output(name));
}

QAudioDeviceInfo SystemAudioDevices::input(const QString &name) const
{
    return deviceNamed(QAudio::AudioInput, name);
}

QAudioDeviceInfo SystemAudioDevices::output(const QString &name) const
{
    return deviceNamed(QAudio::AudioOutput, name);
}
