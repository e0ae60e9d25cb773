#pragma once

#include <QAudioDeviceInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class AudioDeviceCapabilities;

// The audio devices of the system, by display name. The Recording tab lists, remembers and checks devices
// through this catalog; SystemAudioDevices is the platform's, tests give the tab a catalog of their own.
class AudioDevices
{
public:
    virtual ~AudioDevices() = default;

    virtual QStringList inputNames() const = 0;  // system order
    virtual QString defaultInputName() const = 0;
    virtual QStringList outputNames() const = 0;
    virtual QString defaultOutputName() const = 0;
    // What the system calls the devices, by name, where it gives more than the name; shown in the lists
    // while the name stays what is selected and remembered.
    virtual QHash<QString, QString> inputDescriptions() const { return {}; }
    virtual QHash<QString, QString> outputDescriptions() const { return {}; }

    virtual std::unique_ptr<AudioDeviceCapabilities> inputCapabilities(const QString &name) const = 0;
    virtual std::unique_ptr<AudioDeviceCapabilities> outputCapabilities(const QString &name) const = 0;

    // The device to open; a null device when the name is not (or no longer) there.
    virtual QAudioDeviceInfo input(const QString &name) const = 0;
    virtual QAudioDeviceInfo output(const QString &name) const = 0;
};

class SystemAudioDevices final : public AudioDevices
{
public:
    QStringList inputNames() const override;
    QString defaultInputName() const override;
    QStringList outputNames() const override;
    QString defaultOutputName() const override;
    QHash<QString, QString> inputDescriptions() const override;
    QHash<QString, QString> outputDescriptions() const override;
    std::unique_ptr<AudioDeviceCapabilities> inputCapabilities(const QString &name) const override;
    std::unique_ptr<AudioDeviceCapabilities> outputCapabilities(const QString &name) const override;
    QAudioDeviceInfo input(const QString &name) const override;
    QAudioDeviceInfo output(const QString &name) const override;
};
