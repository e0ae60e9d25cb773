// snxdata split, roles and fingerprint: the grouped split of the Dataset tab, the session roles and the
// dataset fingerprint.
#include "SnxdataCommand.h"

#include "dataset/DatasetFingerprint.h"
#include "dataset/DatasetIndex.h"
#include "dataset/SessionRoleFlows.h"
#include "dataset/Sidecar.h"
#include "dataset/SplitPreparation.h"
#include "training/DatasetModelStatus.h"

#include <QJsonArray>

namespace {

int intOption(const QCommandLineParser &parser, const QCommandLineOption &option, int min, int max)
{
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < min || value > max)
        throw UsageError{QStringLiteral("--%1 takes a whole number from %2 to %3")
                             .arg(option.names().front()).arg(min).arg(max)};
    return value;
}

// The loaded roles with the split status.
QJsonObject rolesLine(const SplitStatus &status)
{
    // Copies the loaded session-to-role map entry by entry into a JSON object keyed by session.
    QJsonObject roles;
    for (auto it = status.loadedRoles.begin(); it != status.loadedRoles.end(); ++it)
        roles.insert(it.key(), it.value());
    return {{QStringLiteral("roles"), roles},
            {QStringLiteral("roles_valid"), status.rolesValid},
            {QStringLiteral("status"), status.text}};
}

// Builds the first line runSplit prints: the preview text, the targets, the group count, the seed,
// and per-class sample counts for each of the three roles.
QJsonObject previewJson(const SplitRequest &request, const SplitPreview &preview)
{
    QJsonArray classes;
    // One entry per vocabulary class, in vocabulary order; c is the class's position and indexes
    // the preview's per-role counts.
    for (int c = 0; c < request.vocabulary.size(); ++c) {
        QJsonObject entry{{QStringLiteral("id"), request.vocabulary[c].id},
                          {QStringLiteral("name"), request.vocabulary[c].name}};
        // k runs over the three roles, keyed by splitRoleNames(). value(c) gives a default value
        // where a role holds no count for class c.
        for (int k = 0; k < 3; ++k)
            entry.insert(splitRoleNames().at(k), preview.search.counts[k].value(c));
        classes.append(entry);
    }
    // The test share comes from targets.testPct() rather than an option. The seed goes out as a
    // double because a uint32 does not always fit an int, while a double holds every uint32
    // exactly.
    return {{QStringLiteral("title"), kPreviewSplitTitle},
            {QStringLiteral("question"), preview.question},
            {QStringLiteral("preview"), QJsonArray::fromStringList(preview.lines)},
            {QStringLiteral("target"), QJsonObject{{QStringLiteral("train"), request.targets.trainPct},
                                                   {QStringLiteral("validation"), request.targets.validationPct},
                                                   {QStringLiteral("test"), request.targets.testPct()}}},
            {QStringLiteral("groups"), preview.search.groupCount},
            {QStringLiteral("seed"), double(request.seed)},
            {QStringLiteral("classes"), classes}};
}

// Wraps the plan's assignments in one "assignments" object, keeping the plan's own keys and role
// values.
QJsonObject assignmentsJson(const PlanAssignments &assignments)
{
    QJsonObject object;
    for (auto it = assignments.begin(); it != assignments.end(); ++it)
        object.insert(it.key(), it.value());
    return {{QStringLiteral("assignments"), object}};
}

// Rescans without verification and writes the plan as the tab's Yes does; returns the status after it.
QJsonObject savePreview(IndexedDataset &dataset, const SplitPreview &preview)
{
    // Refreshes the index without verification so that the fingerprint is taken from the files as
    // they are when saving. This is why the dataset is passed by non-const reference.
    DatasetIndex &index = dataset.index;
    index.refresh(dataset.datasetDir, dataset.vocabulary, false);
    // The session roles are re-read here so that the fingerprint covers the roles currently on
    // disk.
    const SplitStatus rescanned = updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), false);
    const QString fingerprint = datasetFingerprint(dataset.vocabulary, rescanned.loadedRoles, index.records());
    // The plan is stamped with the fingerprint and a UTC timestamp. A failed write becomes a
    // Refusal carrying the write's warning, so nothing after it runs.
    const DatasetFileWrite written = saveSplit(preview, fingerprint, dataset.datasetDir, utcTimestamp());
    if (!written.ok)
        throw Refusal{written.warning};
    // Status is read again after the write so that its text and the information describe the plan
    // just saved.
    const SplitStatus saved = updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), false);
    return {{QStringLiteral("saved"), splitPlanPath(dataset.datasetDir)},
            {QStringLiteral("log"), written.log},
            {QStringLiteral("status"), saved.text},
            {QStringLiteral("information"), splitSavedInformation(saved.text)}};
}

