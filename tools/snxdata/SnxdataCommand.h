#pragma once

// What every snxdata command shares: exit codes, argument parsing, opening the project's dataset and
// printing JSON lines.

#include "dataset/DatasetIndex.h"
#include "dataset/EffectiveSplit.h"
#include "project/Vocabulary.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QStringList>
#include <QVector>

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // the command ran, but some of its items failed
constexpr int kExitRefused = 2;  // the input was refused; the message is on standard error
constexpr int kExitUsage = 64;   // wrong arguments

// Raised for wrong arguments; main prints the message and the command's usage.
struct UsageError {
    QString message;
};

// Raised when the project or dataset is refused; main prints the message on standard error.
struct Refusal {
    QString message;
};

// Parses args (the program and command name first) with the parser, which has its options and
// positional arguments set; adds --help. Prints the help and returns false for --help. Throws
// UsageError for unknown options or fewer than minPositional positional arguments (more than
// maxPositional when maxPositional >= 0).
bool parseCommandLine(QCommandLineParser &parser, const QStringList &args, int minPositional, int maxPositional);

// A saved project whose dataset directory exists, as the Dataset tab requires it.
struct DatasetProject {
    QJsonObject project;
    QVector<ClassRecord> vocabulary;
    QString datasetDir; // absolute, '/' separators
};

// Reads and validates the project file; throws Refusal with the validation message.
QJsonObject readProject(const QString &projectFile);
// The class records of a validated project.
QVector<ClassRecord> projectVocabulary(const QJsonObject &project);

// Reads and validates the project file and checks its dataset directory. Throws Refusal with the
// project's validation message, or when the dataset is not an existing absolute directory.
DatasetProject openDatasetProject(const QString &projectFile);

// Throws Refusal with the message when the dataset's guided folder is a symbolic link.
void refuseLinkedGuided(const DatasetProject &dataset, const QString &message);

// Adds the PROJECT positional argument every command takes first.
void addProjectArgument(QCommandLineParser &parser);

// The project's dataset with its index, scanned with or without full verification. Throws Refusal as
// openDatasetProject does, and with "Symbolic link not supported" for a linked guided folder.
struct IndexedDataset : DatasetProject {
    IndexedDataset(const QString &projectFile, bool fullVerification);
    DatasetIndex index;
};

// The valid plan's assignments and the reserved session roles of the indexed dataset.
SplitView datasetSplitView(const IndexedDataset &dataset);

// Writes one compact JSON object and a newline to standard output and flushes it.
void printJsonLine(const QJsonObject &object);

// The commands, each taking its arguments (program and command name first) and returning the exit code.
int runScan(const QStringList &args);
int runQuality(const QStringList &args);
int runTrainCheck(const QStringList &args);
int runManifest(const QStringList &args);
int runImport(const QStringList &args);
int runTrash(const QStringList &args);
int runRepair(const QStringList &args);
int runSplit(const QStringList &args);
int runRoles(const QStringList &args);
int runFingerprint(const QStringList &args);
int runLogMel(const QStringList &args);
int runFeatures(const QStringList &args);
int runVoices(const QStringList &args);
int runSynthesize(const QStringList &args);
int runStream(const QStringList &args);
