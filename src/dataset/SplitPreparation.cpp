/*
 * Builds the preview of a grouped split and saves it once confirmed. previewSplit refuses in a
 * fixed order: targets, then full verification, invalid records, and the role file. It turns
 * records into search items with collectSplitInputs and reserved roles with reservedRoleIndices,
 * runs planGroupedSplit, and formats the table with splitPreviewLines. On success it fills a plan
 * carrying the fingerprint taken before the question. saveSplit compares that fingerprint with the
 * rescanned one, so a dataset changed while the user decided is refused.
 */
#include "dataset/SplitPreparation.h"

#include "dataset/DatasetFingerprint.h"
#include "dataset/Sidecar.h"

SplitInputs collectSplitInputs(const QVector<SampleRecord> &records, const QVector<ClassRecord> &vocabulary)
{
    // With duplicate ids, the last index wins because insert replaces the value.
    QHash<QString, int> classIndex;
    for (int i = 0; i < vocabulary.size(); ++i)
        classIndex.insert(vocabulary[i].id, i);
    SplitInputs inputs;
    for (const SampleRecord &record : records) {
        // Excluded records are skipped even when invalid; only invalid non-excluded ones block the
        // split.
        if (record.sidecar.isExcluded())
            continue;
        if (recordState(record) == RecordState::Invalid) {
            inputs.invalidRecords << record.stem + QStringLiteral(": ") + record.issue;
            continue;
        }
        // An id missing from the vocabulary gives -1, which planGroupedSplit rejects. Items and
        // stems grow together, so index i of both is the same record.
        inputs.items.append({sidecarText(record.sidecar.sessionId), sidecarText(record.sidecar.pcmSha256),
                             classIndex.value(sidecarText(record.sidecar.classId), -1)});
        inputs.stems.append(record.stem);
    }
    return inputs;
}

QHash<QString, int> reservedRoleIndices(const SessionRoleMap &roles)
{
    QHash<QString, int> indices;
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        // A role name with no index counts as test (2).
        const int index = splitRoleIndex(it.value());
        indices.insert(it.key(), index < 0 ? 2 : index);
    }
    return indices;
}

QStringList splitPreviewLines(const SplitRequest &request, const GroupedSplit &split)
{
    QStringList lines{QStringLiteral("Target: %1 / %2 / %3 % | Independent groups: %4 | Seed: %5")
                          .arg(request.targets.trainPct)
                          .arg(request.targets.validationPct)
                          .arg(request.targets.testPct())
                          .arg(split.groupCount)
                          .arg(request.seed)};
    // Without counts the search stopped before its trials, and only the target line is shown.
    if (!split.hasCounts())
        return lines;
    lines << QStringLiteral("Class | Train / Validation / Test");
    std::array<int, 3> totals{};
    for (int c = 0; c < request.vocabulary.size(); ++c) {
        lines << QStringLiteral("%1: %2 / %3 / %4")
                     .arg(request.vocabulary[c].name)
                     .arg(split.counts[0].value(c))
                     .arg(split.counts[1].value(c))
                     .arg(split.counts[2].value(c));
        for (int k = 0; k < 3; ++k)
            totals[k] += split.counts[k].value(c);
    }
    lines << QStringLiteral("Total: %1 / %2 / %3").arg(totals[0]).arg(totals[1]).arg(totals[2]);
    return lines;
}

namespace {

SplitPreview refused(const QString &title, const QString &warning)
{
    SplitPreview preview;
    preview.warningTitle = title;
    preview.warning = warning;
    return preview;
}

} // namespace

SplitPreview previewSplit(const SplitRequest &request, const QVector<SampleRecord> &records,
                          bool fullVerificationDone, const SplitStatus &status, bool planExists)
{
    if (request.targets.trainPct + request.targets.validationPct >= 100)
        return refused(kSplitTitle, QStringLiteral("Train + validation must be less than 100%. The remainder is test."));
    if (!fullVerificationDone)
        return refused(kSplitTitle, QStringLiteral("Full WAV verification required; cancelled or unavailable."));
    const SplitInputs inputs = collectSplitInputs(records, request.vocabulary);
    if (!inputs.invalidRecords.isEmpty()) {
        SplitPreview preview = refused(kSplitTitle, QStringLiteral("%1 invalid non-excluded records. Repair or "
                                                                   "explicitly remove/exclude them before splitting.")
                                                        .arg(inputs.invalidRecords.size()));
        preview.invalidRecords = inputs.invalidRecords;
        return preview;
    }
    if (!status.rolesValid)
        return refused(kSplitTitle, QStringLiteral("Invalid session role file."));

    // The vocabulary size is the class count, matching the indices from collectSplitInputs.
    const GroupedSplit split = planGroupedSplit(inputs.items, request.vocabulary.size(), request.targets,
                                                request.seed, reservedRoleIndices(status.loadedRoles));
    const QStringList lines = splitPreviewLines(request, split);
    if (!split.ok()) {
        // The refusal still carries the lines and search result, so the caller can show the
        // counts.
        SplitPreview preview = refused(
            kSplitUnavailableTitle,
            lines.join('\n') + QStringLiteral("\n\n") + split.error
                + QStringLiteral("\n\nRecord the vocabulary in separate sessions (Recording > Dataset stage: TRAIN, "
                                 "VALIDATION, TEST). No plan was changed."));
        preview.lines = lines;
        preview.search = split;
        return preview;
    }
    SplitPreview preview;
    preview.lines = lines;
    preview.search = split;
    // The fingerprint covers all records, excluded ones too, as they were at preview time.
    preview.plan.fingerprint = datasetFingerprint(request.vocabulary, status.loadedRoles, records);
    preview.plan.seed = request.seed;
    preview.plan.targets = request.targets;
    for (int i = 0; i < inputs.stems.size(); ++i)
        preview.plan.assignments.insert(inputs.stems[i], splitRoleNames().at(split.itemRoles[i]));
    preview.question = lines.join('\n')
                       + QStringLiteral("\n\nSessions and identical PCM stay together. Actual ratios may differ "
                                        "from target. Save this split?");
    if (planExists)
        preview.question += QStringLiteral("\nWARNING: replaces the existing plan. Do not change a held-out test "
                                           "after evaluating a model on it.");
    return preview;
}

DatasetFileWrite saveSplit(const SplitPreview &preview, const QString &currentFingerprint,
                         const QString &datasetDir, const QString &createdUtc)
{
    if (currentFingerprint != preview.plan.fingerprint) {
        DatasetFileWrite changed;
        changed.warning = QStringLiteral("Dataset changed during preview. Prepare the split again.");
        return changed;
    }
    SplitPlan plan = preview.plan;
    // The creation time is set only when saving, not at preview.
    plan.createdUtc = createdUtc;
    return writeSplitPlan(datasetDir, plan);
}

QString splitSavedInformation(const QString &statusText)
{
    return statusText + QStringLiteral("\nWAVs and sidecars unchanged. Export manifest to produce a current snapshot.");
}