// SESSION=ROLE of --set.
QPair<QString, QString> sessionAndRole(const QString &text)
{
    // The last '=' splits the text, so a session name may itself hold '='. For example,
    // "a=b=train" gives session "a=b" and role "train". equals <= 0 rejects both a missing '='
    // (-1) and an empty session (0), and an unknown role is rejected as well.
    const int equals = text.lastIndexOf(QLatin1Char('='));
    const QString session = text.left(equals);
    const QString role = text.mid(equals + 1);
    if (equals <= 0 || splitRoleIndex(role) < 0)
        throw UsageError{QStringLiteral("--set takes SESSION=ROLE with ROLE train, validation or test: ") + text};
    return {session, role};
}

// Session -> chosen role (kClearRoleChoice for --clear); each session named once.
QMap<QString, QString> roleChanges(const QStringList &sets, const QStringList &clears)
{
    // All --set entries are added before the --clear entries, and any session named twice is a
    // usage error. For example, --set s1=test --clear s1 throws. An empty session name is also
    // rejected. The QMap keeps changes sorted by session, which is the order runRoles applies them
    // in.
    QMap<QString, QString> changes;
    const auto add = [&changes](const QString &session, const QString &choice) {
        if (session.isEmpty() || changes.contains(session))
            throw UsageError{QStringLiteral("each session may be named once: ") + session};
        changes.insert(session, choice);
    };
    for (const QString &set : sets) {
        const QPair<QString, QString> change = sessionAndRole(set);
        add(change.first, change.second);
    }
    for (const QString &session : clears)
        add(session, kClearRoleChoice);
    return changes;
}

} // namespace

// Parses the targets and seed, fully verifies the dataset, and previews the split. It refuses when
// the preview cannot be saved, and otherwise prints the preview and the assignments, followed by
// the save line with --save.
int runSplit(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Verifies the dataset and previews a grouped split: a JSON object with the preview, then one with the "
        "role of every sample id. With --save the plan is written to dataset/split_plan.json."));
    addProjectArgument(parser);
    // The defaults are 70 % train and 15 % validation; the test share is whatever the targets
    // derive from these two.
    const QCommandLineOption train(QStringLiteral("train"), QStringLiteral("Train % (1-98)."), QStringLiteral("PCT"),
                                   QStringLiteral("70"));
    const QCommandLineOption validation(QStringLiteral("validation"), QStringLiteral("Validation % (1-98)."),
                                        QStringLiteral("PCT"), QStringLiteral("15"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Search seed (0-2147483647)."),
                                  QStringLiteral("SEED"), QStringLiteral("12345"));
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("Save the plan, as answering Yes to the preview does."));
    parser.addOptions({train, validation, seed, save});
    // Exactly one positional argument, the project. A false return means --help was printed.
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const SplitTargets targets{intOption(parser, train, 1, 98), intOption(parser, validation, 1, 98)};
    // The range 0..2147483647 keeps the int non-negative, so the conversion to uint32 never wraps.
    const auto seedValue = std::uint32_t(intOption(parser, seed, 0, 2147483647));
    // A split needs the full verification scan; the preview is told whether it completed.
    IndexedDataset dataset(parser.positionalArguments().front(), true);
    const SplitRequest request{targets, seedValue, dataset.vocabulary};
    const DatasetIndex &index = dataset.index;
    const SplitStatus status =
        updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), index.fullVerificationDone());
    const SplitPreview preview = previewSplit(request, index.records(), index.fullVerificationDone(), status,
                                              splitPlanExists(dataset.datasetDir));
    // The refusal message is the preview's warning followed by each invalid record, one per line.
    if (!preview.canSave())
        throw Refusal{(QStringList(preview.warning) + preview.invalidRecords).join(QLatin1Char('\n'))};
    // The two lines are printed in a fixed order, preview then assignments. Only with --save is a
    // third line added, after savePreview rescans and writes the plan.
    printJsonLine(previewJson(request, preview));
    printJsonLine(assignmentsJson(preview.plan.assignments));
    if (parser.isSet(save))
        printJsonLine(savePreview(dataset, preview));
    return kExitOk;
}

