// snxdata scan, quality and train-check: the dataset index as the Dataset tab shows it, the quality report,
// and the dataset checks TRAIN makes before it starts.
#include "SnxdataCommand.h"

#include "dataset/DatasetIndex.h"
#include "dataset/DatasetTable.h"
#include "dataset/QualityReport.h"
#include "dataset/SessionRoles.h"
#include "dataset/Sidecar.h"
#include "training/TrainingStartCheck.h"

#include <QJsonArray>

namespace {

// The split comes from effectiveSplit against the shared view; split_reserved_only reports
// split.fromSessionRole.
QJsonObject recordLine(const SampleRecord &record, const SplitView &view)
{
    const EffectiveSplit split = effectiveSplit(record, view);
    return {{QStringLiteral("stem"), record.stem},
            {QStringLiteral("class_id"), sidecarText(record.sidecar.classId)},
            {QStringLiteral("session_id"), sidecarText(record.sidecar.sessionId)},
            {QStringLiteral("state"), recordStateText(recordState(record))},
            {QStringLiteral("integrity"), integrityText(record.integrity)},
            {QStringLiteral("issue"), record.issue},
            {QStringLiteral("quality_flags"), record.qualityFlags},
            {QStringLiteral("duplicate"), record.duplicatePcm},
            {QStringLiteral("split"), split.role},
            {QStringLiteral("split_reserved_only"), split.fromSessionRole}};
}

// Every vocabulary class is listed, including classes with no samples; value() gives the
// container's default for a class id missing from activeByClass.
QJsonObject summaryLine(const DatasetIndex &index, const QVector<ClassRecord> &vocabulary)
{
    const DatasetCounts counts = datasetCounts(index.records());
    QJsonArray classes;
    for (const ClassRecord &entry : vocabulary)
        classes.append(QJsonObject{{QStringLiteral("id"), entry.id},
                                   {QStringLiteral("name"), entry.name},
                                   {QStringLiteral("active"), counts.activeByClass.value(entry.id)}});
    return {{QStringLiteral("summary"),
             datasetSummaryText(index.records(), counts.total, index.fullVerificationDone(), vocabulary)},
            {QStringLiteral("total"), counts.total},
            {QStringLiteral("active"), counts.active},
            {QStringLiteral("excluded"), counts.excluded},
            {QStringLiteral("invalid"), counts.invalid},
            {QStringLiteral("full_verification"), index.fullVerificationDone()},
            {QStringLiteral("classes"), classes}};
}

} // namespace

// --verify decides whether the index reads every WAV; without it the fast scan is used.
int runScan(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the dataset index of the project: one JSON object per sample pair, then a summary object."));
    addProjectArgument(parser);
    const QCommandLineOption verify(QStringLiteral("verify"),
                                    QStringLiteral("Full verification: read every WAV, check its PCM hash and "
                                                   "compute the quality flags."));
    parser.addOption(verify);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const IndexedDataset dataset(parser.positionalArguments().front(), parser.isSet(verify));
    // The split view is computed once and then shared by every record line.
    const SplitView view = datasetSplitView(dataset);
    for (const SampleRecord &record : dataset.index.records())
        printJsonLine(recordLine(record, view));
    printJsonLine(summaryLine(dataset.index, dataset.vocabulary));
    return kExitOk;
}

int runQuality(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Verifies every WAV of the project's dataset and prints the quality report as one JSON object."));
    addProjectArgument(parser);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const IndexedDataset dataset(parser.positionalArguments().front(), true);
    // Verification was requested, but the report is refused unless the index says full
    // verification actually completed.
    if (!dataset.index.fullVerificationDone())
        throw Refusal{kQualityNotVerified};
    const QualityReport report = buildQualityReport(dataset.index.records(), dataset.vocabulary);
    printJsonLine({{QStringLiteral("title"), kQualityReportTitle},
                   {QStringLiteral("text"), report.text()},
                   {QStringLiteral("details"), report.detailText()},
                   {QStringLiteral("active"), report.active},
                   {QStringLiteral("excluded"), report.excluded},
                   {QStringLiteral("invalid"), report.invalid},
                   {QStringLiteral("flagged"), report.flagged},
                   {QStringLiteral("extra_identical_pcm"), report.extraIdenticalPcm},
                   {QStringLiteral("sessions"), report.sessions}});
    return kExitOk;
}

int runTrainCheck(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Verifies every WAV of the project's dataset and makes the dataset checks of TRAIN: exit 0 with "
        "{\"trainable\": true}, or exit 2 with the warning TRAIN would show."));
    addProjectArgument(parser);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const IndexedDataset dataset(parser.positionalArguments().front(), true);
    // An empty refusal text means every check TRAIN makes passed.
    const QString refusal =
        invalidRecordRefusal(dataset.index, readSessionRoles(dataset.datasetDir), dataset.vocabulary);
    if (!refusal.isEmpty())
        throw Refusal{refusal};
    printJsonLine({{QStringLiteral("trainable"), true}});
    return kExitOk;
}
