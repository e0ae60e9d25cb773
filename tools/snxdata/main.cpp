// snxdata: the dataset of a Sonavex project from the command line. Answers are JSON lines on standard
// output; a refused project or dataset exits 2 with the message on standard error, wrong arguments 64.
#include "SnxdataCommand.h"
#include "common/Version.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// One entry per subcommand. name is matched exactly against the first argument, synopsis is the
// usage line printed after "snxdata ", and run receives the rewritten argument list and returns
// the exit code.
struct Command {
    const char *name;
    const char *synopsis;
    int (*run)(const QStringList &args);
};

// One line per command; a command group lives in its own source file.
const Command kCommands[] = {
    {"scan", "scan PROJECT [--verify]          index records and the summary", runScan},
    {"quality", "quality PROJECT                  full verification and the quality report", runQuality},
    {"manifest", "manifest PROJECT [--force]       write dataset/manifest.json", runManifest},
    {"import", "import PROJECT --class CLASS_ID FILE...   copy WAV files in as one new session", runImport},
    {"trash", "trash PROJECT SAMPLE...          move samples to the dataset's trash folder", runTrash},
    {"repair", "repair PROJECT [--remove]        list (and remove) what interrupted writers left", runRepair},
    {"split", "split PROJECT [--train 70] [--validation 15] [--seed 12345] [--save]   preview or save a grouped split",
     runSplit},
    {"roles", "roles PROJECT [--set SESSION=ROLE ...] [--clear SESSION ...]   show or change session roles",
     runRoles},
    {"train-check", "train-check PROJECT             the dataset checks TRAIN makes before it starts", runTrainCheck},
    {"fingerprint", "fingerprint PROJECT              the dataset fingerprint and the split status", runFingerprint},
    {"logmel", "logmel WAV [--offset MS] [--channel C]   the Log-Mel v1 feature of a WAV", runLogMel},
    {"features",
     "features PROJECT [--augmented] [--copies N] [--seed S] [--gain DB] [--shift MS] [--speed PCT] [--snr DB] "
     "[--noise]   prepare a feature cache run",
     runFeatures},
    {"voices", "voices                           speech engines, their voices here and the background kinds", runVoices},
    {"synthesize",
     "synthesize PROJECT --voice ENGINE:VOICE[:PROFILES]... [--class NAME] [--text CLASS=TEXT] [--language L] "
     "[--takes N] [--class-takes CLASS=N] [--background KIND] [--role ENGINE:VOICE=ROLE] [--spread 70/15/15] "
     "[--mixed] [--no-variation] [--seed S]   write synthesized samples",
     runSynthesize},
    {"stream",
     "stream PROJECT OUTDIR --voice ENGINE:VOICE[:PROFILES]... --minutes M [--seed S] [--text CLASS=TEXT] "
     "[--language L] [--other-speech]   a labelled test stream (stream.wav, words.tsv) for snxrun eval",
     runStream},
};

// Prints the general line, then each command's synopsis in table order, then the exit-code legend.
// main sends it to standard output for --help and to standard error for a missing or unknown
// command.
void printUsage(std::FILE *out)
{
    std::fputs("Usage: snxdata COMMAND ARGUMENTS (snxdata COMMAND --help for details; snxdata --version)\n", out);
    for (const Command &command : kCommands)
        std::fprintf(out, "  snxdata %s\n", command.synopsis);
    std::fputs("Exit codes: 0 success, 1 some files failed, 2 refused input (message on standard error), "
               "64 wrong arguments.\n",
               out);
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object has to exist before QCoreApplication::arguments() is read below.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("snxdata"));
    const QStringList args = QCoreApplication::arguments();
    // args.value(1) gives an empty string when no command was given. That matches no table entry
    // and reaches the usage text without the "unknown command" line.
    const QString name = args.value(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(stdout);
        return kExitOk;
    }
    if (name == QLatin1String("--version")) {
        std::printf("snxdata %s\n", kVersion);
        return kExitOk;
    }
    // Linear search in table order; the first entry with the same name runs, so names must stay
    // distinct.
    for (const Command &command : kCommands) {
        if (name != QLatin1String(command.name))
            continue;
        // The parser sees "snxdata COMMAND" as the program name.
        const QStringList commandArgs = QStringList{args.value(0) + QLatin1Char(' ') + name} + args.mid(2);
        // Only UsageError and Refusal are caught here. A usage message is prefixed with "snxdata
        // COMMAND:", while a refusal's message is printed exactly as the handler wrote it.
        try {
            return command.run(commandArgs);
        } catch (const UsageError &error) {
            std::fprintf(stderr, "snxdata %s: %s\n", command.name, qPrintable(error.message));
            return kExitUsage;
        } catch (const Refusal &refusal) {
            std::fprintf(stderr, "%s\n", qPrintable(refusal.message));
            return kExitRefused;
        }
    }
    // An unknown name is reported before the usage text, and an empty one is not. Both cases exit
    // with kExitUsage.
    if (!name.isEmpty())
        std::fprintf(stderr, "snxdata: unknown command %s\n", qPrintable(name));
    printUsage(stderr);
    return kExitUsage;
}
