#pragma once

#include <QStringList>

// Exit codes of snxrun.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;      // a WAV or output file failed
constexpr int kExitModel = 2;        // the model did not load
constexpr int kExitRefusedSet = 2;   // eval: the set cannot be evaluated
constexpr int kExitUsage = 64;       // wrong arguments

// Each command takes its own arguments (without the command name) and returns the exit code.
int runInfo(const QStringList &args);
int runClassify(const QStringList &args);
int runFeatures(const QStringList &args);
int runStream(const QStringList &args);
int runPack(const QStringList &args);
int runEval(const QStringList &args);

// Raised for wrong arguments; main prints the usage text.
struct UsageError {
    QString message;
};

// Raised for -h or --help after a command; main prints the usage text on standard output.
struct HelpRequest {
};
