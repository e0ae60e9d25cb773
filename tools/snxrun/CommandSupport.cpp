/*
 * Shared plumbing for snxrun commands. It parses arguments into Options, turns them into a
 * recognizer StreamConfig, and loads a model file under a size bound. It also reads mono WAV audio
 * at snx::kSampleRate, either whole or as a stream fed to the recognizer in fixed blocks. Argument
 * problems surface as UsageError or HelpRequest exceptions, while file and format problems return
 * false with a message.
 */
#include "CommandSupport.h"

#include "ProgressLine.h"
#include "SnxrunCommands.h"
#include "audio/WavCodec.h"
#include "common/BoundedRead.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

constexpr qint64 kMaxVcmBytes = 8 * 1024 * 1024;
// Samples per feedPcm16 call, shared by feedStream and feedWavStream so both feed the recognizer
// identically.
constexpr std::size_t kStreamBlockSamples = 2048;
const char kClipFormatMessage[] = "Requires PCM16 mono 16 kHz, exactly 2 seconds.";
const char kStreamFormatMessage[] = "Requires PCM16 mono 16 kHz.";

}  // namespace

Options parseOptions(const QStringList &args, const QStringList &flagNames, const QStringList &valueNames)
{
    QCommandLineParser parser;
    // Registering -h/--help lets a help request become HelpRequest instead of a parse error.
    const QCommandLineOption help(QStringList{"h", "help"});
    parser.addOption(help);
    for (const QString &name : flagNames)
        parser.addOption(QCommandLineOption(name.mid(2)));
    for (const QString &name : valueNames)
        parser.addOption(QCommandLineOption(name.mid(2), QString(), QStringLiteral("value")));
    // QCommandLineParser treats the first entry as the program name, so a placeholder is
    // prepended; positionalArguments() then holds only the real positionals.
    if (!parser.parse(QStringList{QStringLiteral("snxrun")} + args))
        throw UsageError{parser.errorText()};
    if (parser.isSet(help))
        throw HelpRequest{};
    Options options;
    for (const QString &name : flagNames)
        if (parser.isSet(name.mid(2)))
            options.flags.append(name);
    for (const QString &name : valueNames)
        if (parser.isSet(name.mid(2)))
            options.values.insert(name, parser.value(name.mid(2)));
    options.positional = parser.positionalArguments();
    return options;
}

double numberOption(const Options &options, const QString &name, double fallback)
{
    // An absent option returns the fallback unchecked; only a given value must parse as a number.
    if (!options.values.contains(name))
        return fallback;
    bool ok = false;
    const double value = options.values.value(name).toDouble(&ok);
    if (!ok)
        throw UsageError{name + " needs a number"};
    return value;
}

snx::StreamConfig recognizerConfig(const Options &options)
{
    snx::StreamConfig config;
    // Endpoint mode and noise calibration are on unless --periodic or --no-calibration is given.
    // Threshold and minimum level keep the StreamConfig defaults when their options are absent.
    config.endpointMode = !options.flags.contains("--periodic");
    config.calibrateNoise = !options.flags.contains("--no-calibration");
    config.threshold = static_cast<float>(numberOption(options, "--threshold", config.threshold));
    config.minimumLevel = numberOption(options, "--min-level", config.minimumLevel);
    return config;
}

void applyConfig(snx::Recognizer &recognizer, const snx::StreamConfig &config)
{
    // The recognizer rejects a configuration with std::invalid_argument. Rethrowing it as
    // UsageError makes the command exit as for wrong arguments.
    try {
        recognizer.setStreamConfig(config);
    } catch (const std::invalid_argument &error) {
        throw UsageError{QString::fromUtf8(error.what())};
    }
}

bool loadModel(const QString &path, snx::Recognizer &recognizer)
{
    // Reading one byte past the limit lets an oversized file be told apart. Only open and read
    // failures stop here; any other non-ok status falls through to the oversized buffer below.
    const BoundedRead read = readFileBounded(path, kMaxVcmBytes + 1);
    if (read.status == BoundedReadStatus::OpenFailed || read.status == BoundedReadStatus::ReadFailed) {
        std::fprintf(stderr, "Cannot read %s: %s\n", qPrintable(path), qPrintable(read.error));
        return false;
    }
    try {
        // An oversized file is passed on as one byte too many, so the engine reports it.
        recognizer.loadVcm(read.ok() ? read.bytes.toStdString() : std::string(kMaxVcmBytes + 1, '\0'));
        return true;
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
}

bool readRecognizerWav(const QString &path, bool clipOnly, std::vector<std::int16_t> *samples, QString *error)
{
    PcmClip clip;
    if (!readPcmClipFile(path, &clip, error))
        return false;
    // pcm holds bytes, two per 16-bit sample, so an exact clip is 2 * kClipSamples bytes long.
    const bool exactClip = clip.pcm.size() == 2 * snx::kClipSamples;
    if (clip.sampleRate != static_cast<quint32>(snx::kSampleRate) || clip.channels != 1 || (clipOnly && !exactClip)) {
        *error = QString::fromLatin1(clipOnly ? kClipFormatMessage : kStreamFormatMessage);
        return false;
    }
    *samples = decodePcm16(clip.pcm.constData(), clip.pcm.size());
    return true;
}

void feedStream(snx::Recognizer &recognizer, const std::vector<std::int16_t> &samples,
                const std::function<void()> &afterBlock)
{
    // The last block may be shorter: 5000 samples are fed as 2048, 2048 and 904. Empty input feeds
    // nothing and never calls afterBlock.
    for (std::size_t i = 0; i < samples.size(); i += kStreamBlockSamples) {
        const std::size_t count = std::min(kStreamBlockSamples, samples.size() - i);
        recognizer.feedPcm16(samples.data() + i, count);
        afterBlock();
    }
}

bool openRecognizerStream(const QString &path, WavFileStream *stream, QString *error)
{
    if (!stream->open(path, error))
        return false;
    if (stream->info().sampleRate != static_cast<quint32>(snx::kSampleRate) || stream->info().channels != 1) {
        *error = QString::fromLatin1(kStreamFormatMessage);
        return false;
    }
    return true;
}

bool feedWavStream(snx::Recognizer &recognizer, WavFileStream &stream, const std::function<void()> &afterBlock,
                   QString *error, bool showProgress)
{
    ProgressLine progress(QFileInfo(stream.path()).fileName(),
                          static_cast<double>(stream.sampleCount()) / snx::kSampleRate, "s", showProgress);
    std::vector<std::int16_t> block;
    while (true) {
        if (!stream.read(kStreamBlockSamples, &block, error))
            return false;
        // An empty block after a successful read marks the end of the file. Progress is measured
        // in seconds of audio read.
        if (block.empty())
            return true;
        recognizer.feedPcm16(block.data(), block.size());
        afterBlock();
        progress.update(static_cast<double>(stream.samplesRead()) / snx::kSampleRate);
    }
}
