/*
 * Builds the two sidecar edits of one record: each copies the parsed sidecar, changes one field,
 * and passes the copy to a shared helper that rewrites the file.
 */
#include "dataset/SampleEdits.h"

#include "dataset/DatasetFiles.h"
#include "dataset/Sidecar.h"

namespace {

// The log is filled only when the rewrite reports a change, so a refused or failed rewrite leaves
// only its warning.
SampleEdit rewrite(const SampleRecord &record, const Sidecar &sidecar, const QString &logPrefix)
{
    SampleEdit edit;
    edit.changed = rewriteSidecar(record, sidecar, &edit.warning);
    if (edit.changed)
        edit.log = logPrefix + record.stem;
    return edit;
}

} // namespace

SampleEdit relabelSample(const SampleRecord &record, const ClassRecord &entry)
{
    // An empty id, or the class the record already has, returns a default edit with changed false,
    // so nothing is written or logged.
    if (!record.valid || entry.id.isEmpty() || entry.id == sidecarText(record.sidecar.classId))
        return {};
    Sidecar sidecar = record.sidecar;
    sidecar.setClass(entry);
    sidecar.labelModifiedUtc = utcTimestamp();
    return rewrite(record, sidecar, QStringLiteral("Dataset relabel: "));
}

SampleEdit toggleSampleExclusion(const SampleRecord &record)
{
    if (!record.valid)
        return {};
    Sidecar sidecar = record.sidecar;
    sidecar.excluded = !record.sidecar.isExcluded();
    return rewrite(record, sidecar, QStringLiteral("Dataset exclusion changed: "));
}
