/*
 * Finds and clears what interrupted writes left in a dataset and its cache. findDatasetLeftovers
 * scans the feature runs folder, the trash folders, guided/ and the dataset root, and sorts each
 * candidate into one list of DatasetLeftovers. repairQuestion turns those lists into a prompt, and
 * removeDatasetLeftovers acts on the same lists and tallies a DatasetRepair. Removal uses the
 * stored paths as they are. Only rmdir checks again, by failing on a folder that is no longer
 * empty.
 */
#include "dataset/DatasetRepair.h"

#include "common/AtomicFile.h"
#include "common/RunFolder.h"
#include "dataset/DatasetLayout.h"
#include "project/CacheLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace {

// NAME.XXXXXX: six letters or digits after a file name the dataset holds.
bool isTemporaryName(const QString &name)
{
    // Anchored at both ends: "a.wav.Ab12Cd" and "manifest.json.x9y8z7" match, while "a.wav" and
    // "a.wav.tmp" do not, because exactly six letters or digits must follow. It is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^.+\\.(json|wav)\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

QFileInfoList regularFiles(const QString &folder)
{
    QFileInfoList files;
    // A linked or empty folder path yields no files, so a scan never follows a link out of the
    // dataset.
    if (folder.isEmpty() || isSymbolicLink(folder))
        return files;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Entries that are links or not regular files are dropped even though the directory filter
        // listed them.
        if (!entry.isSymLink() && entry.isFile())
            files << entry;
    }
    return files;
}

// The folders of trash/, one per move; none when trash/ is a link, and never a linked folder.
QFileInfoList trashFolders(const QString &datasetDir)
{
    QFileInfoList folders;
    const QString trash = trashDirectory(datasetDir);
    if (isSymbolicLink(trash))
        return folders;
    for (const QFileInfo &folder : QDir(trash).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                             QDir::Name))
        if (!folder.isSymLink())
            folders << folder;
    return folders;
}

// The trash folder that holds each sidecar moved to the trash: sample id -> folder.
QHash<QString, QString> trashedSidecars(const QFileInfoList &folders)
{
    QHash<QString, QString> sidecars;
    // completeBaseName strips only the last suffix, so "a.b.json" gives "a.b". When two trash
    // folders hold the same sidecar, the later one in name order wins.
    for (const QFileInfo &folder : folders)
        for (const QFileInfo &file : regularFiles(folder.absoluteFilePath()))
            if (file.suffix() == QLatin1String("json"))
                sidecars.insert(file.completeBaseName(), folder.absoluteFilePath());
    return sidecars;
}

} // namespace

