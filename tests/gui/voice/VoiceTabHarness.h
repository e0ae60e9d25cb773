#pragma once

// The Voice Analysis tab on a page of its own, in a temporary working directory (so ./grab is the test's),
// with isolated settings, a made-up device catalog and the state of the tab lock. Records are written
// into the archive as the capture would write them. Header-only; shared by the GUI and end-to-end tests.

#include "IsolatedSettings.h"

#include "audio/AudioDevices.h"
#include "audio/PcmClip.h"
#include "voice/VoiceArchive.h"
#include "voice/ui/VoiceAnalysisTab.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QWidget>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

struct VoiceTabHarness {
    QTemporaryDir settingsDir;
    QTemporaryDir workDir;
    QString previousDir = QDir::currentPath();
    Workbench workbench;
    QWidget root;
    QWidget *content;
    bool otherTabsLocked = false;
    int lockChanges = 0;
    std::unique_ptr<VoiceAnalysisTab> tab;

    explicit VoiceTabHarness(std::unique_ptr<AudioDevices> devices = nullptr)
        : workbench(PackageBytes(), std::move(devices))
    {
        isolateSettings(settingsDir);
        QDir::setCurrent(workDir.path());
        auto *layout = new QVBoxLayout(&root);
        content = new QWidget(&root);
        new QVBoxLayout(content);
        layout->addWidget(content);
        root.resize(1400, 1000);
    }

    ~VoiceTabHarness()
    {
        tab.reset();
        QDir::setCurrent(previousDir);
    }

    // Builds the tab (after the test has put records into the archive, if it wants them listed at once).
    VoiceAnalysisTab &open()
    {
        tab = std::make_unique<VoiceAnalysisTab>(workbench, content);
        // A capture holds the activity that leaves only the Voice Analysis page enabled.
        const ActivityCoordinator &activities = workbench.activities();
        QObject::connect(&activities, &ActivityCoordinator::changed, tab.get(), [this, &activities] {
            const bool locked = activities.isHeld(Activity::VoiceCapture) && !activities.pageEnabled(PageId::Recording);
            lockChanges += locked != otherTabsLocked;
            otherTabsLocked = locked;
        });
        return *tab;
    }

    template <typename T>
    T *widget(const char *name) const
    {
        return root.findChild<T *>(QString::fromLatin1(name));
    }

    QString grabPath(const QString &name) const { return QDir(workDir.path()).filePath("grab/" + name); }
};

namespace voicefixture {

// Normalized samples as mono PCM16, rounded and clamped to the rails.
inline PcmClip monoClip(const std::vector<double> &samples, int rate)
{
    PcmClip clip;
    clip.sampleRate = quint32(rate);
    clip.channels = 1;
    clip.pcm.resize(int(samples.size() * 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double value = std::clamp(std::round(samples[i] * 32768.0), -32768.0, 32767.0);
        qToLittleEndian(qint16(value), clip.pcm.data() + 2 * i);
    }
    return clip;
}

// Two channels interleaved from their normalized samples.
inline PcmClip stereoClip(const std::vector<double> &left, const std::vector<double> &right, int rate)
{
    std::vector<double> interleaved;
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        interleaved.push_back(left[i]);
        interleaved.push_back(right[i]);
    }
    PcmClip clip = monoClip(interleaved, rate);
    clip.channels = 2;
    return clip;
}

// Writes a capture into ./grab as the tab would and returns the path of its record.
inline QString saveClip(const PcmClip &clip, const QString &stimulus, const QDateTime &startedUtc,
                        const QString &subject = QStringLiteral("P01"), const QString &device = QStringLiteral("Fake Mic"))
{
    const VoiceArchive archive(QStringLiteral("grab"));
    QString message;
    if (!archive.ensureFolder(&message))
        return {};
    CaptureDetails details{startedUtc, startedUtc.addSecs(3), subject, stimulus, QStringLiteral("20 cm"), device};
    QString stem;
    if (!archive.saveCapture(details, clip, QUuid::createUuid(), &stem, &message))
        return {};
    return QDir(archive.folder()).absoluteFilePath(stem + QStringLiteral(".json"));
}

inline QString saveRecord(const std::vector<double> &samples, int rate, const QString &stimulus,
                          const QDateTime &startedUtc, const QString &subject = QStringLiteral("P01"),
                          const QString &device = QStringLiteral("Fake Mic"))
{
    return saveClip(monoClip(samples, rate), stimulus, startedUtc, subject, device);
}

inline QJsonObject readRecord(const QString &jsonPath)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace voicefixture
