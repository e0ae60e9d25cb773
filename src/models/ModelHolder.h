#pragma once

#include "engine/snx.h"
#include "models/LoadedModel.h"
#include "models/ProjectModelSource.h"
#include "models/ProjectModelSearch.h"
#include "project/Vocabulary.h"

#include <QObject>

// The two files of a model package as bytes.
struct PackageBytes {
    QByteArray clipModel;
    QByteArray metadata;
};

// The recognizer and the model it runs, for the whole window. Every load goes through the VCM path, and
// a failed load leaves the previous model in force everywhere.
class ModelHolder : public QObject
{
    Q_OBJECT
public:
    // `builtin` is the demo model that stands in for projects with its vocabulary.
    explicit ModelHolder(PackageBytes builtin, QObject *parent = nullptr);

    snx::Recognizer &recognizer() { return m_recognizer; }
    const LoadedModel &model() const { return m_model; }
    bool hasModel() const { return m_model.isLoaded(); }
    // The model line of the Live Test and Export tabs ("No model" before the first load).
    QString summary() const { return m_summary; }

    // Installs a clip model with its model.json. On failure loadFailed carries the reason.
    bool loadModel(const QByteArray &clipModel, const QByteArray &metadata, const QString &sourceLabel);
    // Loads <folder>/kova_clip_model.bin with its model.json and keeps a trustworthy report.json for the
    // model report. With requireComplete, an incomplete or unverified package is refused without a message.
    bool loadModelFolder(const QString &folder, bool requireComplete);
    bool loadBuiltinModel(const QString &sourceLabel);
    // The built-in model's class records (the KOVA demo vocabulary).
    QVector<ClassRecord> builtinClassRecords() const;
    // Chooses the open project's model: its newest compatible run, else the built-in model when the
    // vocabulary is the KOVA one, else no model.
    void selectProjectModel(const ProjectModelQuery &project);
    // Something stored beside the held model changed (its TEST result): views of the model refresh.
    void reportUpdated() { emit modelChanged(); }
    // Drops the held model; `summary` becomes the model line, a non-empty `resultText` the result line.
    void clear(const QString &summary, const QString &resultText = QString());

signals:
    // A model could not be installed; the previous one stays in force.
    void loadFailed(const QString &reason);
    void logLine(const QString &line);
    // Before the project model is chosen: review playback and pending reviews end, counters restart.
    void projectModelSelectionStarting();
    // A new model is in force (its scores table and result line start afresh).
    void modelLoaded();
    void modelCleared(const QString &resultText);
    void summaryChanged(const QString &summary);
    // The held model or its report changed: band status, guided-test controls and model report refresh.
    void modelChanged();
    // The open project's model was chosen; `source` says where the model in force came from.
    void projectModelSelected(ProjectModelSource source);

private:
    void setSummary(const QString &summary);

    const PackageBytes m_builtin;
    snx::Recognizer m_recognizer;
    LoadedModel m_model;
    QString m_summary;
};