DatasetLeftovers findDatasetLeftovers(const QString &datasetDir, const QString &cacheDir)
{
    DatasetLeftovers leftovers;
    // Without a cache directory, no unfinished runs are searched.
    if (!cacheDir.isEmpty())
        leftovers.partialRuns = unfinishedRunFolders(QDir(cacheDir).filePath(kFeatureRunsFolder), kFeatureManifestName);
    if (datasetDir.isEmpty())
        return leftovers;
    const QString guided = guidedDirectory(datasetDir);
    const QFileInfoList trash = trashFolders(datasetDir);
    // Counts as empty only with no entries at all, hidden and system files included.
    for (const QFileInfo &folder : trash)
        if (QDir(folder.absoluteFilePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            leftovers.emptyTrashFolders << folder.absoluteFilePath(); // a move killed before its first file
    const QHash<QString, QString> trashed = trashedSidecars(trash);
    for (const QFileInfo &file : regularFiles(guided)) {
        const QString name = file.fileName();
        const QString stem = file.completeBaseName();
        // Empty when no trash folder holds a sidecar with this stem.
        const QString trashFolder = trashed.value(stem);
        // Order matters here. Temporaries come first, so "x.wav.Ab12Cd" is never taken for a WAV.
        // Non-WAVs and WAVs with their sidecar are skipped. A sidecarless WAV whose stem's sidecar
        // sits in a trash folder that lacks this WAV is a half-done move. Anything else, including
        // a WAV whose trash copy already exists, is an orphan.
        if (isTemporaryName(name))
            leftovers.temporaries << file.absoluteFilePath();
        else if (!name.endsWith(QLatin1String(".wav")) || QFileInfo::exists(guided + QLatin1Char('/') + stem + ".json"))
            continue;
        else if (!trashFolder.isEmpty() && !QFileInfo::exists(trashFolder + QLatin1Char('/') + name))
            leftovers.trashMoves.append({file.absoluteFilePath(), trashFolder}); // its sidecar went first
        else
            leftovers.orphanWavs << file.absoluteFilePath();
    }
    // The dataset root is scanned only for temporaries, such as one left by a replaced
    // manifest.json.
    for (const QFileInfo &file : regularFiles(datasetDir)) {
        if (isTemporaryName(file.fileName()))
            leftovers.temporaries << file.absoluteFilePath();
    }
    // Temporaries from guided/ and the root are gathered in two passes, so the merged list needs
    // sorting.
    leftovers.temporaries.sort();
    return leftovers;
}

QStringList DatasetLeftovers::all() const
{
    QStringList paths = orphanWavs + temporaries + partialRuns + emptyTrashFolders;
    for (const TrashMoveLeft &move : trashMoves)
        paths << move.wav;
    return paths;
}

QString repairQuestion(const DatasetLeftovers &leftovers)
{
    // The first count leaves out trash moves, since they are moved, not removed. For example, 2
    // orphans, 1 temporary, 0 runs, 1 empty folder and 3 moves give all() of 7 and "Remove 4
    // item(s)".
    QString text = QStringLiteral("Remove %1 item(s) left by interrupted writes?\n"
                                  "WAV files without a sidecar: %2. Temporary files: %3. Unfinished feature runs: %4.")
                       .arg(leftovers.all().size() - leftovers.trashMoves.size())
                       .arg(leftovers.orphanWavs.size())
                       .arg(leftovers.temporaries.size())
                       .arg(leftovers.partialRuns.size());
    if (!leftovers.emptyTrashFolders.isEmpty())
        text += QStringLiteral("\nEmpty trash folders: %1.").arg(leftovers.emptyTrashFolders.size());
    if (!leftovers.trashMoves.isEmpty())
        text += QStringLiteral("\nWAV files whose sidecar is already in the trash, moved to it: %1.")
                    .arg(leftovers.trashMoves.size());
    return text + QStringLiteral("\n\n") + leftovers.all().join(QLatin1Char('\n'));
}

DatasetRepair removeDatasetLeftovers(const DatasetLeftovers &leftovers)
{
    DatasetRepair repair;
    // A failed removal is recorded with QFile's error text, and the pass goes on with the next
    // path.
    for (const QString &path : leftovers.orphanWavs + leftovers.temporaries) {
        QFile file(path);
        if (file.remove())
            ++repair.removed;
        else
            repair.failures << path + QStringLiteral(": ") + file.errorString();
    }
    for (const QString &folder : leftovers.emptyTrashFolders) {
        if (QDir().rmdir(folder)) // only while still empty
            ++repair.removed;
        else
            repair.failures << folder + QStringLiteral(": not empty or cannot be removed");
    }
    for (const TrashMoveLeft &move : leftovers.trashMoves) {
        // The WAV keeps its file name and lands beside its sidecar in the trash folder.
        const QString to = move.trashFolder + QLatin1Char('/') + QFileInfo(move.wav).fileName();
        if (QDir().rename(move.wav, to))
            ++repair.moved;
        else
            repair.failures << move.wav + QStringLiteral(": cannot move to ") + to;
    }
    for (const QString &run : leftovers.partialRuns) {
        QString error;
        // The error text comes back through error and is kept with the run path.
        if (removeUnfinishedRunFolder(run, kFeatureManifestName, &error))
            ++repair.removed;
        else
            repair.failures << run + QStringLiteral(": ") + error;
    }
    return repair;
}

QString DatasetRepair::logText() const
{
    // For example, removed 3 and moved 0 gives only "Dataset repair removed 3 item(s)", with no
    // tail.
    QString text = QStringLiteral("Dataset repair removed %1 item(s)").arg(removed);
    if (moved > 0)
        text += QStringLiteral(" and moved %1 WAV file(s) after their sidecar into the trash").arg(moved);
    return text;
}
