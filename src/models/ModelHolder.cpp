/*
 * Owns the window's recognizer and the model it runs, and uses signals to tell views when the
 * model, its summary or its report changes. Every load goes through loadModel, which calls
 * installModel and replaces the held state only after it returns. A throw therefore leaves the
 * previous model and summary in place. loadModelFolder adds the package folder and, when the
 * report is trusted enough, the training report. selectProjectModel tries trained runs newest
 * first, then the built-in model, and otherwise clears the model.
 */
#include "models/ModelHolder.h"

#include "common/Json.h"
#include "models/BuiltinModel.h"
#include "models/ModelFiles.h"
#include "models/ModelLoading.h"
#include "models/PackageReport.h"

#include <QDir>

#include <exception>


ModelHolder::ModelHolder(PackageBytes builtin, QObject *parent)
    : QObject(parent), m_builtin(std::move(builtin)), m_summary(QStringLiteral("No model"))
{
}

bool ModelHolder::loadModel(const QByteArray &clipModel, const QByteArray &metadata, const QString &sourceLabel)
{
    try {
        // installModel throws before any assignment, so on failure m_model still holds the
        // previous model.
        m_model = installModel(m_recognizer, clipModel, metadata, sourceLabel);
    } catch (const std::exception &error) {
        emit loadFailed(QString::fromStdString(error.what()));
        return false;
    }
    // Set on every direct load; loadModelFolder later replaces it with the note about its own
    // report.
    m_model.reportNote = QStringLiteral("Training history not supplied with this model.");
    emit modelLoaded();
    setSummary(modelSummary(m_model));
    emit modelChanged();
    return true;
}

bool ModelHolder::loadModelFolder(const QString &folder, bool requireComplete)
{
    using modelfiles::inFolder;
    const modelfiles::FileRead metadataFile = modelfiles::readWithProblem(inFolder(folder, modelfiles::metadata));
    QJsonObject metadata;
    // A missing or malformed model.json leaves metadata empty, so the report can be neither
    // verified nor consistent, and loadModel refuses the same bytes.
    parseJsonObject(metadataFile.bytes, &metadata);
    const PackageReport report =
        checkPackageReport(metadata, modelfiles::read(inFolder(folder, modelfiles::report)));
    // The completeness check runs before the clip model is read, so an incomplete package is
    // refused with no load and no signal.
    if (requireComplete && !isCompletePackage(folder, report))
        return false;
    const modelfiles::FileRead clipFile = modelfiles::readWithProblem(inFolder(folder, modelfiles::clipModel));
    if (!loadModel(clipFile.bytes, metadataFile.bytes, folder)) {
        // The refusal text is the same for every cause; the log says which file could not be read.
        for (const QString &problem : {metadataFile.problem, clipFile.problem})
            if (!problem.isEmpty())
                emit logLine(QStringLiteral("Model not loaded: ") + problem);
        return false;
    }
    m_model.packageFolder = folder;
    // The summary is rebuilt here because modelSummary reads the training report for its second
    // line.
    if (keepsPackageReport(m_model.metadata, report)) {
        m_model.trainingReport = report.report;
        setSummary(modelSummary(m_model));
    }
    // Set even when the report is dropped, so the model report can say why no training history is
    // shown.
    m_model.reportNote = packageReportNote(m_model.metadata, report);
    emit modelChanged();
    return true;
}

bool ModelHolder::loadBuiltinModel(const QString &sourceLabel)
{
    return loadModel(m_builtin.clipModel, m_builtin.metadata, sourceLabel);
}

QVector<ClassRecord> ModelHolder::builtinClassRecords() const
{
    QJsonObject metadata;
    parseJsonObject(m_builtin.metadata, &metadata);
    return classRecordsFromJson(metadata.value(QStringLiteral("class_records")).toArray());
}

void ModelHolder::selectProjectModel(const ProjectModelQuery &project)
{
    emit projectModelSelectionStarting();
    if (project.projectFilePath.isEmpty()) {
        clear(QStringLiteral("No project model. Train first."), QStringLiteral("Training required"));
        emit projectModelSelected(ProjectModelSource::NoProjectFile);
        return;
    }
    // Converting native separators first lets the relative-path test and the folder search work on
    // forward-slash paths.
    const QString checkpoints = QDir::fromNativeSeparators(project.checkpointsPath);
    if (QDir::isRelativePath(checkpoints)) {
        clear(QStringLiteral("Invalid checkpoints path. Save project and train."));
        emit projectModelSelected(ProjectModelSource::InvalidCheckpoints);
        return;
    }
    // Folders come newest run first, and the first one that loads wins; a run that fails to load
    // is passed over for the next older one.
    for (const QString &folder : compatibleRunModelFolders(checkpoints, classRecordsToJson(project.classes))) {
        if (loadModelFolder(folder, false)) {
            emit projectModelSelected(ProjectModelSource::TrainedRun);
            return;
        }
    }
    // The built-in model is offered only when its class records equal the project's.
    if (builtinClassRecords() == project.classes
        && loadBuiltinModel(QString::fromLatin1(builtinmodel::projectLabel))) {
        emit projectModelSelected(ProjectModelSource::BuiltinModel);
        return;
    }
    clear(QStringLiteral("No compatible project model. Train first."), QStringLiteral("Training required"));
    emit projectModelSelected(ProjectModelSource::NoCompatibleModel);
}

void ModelHolder::clear(const QString &summary, const QString &resultText)
{
    m_model = LoadedModel();
    emit modelCleared(resultText);
    setSummary(summary);
    emit modelChanged();
}

void ModelHolder::setSummary(const QString &summary)
{
    m_summary = summary;
    emit summaryChanged(summary);
}
