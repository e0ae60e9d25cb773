/*
 * Holds the helpers that every snxdata command shares. parseCommandLine adds help and checks the
 * number of positional arguments. openDatasetProject reads the project file, its class vocabulary
 * and its dataset folder, and IndexedDataset builds on it by refusing a linked guided folder and
 * then refreshing the index. Problems are thrown as UsageError or Refusal for the caller to turn
 * into an exit code, and results go out through printJsonLine.
 */
#include "SnxdataCommand.h"

#include "common/AtomicFile.h"
#include "dataset/DatasetLayout.h"
#include "dataset/SampleScan.h"
#include "dataset/SplitPlanFile.h"
#include "project/ProjectFile.h"
#include "project/ProjectLocation.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

// Options are still parsed after positional arguments. A false return means help was printed and
// the command should stop. A negative maxPositional allows any number of arguments, so (2, -1)
// means "two or more".
bool parseCommandLine(QCommandLineParser &parser, const QStringList &args, int minPositional, int maxPositional)
{
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(args))
        throw UsageError{parser.errorText()};
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return false;
    }
    const int count = parser.positionalArguments().size();
    if (count < minPositional || (maxPositional >= 0 && count > maxPositional))
        throw UsageError{QStringLiteral("wrong number of arguments\n") + parser.helpText()};
    return true;
}

QJsonObject readProject(const QString &projectFile)
{
    const ProjectFileRead read = readProjectFile(projectFile);
    if (!read.ok())
        throw Refusal{read.error};
    return read.project;
}

QVector<ClassRecord> projectVocabulary(const QJsonObject &project)
{
    return classRecordsFromJson(project.value(QLatin1String("classes")).toArray());
}

// The dataset path must name an existing absolute directory, or the command is refused before any
// index is built.
DatasetProject openDatasetProject(const QString &projectFile)
{
    DatasetProject dataset;
    dataset.project = readProject(projectFile);
    dataset.vocabulary = projectVocabulary(dataset.project);
    const QString path = projectPath(dataset.project, QStringLiteral("dataset"));
    if (!isExistingAbsoluteDirectory(path))
        throw Refusal{kNoDatasetDirectoryText};
    dataset.datasetDir = path;
    return dataset;
}

void refuseLinkedGuided(const DatasetProject &dataset, const QString &message)
{
    if (isSymbolicLink(guidedDirectory(dataset.datasetDir)))
        throw Refusal{message};
}

void addProjectArgument(QCommandLineParser &parser)
{
    parser.addPositionalArgument(QStringLiteral("PROJECT"), QStringLiteral("Project file (*.snx.json)."));
}

// The guided-link check runs before the refresh, so a linked guided folder is refused without
// being scanned.
IndexedDataset::IndexedDataset(const QString &projectFile, bool fullVerification)
    : DatasetProject(openDatasetProject(projectFile))
{
    refuseLinkedGuided(*this, kSymbolicLinkIssue);
    index.refresh(datasetDir, vocabulary, fullVerification);
}

SplitView datasetSplitView(const IndexedDataset &dataset)
{
    // Passes the index's verification state along, so the split status reflects whether a full
    // scan was done.
    const SplitStatus status = updateSplitStatus(dataset.datasetDir, dataset.vocabulary, dataset.index.records(),
                                                 dataset.index.fullVerificationDone());
    return {status.planAssignments, status.loadedRoles};
}

// Each object is written as one compact line and flushed at once, so a reader on a pipe sees it as
// soon as it is printed.
void printJsonLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
