/*
 * Exports the dataset index as manifest.json. Each record's sidecar JSON is extended with its
 * planned split, reserved role, flags, relative paths and integrity. buildManifest wraps them with
 * the project name, classes and verification state. inspectManifestTarget lets the caller refuse a
 * link or confirm a replacement first. writeManifest repeats the link check and writes atomically.
 */
#include "dataset/Manifest.h"

#include "common/AtomicFile.h"
#include "common/Json.h"
#include "dataset/DatasetLayout.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

namespace {

// Starts from the sidecar's own JSON, so the keys inserted below replace sidecar fields of the
// same name, including "split".
QJsonObject manifestSample(const SampleRecord &record, const SplitView &view)
{
    QJsonObject sample = record.sidecar.toJson();
    const QString relative = kGuidedFolder + QLatin1Char('/');
    sample.insert(QStringLiteral("split"), planAssignment(record, view));
    sample.insert(QStringLiteral("reserved_session_role"), reservedSessionRole(record, view));
    sample.insert(QStringLiteral("quality_flags"), record.qualityFlags);
    sample.insert(QStringLiteral("index_stem"), record.stem);
    sample.insert(QStringLiteral("relative_wav"), relative + wavFileName(record.stem));
    sample.insert(QStringLiteral("relative_json"), relative + sidecarFileName(record.stem));
    sample.insert(QStringLiteral("index_integrity"), integrityText(record.integrity));
    sample.insert(QStringLiteral("index_issue"), record.issue);
    return sample;
}

} // namespace

ManifestTarget inspectManifestTarget(const QString &datasetDir)
{
    const QString path = manifestPath(datasetDir);
    // The link test comes first because QFileInfo::exists follows links and reports a dangling one
    // as absent.
    if (isSymbolicLink(path))
        return ManifestTarget::SymbolicLink;
    return QFileInfo::exists(path) ? ManifestTarget::Exists : ManifestTarget::Absent;
}

QJsonObject buildManifest(const QJsonObject &project, const DatasetIndex &index, const SplitView &view,
                          const QString &createdUtc)
{
    QJsonArray samples;
    for (const SampleRecord &record : index.records())
        samples.append(manifestSample(record, view));
    // The project name and classes come straight from the project JSON; a missing key gives an
    // empty string or an empty array.
    return {{QStringLiteral("schema"), 1},
            {QStringLiteral("project"), project.value(QLatin1String("name")).toString()},
            {QStringLiteral("created_utc"), createdUtc},
            {QStringLiteral("full_verification"), index.fullVerificationDone()},
            {QStringLiteral("split_plan_valid"), !view.planAssignments.isEmpty()},
            {QStringLiteral("classes"), project.value(QLatin1String("classes")).toArray()},
            {QStringLiteral("samples"), samples}};
}

ManifestWrite writeManifest(const QString &datasetDir, const QJsonObject &manifest)
{
    ManifestWrite result;
    const QString path = manifestPath(datasetDir);
    // Checked again at write time because the target may have changed since the caller's
    // inspection.
    if (inspectManifestTarget(datasetDir) == ManifestTarget::SymbolicLink) {
        result.warning = kManifestLinkRefusal;
        return result;
    }
    // On failure writeFileAtomically has filled the warning, and ok stays false.
    if (!writeFileAtomically(path, indentedJson(manifest), &result.warning))
        return result;
    result.ok = true;
    result.information = QStringLiteral("Manifest saved:\n") + QDir::toNativeSeparators(path);
    result.log = QStringLiteral("Dataset manifest exported: ") + path;
    return result;
}
