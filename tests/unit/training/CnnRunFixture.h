#pragma once

// A verified dataset with a saved split plan, its feature cache runs written by the features logic, and
// CNN training run folders whose metrics.json and best_model.pt the test writes.

#include "SplitDatasetFixture.h"
#include "common/AtomicFile.h"
#include "features/DatasetFeatureInput.h"
#include "project/Project.h"
#include "training/CnnFeatureRuns.h"
#include "training/CnnTrainingRun.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <ctime>
#include <utime.h>

namespace fixture {

// Sets the modification time of a file or folder to `seconds` from now (negative: in the past).
inline void setModified(const QString &path, int seconds)
{
    const std::time_t when = std::time(nullptr) + seconds;
    const utimbuf times{when, when};
    ::utime(QFile::encodeName(path).constData(), &times);
}

class CnnProject : public SplitDataset {
public:
    CnnProject() : SplitDataset(7)
    {
        prepareAndSave();
        for (const char *key : {"cache", "checkpoints"}) {
            QDir().mkpath(root() + "/" + key);
            project.paths.insert(key, root() + "/" + key);
        }
        project.paths.insert("dataset", dir());
        project.classes = kVocabulary;
        scan(false);
    }

    CnnFeatureRuns runs() const { return listCnnFeatureRuns(project, true, index); }

    // A published feature run of the current dataset; returns its manifest path.
    QString writeFeatureRun(const std::optional<AugmentationSettings> &augmentation = std::nullopt)
    {
        const CnnFeatureRuns current = runs();
        QString run;
        QString error;
        if (!createFeatureRunFolder(root() + "/cache", &run, &error))
            qFatal("%s", qPrintable(error));
        FeatureManifest manifest;
        manifest.datasetFingerprint = current.context.datasetFingerprint;
        manifest.classes = current.context.classes;
        manifest.createdUtc = QDateTime::currentDateTimeUtc();
        const FeatureExportInput input =
            featureExportInput(index, current.splitView(), current.context.classes, run, augmentation);
        if (!writeFeatureSplits(input, &manifest, &error) || !writeFeatureManifest(run, manifest, &error))
            qFatal("%s", qPrintable(error));
        return run + "/manifest.json";
    }

    // A run folder under cnn_v1 with the given metrics; `model` is written as best_model.pt unless empty.
    QString writeTrainingRun(const QString &name, const QJsonObject &metrics, const QByteArray &model = "weights")
    {
        const QString run = cnnRunsFolder(root() + "/checkpoints") + "/" + name;
        QDir().mkpath(run);
        writeBytes(run + "/metrics.json", QJsonDocument(metrics).toJson());
        if (!model.isEmpty())
            writeBytes(run + "/best_model.pt", model);
        return run;
    }

    // metrics.json of a finished run on `manifest` with one history row per validation loss.
    QJsonObject metrics(const QString &manifest, const QString &architecture, const QVector<double> &losses) const
    {
        QJsonArray history;
        QJsonObject best;
        for (int i = 0; i < losses.size(); ++i) {
            const QJsonObject row{{"epoch", i + 1}, {"train_loss", losses[i] + 0.5}, {"train_accuracy", 0.5},
                                  {"validation_loss", losses[i]}, {"validation_accuracy", 0.25 + 0.125 * i},
                                  {"elapsed_s", 0.1 * (i + 1)}};
            history.append(row);
            if (best.isEmpty() || losses[i] < best.value("validation_loss").toDouble())
                best = row;
        }
        const QJsonObject config{{"architecture", architecture}, {"classes", classRecordsToJson(kVocabulary)},
                                 {"feature_manifest", manifest}, {"best_epoch", best.value("epoch")}};
        return {{"config", config}, {"history", history}, {"best", best}, {"test_evaluated", false}};
    }

    Project project;
};

} // namespace fixture
