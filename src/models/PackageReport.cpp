/*
 * Judges how far a package's report.json can be trusted beside its model.json. From that it
 * derives the load decisions and the note shown in the model report. checkPackageReport computes
 * two independent flags, verified and consistent. The other functions decide only from those
 * flags, the metadata and files in the folder.
 */
#include "models/PackageReport.h"

#include "common/Json.h"
#include "models/ModelFiles.h"

#include <QFileInfo>
#include <QJsonArray>

#include <cmath>

namespace {

const QString kReportSha = QStringLiteral("report_sha256");
const QString kWeightsSha = QStringLiteral("weights_sha256");
const QString kValidation = QStringLiteral("validation_accuracy");

bool carriesReportSha(const QJsonObject &metadata)
{
    return metadata.contains(kReportSha);
}

} // namespace

PackageReport checkPackageReport(const QJsonObject &metadata, const QByteArray &reportBytes)
{
    PackageReport result;
    parseJsonObject(reportBytes, &result.report);
    const QJsonObject &report = result.report;

    const QString reportSha = metadata.value(kReportSha).toString();
    // Verification needs a 64-character report_sha256 equal to the hash of these exact bytes, and
    // a weights_sha256 that is the same in both files.
    result.verified = reportSha.size() == 64 && reportSha == modelfiles::sha256Hex(reportBytes)
        && report.value(kWeightsSha) == metadata.value(kWeightsSha);

    const QJsonValue reportValidation = report.value(kValidation);
    const QJsonValue modelValidation = metadata.value(kValidation);
    // An empty or non-object report is never consistent. The two accuracies may differ by less
    // than 1e-8 and still count as equal.
    result.consistent = !report.isEmpty()
        && report.value(QStringLiteral("classes")) == metadata.value(QStringLiteral("classes"))
        && reportValidation.isDouble() && modelValidation.isDouble()
        && std::fabs(reportValidation.toDouble() - modelValidation.toDouble()) < 1e-8;
    return result;
}

bool isCompletePackage(const QString &folder, const PackageReport &report)
{
    if (!report.verified || !report.consistent)
        return false;
    const QFileInfo checkpoint(modelfiles::inFolder(folder, modelfiles::checkpoint));
    if (!checkpoint.isFile() || checkpoint.size() <= 0)
        return false;
    const int epochs = report.report.value(QStringLiteral("training_config")).toObject()
                           .value(QStringLiteral("epochs")).toInt(0);
    const QJsonValue history = report.report.value(QStringLiteral("history"));
    // For example, training_config.epochs of 30 needs a history array of exactly 30 entries; a
    // missing epochs value reads as 0 and fails.
    if (epochs <= 0 || !history.isArray() || history.toArray().size() != epochs)
        return false;
    return QFileInfo(modelfiles::inFolder(folder, modelfiles::clipModel)).isFile();
}

bool keepsPackageReport(const QJsonObject &metadata, const PackageReport &report)
{
    // An unverified report is still kept when model.json stores no report checksum; a checksum
    // that is stored but does not match drops the report.
    return report.consistent && (report.verified || !carriesReportSha(metadata));
}

QString packageReportNote(const QJsonObject &metadata, const PackageReport &report)
{
    if (!keepsPackageReport(metadata, report))
        return QStringLiteral("Training report unavailable or inconsistent; only verified model data and metadata "
                              "are shown.");
    if (report.verified)
        return QStringLiteral("Report SHA256 verified against model metadata.");
    return QStringLiteral("Legacy report from the same model folder; labels and validation accuracy match, but no "
                          "report checksum was stored.");
}
