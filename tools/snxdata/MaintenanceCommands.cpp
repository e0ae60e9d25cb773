// snxdata manifest, import, trash and repair: the maintenance actions that add files to the dataset or move
// samples out of it, and the removal of what an interrupted writer left behind in the dataset and the
// feature cache.
#include "SnxdataCommand.h"

#include "dataset/DatasetIndex.h"
#include "dataset/DatasetLayout.h"
#include "dataset/DatasetRepair.h"
#include "dataset/Manifest.h"
#include "dataset/SampleTrash.h"
#include "dataset/Sidecar.h"
#include "dataset/WavImport.h"
#include "project/ProjectFile.h"

#include <QJsonArray>

#include <cstdio>

// Indexes without full verification (the fast scan) and writes the manifest from that index and
// the current split view.
int runManifest(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes manifest.json in the project's dataset from a fast scan of the index."));
    addProjectArgument(parser);
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing manifest.json."));
    parser.addOption(force);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const IndexedDataset dataset(parser.positionalArguments().front(), false);
    // A symbolic link at the manifest's place is refused even with --force, an existing manifest
    // needs --force, and an absent one goes ahead.
    switch (inspectManifestTarget(dataset.datasetDir)) {
    case ManifestTarget::SymbolicLink:
        throw Refusal{kManifestLinkRefusal};
    case ManifestTarget::Exists:
        if (!parser.isSet(force))
            throw Refusal{kManifestReplaceQuestion + QStringLiteral(" (pass --force to replace it)")};
        break;
    case ManifestTarget::Absent:
        break;
    }
    // The timestamp is taken once here, so the manifest records the time of this write.
    const QJsonObject manifest = buildManifest(dataset.project, dataset.index, datasetSplitView(dataset), utcTimestamp());
    const ManifestWrite write = writeManifest(dataset.datasetDir, manifest);
    // A failed write becomes a Refusal with the writer's warning; on success its log is printed.
    if (!write.ok)
        throw Refusal{write.warning};
    printJsonLine({{QStringLiteral("manifest"), manifestPath(dataset.datasetDir)},
                   {QStringLiteral("samples"), int(dataset.index.records().size())},
                   {QStringLiteral("log"), write.log}});
    return kExitOk;
}

// Needs the project plus at least one file (minimum 2 positionals, no maximum). It exits with
// failure when any file fails, but not for duplicates alone.
int runImport(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Copies PCM16 WAV files into the project's dataset as samples of one class, all in one new session. "
        "Files whose PCM is already in the dataset are skipped."));
    addProjectArgument(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("WAV files to import."),
                                 QStringLiteral("FILE..."));
    const QCommandLineOption classOption(QStringLiteral("class"), QStringLiteral("Vocabulary class id."),
                                         QStringLiteral("CLASS_ID"));
    parser.addOption(classOption);
    if (!parseCommandLine(parser, args, 2, -1))
        return kExitOk;
    // The parser cannot mark an option as required, so --class is checked by hand after parsing.
    if (!parser.isSet(classOption))
        throw UsageError{QStringLiteral("--class is required")};
    // takeFirst removes the project path, leaving only the WAV paths in files.
    QStringList files = parser.positionalArguments();
    const DatasetProject dataset = openDatasetProject(files.takeFirst());
    const ClassRecord *entry = findVocabularyClass(dataset.vocabulary, parser.value(classOption));
    if (!entry)
        throw UsageError{QStringLiteral("no vocabulary class has the id ") + parser.value(classOption)};
    // An empty string means the guided directory is ready; any other text is the reason to refuse.
    const QString guidedProblem = prepareGuidedDirectory(dataset.datasetDir);
    if (!guidedProblem.isEmpty())
        throw Refusal{guidedProblem};
    // The hashes of the records already indexed are handed to importWavFiles, so a file whose PCM
    // is already in the dataset is counted as a duplicate instead of being imported.
    DatasetIndex index;
    index.refresh(dataset.datasetDir, dataset.vocabulary, false);
    const ImportSummary summary =
        importWavFiles({dataset.datasetDir, files, *entry, knownPcmHashes(index.records()), {}});
    printJsonLine({{QStringLiteral("imported"), summary.imported},
                   {QStringLiteral("duplicates"), summary.duplicates},
                   {QStringLiteral("failed"), summary.failed},
                   {QStringLiteral("session_id"), summary.sessionId},
                   {QStringLiteral("samples"), QJsonArray::fromStringList(summary.importedStems)},
                   {QStringLiteral("errors"), QJsonArray::fromStringList(summary.errorLines)},
                   {QStringLiteral("message"), summary.messageText()}});
    return summary.failed > 0 ? kExitFailure : kExitOk;
}

