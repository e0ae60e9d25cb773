/*
 * Finds the remembered guided correction again and marks it excluded, leaving its WAV in place.
 * readUndoableCorrection rebuilds a SampleRecord holding the sidecar bytes it read, and
 * excludeCorrection passes that record to rewriteSidecar, so the read must come first.
 */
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
    // The sidecar's own folder must equal the guided folder after cleanPath, so a sidecar in a
    // subfolder is refused; an empty datasetDir is refused before any path is built.
    if (datasetDir.isEmpty() || isSymbolicLink(sidecarPath)
        || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(QFileInfo(guidedDirectory(datasetDir)).absoluteFilePath()))
        return std::nullopt;
    SampleRecord record;
    record.jsonPath = file.absoluteFilePath();
    const BoundedRead read = readFileBounded(record.jsonPath, kMaxSidecarBytes);
    if (!read.ok() || !parseSidecar(read.bytes, &record.sidecar))
        return std::nullopt;
    record.sidecarBytes = read.bytes;
    const Sidecar &sidecar = record.sidecar;
    // A guided correction still in the dataset: guided_prompt and excluded are written, true and false.
    if (sidecar.source != SampleSource::LiveFeedback || !sidecar.feedback
        || !sidecar.feedback->guidedPrompt.value_or(false) || sidecar.excluded.value_or(true))
        return std::nullopt;
    return record;
}

bool excludeCorrection(const SampleRecord &correction, QString *error)
{
    Sidecar sidecar = correction.sidecar;
    sidecar.excluded = true;
    return rewriteSidecar(correction, sidecar, error);
}
