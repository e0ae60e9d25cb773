/*
 * Builds the Recording tab harness, then adds a vertical-layout pane named guidedPane to its root
 * and puts a GuidedRecordingPanel in it, using the harness's workbench and prompter. Tests call
 * openProject first, so the workbench holds a project whose dataset path is the temporary folder's
 * dataset directory. addSample writes WAV and JSON sidecar pairs into its guided subfolder, and
 * setRoles and roles write and read session roles in the dataset directory. The lookup helpers go
 * through the recording harness's widget lookup by object name.
 */
#pragma once

// The Recording tab with its guided recording panel, for GUI and end-to-end tests, and a saved project
// whose dataset directory lives in a temporary folder. Header-only; the including test links
// sonavex_audio_ui.

#include "RecordingHarness.h"

#include "audio/ui/GuidedRecordingPanel.h"
#include "audio/WavCodec.h"
#include "common/Json.h"
#include "dataset/SessionRoles.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QUuid>

// The default vocabulary for openProject: two commands and one background class.
struct GuidedHarness {
    static inline const ClassRecord kStop{"c-stop", "STOP", snx::ClassType::Command};
    static inline const ClassRecord kGo{"c-go", "AVANTI", snx::ClassType::Command};
    static inline const ClassRecord kNoise{"c-noise", "NOISE", snx::ClassType::Background};

    QTemporaryDir dir;
    RecordingHarness recording;
    QWidget *guidedPane;
    // Declared after recording, so the panel is destroyed before the harness whose workbench and
    // prompter it was given.
    std::unique_ptr<GuidedRecordingPanel> panel;

    explicit GuidedHarness(std::unique_ptr<AudioDevices> devices = nullptr) : recording(std::move(devices))
    {
        guidedPane = new QWidget(&recording.root);
        guidedPane->setObjectName(QStringLiteral("guidedPane"));
        new QVBoxLayout(guidedPane);
        recording.root.layout()->addWidget(guidedPane);
        panel = std::make_unique<GuidedRecordingPanel>(recording.workbench, recording.prompter, guidedPane);
    }

    QString datasetDir() const { return dir.path() + QStringLiteral("/dataset"); }
    QString guidedDir() const { return datasetDir() + QStringLiteral("/guided"); }

    // Opens a saved project named `name` with the dataset directory and vocabulary.
    void openProject(const QVector<ClassRecord> &classes = {kStop, kGo, kNoise},
                     const QString &name = QStringLiteral("p"))
    {
        Project project;
        project.name = name;
        project.paths.insert(QStringLiteral("dataset"), datasetDir());
        project.classes = classes;
        // The dataset folder is created before the project is handed to the workbench. The project
        // file path is only named under the temporary folder, as dir/p.snx.json by default.
        QDir().mkpath(datasetDir());
        recording.workbench.project().opened(dir.filePath(name + QStringLiteral(".snx.json")), project);
    }

    // Writes a sample pair into guided/ the way a dataset writer would; returns its stem.
    QString addSample(const ClassRecord &entry, const QString &session, int seed)
    {
        QDir().mkpath(guidedDir());
        // A fresh UUID stem keeps each pair's file names distinct, even when the class, session
        // and seed repeat.
        const QString stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // 64000 bytes are 32000 16-bit frames, which is 2 s at 16 kHz mono. This matches the
        // sidecar's frames and pcm_bytes.
        QByteArray pcm(64000, '\0');
        // Only the low byte of each sample is set, to (i*(seed+1))&0x7f, so different seeds give
        // different audio and hashes. For example, at i=2, seed 0 gives 2 and seed 1 gives 4.
        for (int i = 0; i < pcm.size(); i += 2)
            pcm[i] = char((i * (seed + 1)) & 0x7f);
        writeFile(guidedDir() + "/" + stem + ".wav", buildPcm16WavHeader(16000, 1, quint64(pcm.size())) + pcm);
        const QJsonObject sidecar{{"schema", 1},
                                  {"sample_id", stem},
                                  {"class_id", entry.id},
                                  {"class_name", entry.name},
                                  {"class_type", classTypeString(entry.type)},
                                  {"session_id", session},
                                  {"source", "guided_recording"},
                                  {"wav", stem + ".wav"},
                                  {"sample_rate", 16000},
                                  {"channels", 1},
                                  {"bits_per_sample", 16},
                                  {"frames", 32000},
                                  {"pcm_bytes", 64000},
                                  {"pcm_sha256", QString::fromLatin1(
                                                     QCryptographicHash::hash(pcm, QCryptographicHash::Sha256).toHex())}};
        writeFile(guidedDir() + "/" + stem + ".json", indentedJson(sidecar));
        return stem;
    }

    void setRoles(const SessionRoleMap &roles) { writeSessionRoles(roles, datasetDir()); }
    SessionRoles roles() const { return readSessionRoles(datasetDir()); }

    // The names in guided/, sorted.
    QStringList guidedFiles() const { return QDir(guidedDir()).entryList(QDir::Files, QDir::Name); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A file that cannot be opened is skipped without any report.
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    template <typename T>
    T *widget(const char *name) const
    {
        return recording.widget<T>(name);
    }

    QString text(const char *label) const { return widget<QLabel>(label)->text(); }
    bool enabled(const char *name) const { return widget<QWidget>(name)->isEnabled(); }
    // The texts of the guidedClass combo box, in display order.
    QStringList classItems() const
    {
        QStringList items;
        const auto *box = widget<QComboBox>("guidedClass");
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
};
