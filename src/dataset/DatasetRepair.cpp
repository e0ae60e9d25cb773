#include "dataset/DatasetRepair.h"

#include "common/AtomicFile.h"
#include "common/RunFolder.h"
#include "dataset/DatasetLayout.h"
#include "project/CacheLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// NAME.XXXXXX: six letters or digits after a file name the dataset holds.
bool isTemporaryName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.(json|wav)\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

QFileInfoList regularFiles(const QString &folder)
{
    QFileInfoList files;
    if (folder.isEmpty() || isSymbolicLink(folder))
        return files;
    for (const QFileInfo &entry :
         QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!entry.isSymLink() && entry.isFile())
            files << entry;
    }
    return files;
}

} // namespace

DatasetLeftovers findDatasetLeftovers(const QString &datasetDir, const QString &cacheDir)
{
    DatasetLeftovers leftovers;
    if (!cacheDir.isEmpty())
        leftovers.partialRuns = unfinishedRunFolders(QDir(cacheDir).filePath(kFeatureRunsFolder), kFeatureManifestName);
    if (datasetDir.isEmpty())
        return leftovers;
    const QString guided = guidedDirectory(datasetDir);
    for (const QFileInfo &file : regularFiles(guided)) {
        const QString name = file.fileName();
        if (name.endsWith(QLatin1String(".wav")) && !QFileInfo::exists(guided + QLatin1Char('/') + file.completeBaseName()
                                                                        + QStringLiteral(".json")))
            leftovers.orphanWavs << file.absoluteFilePath();
        else if (isTemporaryName(name))
            leftovers.temporaries << file.absoluteFilePath();
    }
    for (const QFileInfo &file : regularFiles(datasetDir)) {
        if (isTemporaryName(file.fileName()))
            leftovers.temporaries << file.absoluteFilePath();
    }
    leftovers.temporaries.sort();
    return leftovers;
}

QString repairQuestion(const DatasetLeftovers &leftovers)
{
    return QStringLiteral("Remove %1 item(s) left by interrupted writes?\n"
                          "WAV files without a sidecar: %2. Temporary files: %3. Unfinished feature runs: %4.\n\n%5")
        .arg(leftovers.all().size())
        .arg(leftovers.orphanWavs.size())
        .arg(leftovers.temporaries.size())
        .arg(leftovers.partialRuns.size())
        .arg(leftovers.all().join(QLatin1Char('\n')));
}

QStringList removeDatasetLeftovers(const DatasetLeftovers &leftovers)
{
    QStringList failures;
    for (const QString &path : leftovers.orphanWavs + leftovers.temporaries) {
        QFile file(path);
        if (!file.remove())
            failures << path + QStringLiteral(": ") + file.errorString();
    }
    for (const QString &run : leftovers.partialRuns) {
        QString error;
        if (!removeUnfinishedRunFolder(run, kFeatureManifestName, &error))
            failures << run + QStringLiteral(": ") + error;
    }
    return failures;
}
