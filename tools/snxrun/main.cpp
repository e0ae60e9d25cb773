// snxrun: runs exported Sonavex models (VCM files) from the command line.
#include "SnxrunCommands.h"
#include "common/Version.h"

#include <QCoreApplication>

#include <cstdio>
#include <map>

namespace {

// The same text goes to standard error on a usage error and to standard output when help is asked
// for. The exit codes it lists are the kExit values that main and the command functions return.
const char kUsage[] =
    "Usage:\n"
    "  snxrun info MODEL.vcm\n"
    "  snxrun classify [--threshold T] [--min-level L] MODEL.vcm WAV...\n"
    "  snxrun features MODEL.vcm WAV OUT.f32\n"
    "  snxrun stream [--periodic] [--no-calibration] [--threshold T] MODEL.vcm (WAV | -)\n"
    "  snxrun pack PACKAGE_DIR OUT.vcm\n"
    "  snxrun eval [--threshold T] [--min-level L] [--periodic] [--no-calibration] [--jobs N]\n"
    "              [--sweep [--target-fa-per-hour F]] MODEL.vcm SET\n"
    "  snxrun --version\n"
    "\n"
    "Options take their value as '--threshold 0.9' or '--threshold=0.9'; -h or --help prints this text.\n"
    "WAV input is PCM16 mono 16 kHz; classify and features need exactly 2 seconds.\n"
    "stream reads raw s16le samples from standard input when given '-'.\n"
    "eval takes a folder: labels.tsv (lines FILE<TAB>CLASS) beside 2 s WAVs, or stream.wav with words.tsv\n"
    "(lines START<TAB>END<TAB>CLASS in seconds), or streams.tsv (lines WAV<TAB>WORDS, one per recording with\n"
    "its own words list); a set it refuses exits with 2. Clips are decided on N threads (all cores by default).\n"
    "Streams are read block by block, so a WAV may be hours long. --sweep prints the set's figures at each\n"
    "threshold from 0.50 to 0.999; on a stream, --target-fa-per-hour names the lowest threshold that keeps\n"
    "false accepts per hour at or under F.\n"
    "Results are JSON lines on standard output. Exit codes: 0 success, 1 a WAV or output file failed,\n"
    "2 the model did not load, 64 wrong arguments.\n";

// Prints the message, if there is one, with the "snxrun:" prefix, then the whole usage text, and
// returns kExitUsage (64) so callers can return the result straight from main. An empty message,
// as when no arguments are given, prints the usage text alone.
int usage(const QString &message)
{
    if (!message.isEmpty())
        std::fprintf(stderr, "snxrun: %s\n", qPrintable(message));
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // mid(1) drops the program name. takeFirst below then removes the command word, so each
    // handler receives only its own options and operands.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(QString());
    const QString command = args.takeFirst();
    // Each handler takes the remaining arguments and returns the process exit code.
    const std::map<QString, int (*)(const QStringList &)> commands = {
        {"info", runInfo}, {"classify", runClassify}, {"features", runFeatures},
        {"stream", runStream}, {"pack", runPack}, {"eval", runEval}};
    const auto it = commands.find(command);
    // --help, -h and --version are not in the table, so they are checked before a failed lookup is
    // reported as an unknown command.
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("snxrun %s\n", kVersion);
        return kExitOk;
    }
    if (it == commands.end())
        return usage("unknown command " + command);
    // Handlers report bad arguments by throwing UsageError, which prints the message and usage and
    // exits 64. A HelpRequest prints usage to standard output and exits 0. Other exceptions are
    // not caught here.
    try {
        return it->second(args);
    } catch (const UsageError &error) {
        return usage(error.message);
    } catch (const HelpRequest &) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
}
