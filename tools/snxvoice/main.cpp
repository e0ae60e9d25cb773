// snxvoice: measures sustained vowels in PCM16 WAV files from the command line.
#include "common/Json.h"
#include "common/Version.h"
#include "voice/IntervalAnalysis.h"
#include "voice/WavChannel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

#include <cmath>
#include <cstdio>

namespace {

// These values match the exit codes stated in kUsage.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 2;  // the input was refused; the reason is on standard error
constexpr int kExitUsage = 64;

const char kUsage[] =
    "Usage:\n"
    "  snxvoice analyze WAV [--from SECONDS] [--to SECONDS] [--ambient WAV]\n"
    "  snxvoice --version\n"
    "\n"
    "Analyses channel 1 of a PCM16 WAV (8-96 kHz, an interval of at most 10 s) and prints the analysis\n"
    "object as the voice archive stores it, as one JSON line. --from and --to select the interval in seconds\n"
    "from the start (at least 0.4 s, 2 s with --ambient); --ambient removes the steady tones of an Ambient\n"
    "reference recording first. Exit codes: 0 success, 2 refused input, 64 wrong arguments.\n";

int usage(const QString &message)
{
    if (!message.isEmpty())
        std::fprintf(stderr, "snxvoice: %s\n", qPrintable(message));
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

// Unlike usage, prints the reason with no prefix and no usage text. It is used when the arguments
// were well formed but the WAV reader or the analysis rejected the input.
int refuse(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return kExitRefused;
}

// Seconds to a frame index within the recording, as an interval field would hold it; false for a text
// that is not a finite time of zero or more.
bool frameAt(const QString &text, int rate, qint64 frames, qint64 *frame)
{
    // The product seconds * rate is clamped to [-1, frames + 1] before llround, so a huge time
    // cannot overflow qint64, and qBound then pins the result into [0, frames]. With rate 16000
    // and frames 48000, "1.5" gives 24000, while "10" gives 160000, which is clamped to 48001 and
    // bounded to 48000.
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.0)
        return false;
    *frame = qBound<qint64>(0, qint64(std::llround(std::clamp(seconds * rate, -1.0, double(frames) + 1.0))), frames);
    return true;
}

// Parses the options, reads channel 1 of the WAV, and builds the interval, which covers the whole
// recording by default. It optionally loads an Ambient reference, runs analyzeInterval and prints
// the analysis object as one compact JSON line.
int runAnalyze(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{"h", "help"});
    const QCommandLineOption from("from", QString(), "seconds");
    const QCommandLineOption to("to", QString(), "seconds");
    const QCommandLineOption ambientOption("ambient", QString(), "wav");
    parser.addOptions({help, from, to, ambientOption});
    parser.addPositionalArgument("wav", QString());
    // QCommandLineParser treats the first element as the program name, so a name is put in front
    // of the arguments, which no longer include the command word.
    if (!parser.parse(QStringList{QStringLiteral("snxvoice")} + args))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (parser.positionalArguments().size() != 1)
        return usage(QStringLiteral("analyze takes one WAV file"));

    WavChannel wav;
    QString error;
    if (!readWavChannel(parser.positionalArguments().first(), &wav, &error))
        return refuse(error);
    VoiceInterval interval{0, wav.frames, wav.frames, wav.rate};
    // Both times are converted using the main WAV's rate and length. A time that cannot be read is
    // a usage error (exit 64), not a refused input.
    if ((parser.isSet(from) && !frameAt(parser.value(from), wav.rate, wav.frames, &interval.startFrame))
        || (parser.isSet(to) && !frameAt(parser.value(to), wav.rate, wav.frames, &interval.endFrame)))
        return usage(QStringLiteral("--from and --to take seconds"));

    AmbientReference reference;
    // The reference keeps only the file name, not its path, along with a SHA-256 hex of the raw
    // bytes, the rate, and the samples moved out of the temporary. It is handed to the analysis
    // only when --ambient is set; otherwise nullptr is passed.
    if (parser.isSet(ambientOption)) {
        WavChannel ambient;
        if (!readWavChannel(parser.value(ambientOption), &ambient, &error))
            return refuse(error);
        reference = {QFileInfo(parser.value(ambientOption)).fileName(), sha256Hex(ambient.bytes), ambient.rate,
                     std::move(ambient.samples)};
    }
    IntervalAnalysis result;
    // When the analysis fails, its error text is printed and the exit code is 2.
    if (!analyzeInterval(wav.samples, interval, parser.isSet(ambientOption) ? &reference : nullptr,
                         QDateTime::currentDateTimeUtc(), &result, &error))
        return refuse(error);
    std::fputs(QJsonDocument(result.analysis).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    return kExitOk;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // value(0) yields an empty string when there are no arguments, so a bare "snxvoice" prints the
    // usage text with no message and exits 64.
    const QString command = args.value(0);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("snxvoice %s\n", kVersion);
        return kExitOk;
    }
    if (command != "analyze")
        return usage(command.isEmpty() ? QString() : "unknown command " + command);
    return runAnalyze(args.mid(1));
}
