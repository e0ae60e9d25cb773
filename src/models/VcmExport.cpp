/*
 * Decides whether and where the held model may be exported as VCM, and produces its bytes; writing
 * the file is left to the caller.
 */
#include "models/VcmExport.h"

#include "models/PackageConversion.h"

#include <QDir>
#include <QFileInfo>

QString vcmExportRefusal(const LoadedModel &model, const VcmExportProject &project)
{
    if (!model.isLoaded())
        return QStringLiteral("Train or load a model first.");
    // Without a project file there is nothing to compare, so any loaded model may be exported.
    if (project.filePath.isEmpty())
        return QString();
    const QJsonArray modelRecords = model.metadata.value(QStringLiteral("class_records")).toArray();
    // The comparison is on JSON arrays, so class order and every serialized field must match, and
    // any unsaved edit refuses.
    if (project.modified || classRecordsToJson(project.savedClasses) != modelRecords)
        return QStringLiteral("Save the project and train a model compatible with its current vocabulary first.");
    return QString();
}

QString vcmBandQuestion(const LoadedModel &model, const VcmExportProject &project)
{
    if (project.filePath.isEmpty() || modelBandText(model) == project.nextTrainBand)
        return QString();
    return QStringLiteral("Loaded model uses a different band from the project. Export its original filter anyway?");
}

QString suggestedVcmPath(const QString &projectFilePath, const QString &reportsDir)
{
    // completeBaseName strips only the last suffix, so "robot.snx.json" gives "robot.snx" and then
    // "robot"; an empty path falls back to "VoiceCommandModel".
    QString base = QFileInfo(projectFilePath).completeBaseName();
    if (base.endsWith(QLatin1String(".snx")))
        base.chop(4);
    if (base.isEmpty())
        base = QStringLiteral("VoiceCommandModel");
    const QString name = base + QStringLiteral(".vcm");
    return reportsDir.isEmpty() ? name : QDir(reportsDir).filePath(name);
}

QString vcmTargetPath(const QString &chosen)
{
    // "Model.VCM" is kept as chosen; "model" becomes "model.vcm".
    if (chosen.endsWith(QLatin1String(".vcm"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".vcm");
}

QByteArray exportedVcm(const LoadedModel &model)
{
    // The package is converted again on each call, and conversion exceptions reach the caller.
    return QByteArray::fromStdString(convertPackage(model.clipModel, model.metadataBytes).vcm);
}
