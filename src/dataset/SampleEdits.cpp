#include "dataset/SampleEdits.h"

#include "dataset/DatasetFiles.h"
#include "dataset/Sidecar.h"

namespace {

SampleEdit rewrite(const SampleRecord &record, const QJsonObject &sidecar, const QString &logPrefix)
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
    if (!record.valid || entry.id.isEmpty() || entry.id == sidecarClassId(record.sidecar))
        return {};
    QJsonObject sidecar = record.sidecar;
    setSidecarClass(sidecar, entry);
    sidecar.insert(QStringLiteral("label_modified_utc"), utcTimestamp());
    return rewrite(record, sidecar, QStringLiteral("Dataset relabel: "));
}

SampleEdit toggleSampleExclusion(const SampleRecord &record)
{
    if (!record.valid)
        return {};
    QJsonObject sidecar = record.sidecar;
    sidecar.insert(QStringLiteral("excluded"), !sidecarExcluded(record.sidecar));
    return rewrite(record, sidecar, QStringLiteral("Dataset exclusion changed: "));
}