// Each stem after the project is handled on its own, so one failure does not stop the rest; a
// summary line follows all of them.
int runTrash(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Moves samples into the dataset's trash folder as Move to trash does (sidecar, then WAV, into a new folder "
        "of trash/), one JSON object each, then a summary."));
    addProjectArgument(parser);
    parser.addPositionalArgument(QStringLiteral("SAMPLE"), QStringLiteral("Sample id (the file stem)."),
                                 QStringLiteral("SAMPLE..."));
    if (!parseCommandLine(parser, args, 2, -1))
        return kExitOk;
    const QStringList positional = parser.positionalArguments();
    const IndexedDataset dataset(positional.front(), false);
    int moved = 0;
    for (const QString &stem : positional.mid(1)) {
        const int row = dataset.index.indexOfStem(stem);
        // The "No sample with this id" warning is preset so an unknown stem reports it; a found
        // stem replaces it with moveSampleToTrash's result.
        TrashMove move;
        move.warning = QStringLiteral("No sample with this id");
        if (row >= 0)
            move = moveSampleToTrash(dataset.index.records().at(row), dataset.datasetDir);
        moved += move.ok ? 1 : 0;
        // On success the key is "trash" with the new folder; otherwise the key is "error" with the
        // warning.
        printJsonLine({{QStringLiteral("sample"), stem},
                       {move.ok ? QStringLiteral("trash") : QStringLiteral("error"),
                        move.ok ? move.trashFolder : move.warning}});
    }
    // Failed is the number of stems given minus moved: 3 stems with 2 moved prints failed 1 and
    // exits with failure.
    printJsonLine({{QStringLiteral("moved"), moved}, {QStringLiteral("failed"), positional.size() - 1 - moved}});
    return moved == positional.size() - 1 ? kExitOk : kExitFailure;
}

// Always lists every leftover first, so running without --remove is a dry run; the exit code
// reflects only failures during removal.
int runRepair(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists what interrupted writers left in the project's dataset and cache (WAV files without their sidecar, "
        "temporary files of replaced files, feature runs whose preparation was killed, empty trash folders, WAV files "
        "whose sidecar a killed trash move already took to the trash), one JSON object each, then a summary; --remove deletes them (and "
        "finishes the trash moves)."));
    addProjectArgument(parser);
    const QCommandLineOption remove(QStringLiteral("remove"), QStringLiteral("Remove the listed files."));
    parser.addOption(remove);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const DatasetProject dataset = openDatasetProject(parser.positionalArguments().front());
    // Leftovers are searched in both the dataset folder and the project's cache folder.
    const DatasetLeftovers leftovers =
        findDatasetLeftovers(dataset.datasetDir, projectPath(dataset.project, QStringLiteral("cache")));
    for (const QString &path : leftovers.orphanWavs)
        printJsonLine({{QStringLiteral("path"), path}, {QStringLiteral("kind"), QStringLiteral("orphan_wav")}});
    for (const QString &path : leftovers.temporaries)
        printJsonLine({{QStringLiteral("path"), path}, {QStringLiteral("kind"), QStringLiteral("temporary")}});
    for (const QString &path : leftovers.partialRuns)
        printJsonLine({{QStringLiteral("path"), path}, {QStringLiteral("kind"), QStringLiteral("partial_run")}});
    for (const QString &path : leftovers.emptyTrashFolders)
        printJsonLine({{QStringLiteral("path"), path}, {QStringLiteral("kind"), QStringLiteral("empty_trash_folder")}});
    for (const TrashMoveLeft &move : leftovers.trashMoves)
        printJsonLine({{QStringLiteral("path"), move.wav}, {QStringLiteral("kind"), QStringLiteral("trash_move")},
                       {QStringLiteral("to"), move.trashFolder}});
    // Without --remove a default DatasetRepair is reported, whose failure list is empty, so a dry
    // run exits 0.
    const DatasetRepair repair = parser.isSet(remove) ? removeDatasetLeftovers(leftovers) : DatasetRepair();
    printJsonLine({{QStringLiteral("found"), leftovers.all().size()},
                   {QStringLiteral("removed"), repair.removed},
                   {QStringLiteral("moved"), repair.moved},
                   {QStringLiteral("failed"), QJsonArray::fromStringList(repair.failures)}});
    return repair.failures.isEmpty() ? kExitOk : kExitFailure;
}
