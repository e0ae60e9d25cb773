#include "live/CorrectionUndo.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/DatasetFiles.h"
#include "dataset/DatasetLayout.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFileInfo>

std::optional<SampleRecord> readUndoableCorrection(const QString &sidecarPath, const QString &datasetDir)
{
    const QFileInfo file(sidecarPath);
    if (datasetDir.isEmpty() || isSymbolicLink(sidecarPath)
        || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(QFileInfo(guidedDirectory(datasetDir)).absoluteFilePath()))
        return std::nullopt;
    SampleRecord record;
    record.jsonPath = file.absoluteFilePath();
    const BoundedRead read = readFileBounded(record.jsonPath, kMaxSidecarBytes);
    if (!read.ok() || !parseJsonObject(read.bytes, &record.sidecar))
        return std::nullopt;
    record.sidecarBytes = read.bytes;
    const QJsonObject &sidecar = record.sidecar;
    const QJsonValue guidedPrompt = sidecar.value(QStringLiteral("feedback")).toObject().value(QStringLiteral("guided_prompt"));
    const QJsonValue excluded = sidecar.value(QStringLiteral("excluded"));
    if (sidecar.value(QStringLiteral("source")).toString() != QLatin1String("live_feedback")
        || !guidedPrompt.isBool() || !guidedPrompt.toBool() || !excluded.isBool() || excluded.toBool())
        return std::nullopt;
    return record;
}

bool excludeCorrection(const SampleRecord &correction, QString *error)
{
    QJsonObject sidecar = correction.sidecar;
    sidecar.insert(QStringLiteral("excluded"), true);
    return rewriteSidecar(correction, sidecar, error);
}