// Without --set or --clear, prints the current roles. Otherwise it checks every requested change,
// writes all of them in one file write, and prints the resulting roles with the write log.
int runRoles(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows the reserved session roles, or reserves (--set) and clears (--clear) them after a full "
        "verification. Live feedback sessions stay in train."));
    addProjectArgument(parser);
    const QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Reserve SESSION for ROLE (train, "
                                                                       "validation or test); repeatable."),
                                 QStringLiteral("SESSION=ROLE"));
    const QCommandLineOption clear(QStringLiteral("clear"), QStringLiteral("Clear the role of SESSION; repeatable."),
                                   QStringLiteral("SESSION"));
    parser.addOptions({set, clear});
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const QMap<QString, QString> changes = roleChanges(parser.values(set), parser.values(clear));
    // Full verification is run only when roles are going to change. Listing the roles needs only
    // the quicker scan.
    const IndexedDataset dataset(parser.positionalArguments().front(), !changes.isEmpty());
    const DatasetIndex &index = dataset.index;
    const SplitStatus status =
        updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), index.fullVerificationDone());
    if (changes.isEmpty()) {
        printJsonLine(rolesLine(status));
        return kExitOk;
    }
    // A non-empty precondition message refuses the change. The message is built from whether full
    // verification ran and whether the loaded roles are valid.
    const QString precondition = sessionRolePrecondition(index.fullVerificationDone(), status.rolesValid);
    if (!precondition.isEmpty())
        throw Refusal{precondition};
    // Changes are applied to a copy of the loaded roles. Any refusal inside the loop throws before
    // writeSessionRoles, so either every change is written or none is.
    SessionRoleMap roles = status.loadedRoles;
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        // The session name is resolved to the matching sessions in the index. Either a warning or
        // an information message means the name cannot be used and stops the whole command.
        const RoleSessionSelection selection = selectRoleSessions(index.records(), it.key());
        if (!selection.warning.isEmpty() || !selection.information.isEmpty())
            throw Refusal{selection.warning + selection.information};
        // The live-feedback check can refuse a role for the selected sessions, matching the tab's
        // rule that live feedback sessions stay in train.
        const QString liveFeedback = liveFeedbackWarning(index.records(), selection.sessions, it.value());
        if (!liveFeedback.isEmpty())
            throw Refusal{liveFeedback};
        roles = withSessionRole(roles, selection.sessions, it.value());
    }
    const DatasetFileWrite written = writeSessionRoles(roles, dataset.datasetDir);
    if (!written.ok)
        throw Refusal{written.warning};
    // The status is re-read after the write so that the printed roles and validity are those now
    // on disk.
    QJsonObject line = rolesLine(
        updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), index.fullVerificationDone()));
    line.insert(QStringLiteral("log"), written.log);
    printJsonLine(line);
    return kExitOk;
}

// Uses a quick scan without verification. It prints one line with the dataset fingerprint, the
// training fingerprint, the record count and the split status.
int runFingerprint(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the dataset fingerprint (vocabulary, session roles, every sidecar and WAV size and time), "
        "the training fingerprint (the dataset_sha256_v1 a model trained now would carry; null when the "
        "sidecars or roles cannot be verified) and the split status."));
    addProjectArgument(parser);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const IndexedDataset dataset(parser.positionalArguments().front(), false);
    const DatasetIndex &index = dataset.index;
    const SplitStatus status = updateSplitStatus(dataset.datasetDir, dataset.vocabulary, index.records(), false);
    // An empty training fingerprint becomes JSON null in the printed line.
    const QString training = currentTrainingFingerprint(dataset.datasetDir);
    printJsonLine({{QStringLiteral("fingerprint"),
                    datasetFingerprint(dataset.vocabulary, status.loadedRoles, index.records())},
                   {QStringLiteral("training_fingerprint"), training.isEmpty() ? QJsonValue() : QJsonValue(training)},
                   {QStringLiteral("records"), index.records().size()},
                   {QStringLiteral("roles_valid"), status.rolesValid},
                   {QStringLiteral("status"), status.text}});
    return kExitOk;
}
