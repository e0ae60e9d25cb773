#include "dataset/SampleTrash.h"

#include "common/AtomicFile.h"
#include "dataset/DatasetFiles.h"
#include "dataset/DatasetLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace {

struct MovedFile {
    QString from;
    QString to;
};

// Creates trash/<id>; empty when trash is a link or the folder cannot be made.
QString createTrashFolder(const QString &datasetDir, const QString &id)
{
    const QString trash = trashDirectory(datasetDir);
    const QString folder = QDir(trash).absoluteFilePath(id);
    if (isSymbolicLink(trash) || id.isEmpty() || QFileInfo::exists(folder) || !QDir().mkpath(folder))
        return QString();
    return folder;
}

// Moves the moved files back; the error text grows by one line per file that stays in the trash.
void rollBack(const QVector<MovedFile> &moved, const QString &folder, QString *error)
{
    bool complete = true;
    for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
        if (!QDir().rename(it->to, it->from)) {
            *error += QStringLiteral("\nRollback failed; recover from ") + folder;
            complete = false;
        }
    }
    if (complete)
        QDir().rmdir(folder);
}

} // namespace

QString trashQuestion(const QString &stem)
{
    return QStringLiteral("Move this sample to dataset/trash?\n") + stem
        + QStringLiteral("\nNo file will be permanently deleted.");
}

TrashMove moveSampleToTrash(const SampleRecord &record, const QString &datasetDir,
                            const std::function<QString()> &newId)
{
    TrashMove result;
    if (isSymbolicLink(record.jsonPath) || isSymbolicLink(record.wavPath)
        || isSymbolicLink(QFileInfo(record.wavPath).path())) {
        result.warning = QStringLiteral("Symbolic links must be handled manually.");
        return result;
    }
    if (!record.sidecarBytes.isEmpty() && !sidecarUnchangedOnDisk(record)) {
        result.warning = QStringLiteral("Metadata changed on disk; refresh first.");
        return result;
    }
    const QString id = newId ? newId() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    result.trashFolder = createTrashFolder(datasetDir, id);
    if (result.trashFolder.isEmpty()) {
        result.warning = QStringLiteral("Cannot create trash folder.");
        return result;
    }
    QVector<MovedFile> moved;
    // The sidecar first: it commits the pair, so a move killed half-way leaves a WAV without sidecar in
    // guided/, which the dataset repair finds, never a sidecar whose WAV is gone.
    for (const QString &path : {record.jsonPath, record.wavPath}) {
        const QFileInfo info(path);
        if (!info.exists())
            continue;
        const MovedFile move{path, result.trashFolder + QLatin1Char('/') + info.fileName()};
        if (!info.isFile() || !QDir().rename(move.from, move.to)) {
            result.warning = QStringLiteral("Cannot move ") + path;
            rollBack(moved, result.trashFolder, &result.warning);
            return result;
        }
        moved << move;
    }
    result.ok = true;
    result.log = QStringLiteral("Dataset moved to trash: ") + result.trashFolder;
    return result;
}
