/*
 * Implements the info, classify, features, stream and pack commands of snxrun. Each parses its own
 * arguments, loads or builds a model, writes JSON lines or a file, and returns an exit code. Wrong
 * argument counts throw UsageError instead of returning. Streaming goes through StreamPrinter,
 * which hooks the recognizer's decision and acceptance callbacks for its lifetime and holds back
 * each decision until it is known whether an acceptance followed it.
 */
#include "SnxrunCommands.h"

#include "CommandSupport.h"
#include "models/ModelFiles.h"
#include "models/PackageConversion.h"
#include "ResultJson.h"
#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "engine/snx.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <stdexcept>

namespace {

// This is the read size for standard input; a read may return fewer bytes, which the carry
// absorbs.
constexpr qint64 kStdinBlockBytes = 4096;
const char kOddByteMessage[] = "Ignored the last byte of standard input: an odd byte is not a whole PCM16 sample.\n";

// Copies the model's band-pass filter and clears its state, so each clip is filtered from a zeroed
// state instead of continuing from earlier audio.
std::vector<float> filteredClip(const snx::Recognizer &recognizer, const std::vector<std::int16_t> &pcm)
{
    snx::BandPassFilter filter = recognizer.clipModel().filter;
    filter.state = {};
    std::vector<float> filtered(pcm.size());
    snx::filterPcm16(pcm.data(), pcm.size(), filter, filtered.data());
    return filtered;
}

QJsonObject classifyFile(const snx::Recognizer &recognizer, const QString &path)
{
    std::vector<std::int16_t> pcm;
    QString error;
    // An unreadable file yields a line holding only file and error, and runClassify spots it by
    // that error key.
    if (!readRecognizerWav(path, true, &pcm, &error))
        return QJsonObject{{"file", path}, {"error", error}};
    // The timing covers only classifyPcm16; the filtering and logits below are extra output
    // computed separately.
    const auto started = std::chrono::steady_clock::now();
    const snx::VoiceCommandResult result = recognizer.classifyPcm16(pcm.data(), pcm.size());
    const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - started;
    const std::vector<float> filtered = filteredClip(recognizer, pcm);
    QJsonObject line = resultObject(result);
    line.insert("file", path);
    // The logits come from computeLogits on the filtered clip, not from the classification result.
    line.insert("logits", floatArray(recognizer.computeLogits(filtered.data(), filtered.size())));
    line.insert("total_ms", total.count());
    return line;
}

// Collects the stream's decisions and prints each one once its event status is known.
class StreamPrinter {
public:
    // The callbacks capture this, so the destructor detaches them. A decision is held in pending_
    // and printed when the next decision arrives, when a feed flushes, or when the summary is
    // printed, so an acceptance reported in between can mark it as accepted.
    explicit StreamPrinter(snx::Recognizer &recognizer) : recognizer_(recognizer)
    {
        recognizer_.onDecision = [this](const snx::VoiceCommandResult &result) {
            flush();
            pending_ = decisionObject(result);
            ++decisions_;
        };
        recognizer_.onAccepted = [this](const snx::VoiceCommandResult &) {
            pending_.insert("event", "accepted");
            ++events_;
        };
    }

    ~StreamPrinter()
    {
        recognizer_.onDecision = nullptr;
        recognizer_.onAccepted = nullptr;
    }

    void feed(const std::vector<std::int16_t> &samples)
    {
        feedStream(recognizer_, samples, [this] { flush(); });
    }

    bool feedFile(WavFileStream &wav, QString *error)
    {
        return feedWavStream(recognizer_, wav, [this] { flush(); }, error);
    }

    void printSummary()
    {
        flush();
        QJsonObject summary;
        summary.insert("samples", static_cast<double>(recognizer_.streamSampleCount()));
        summary.insert("decisions", static_cast<double>(decisions_));
        summary.insert("events", static_cast<double>(events_));
        summary.insert("short_drops", static_cast<double>(recognizer_.shortDrops()));
        summary.insert("long_drops", static_cast<double>(recognizer_.longDrops()));
        summary.insert("noise_floor", recognizer_.noiseFloor());
        printJsonLine(summary);
    }

private:
    // Adds the stream positions to the shared result fields.
    static QJsonObject decisionObject(const snx::VoiceCommandResult &result)
    {
        QJsonObject object = resultObject(result);
        object.insert("event", "decision");
        object.insert("stream_sample", static_cast<double>(result.streamSample));
        object.insert("segment_start", static_cast<double>(result.segmentStart));
        object.insert("segment_end", static_cast<double>(result.segmentEnd));
        return object;
    }

    void flush()
    {
        // An empty pending_ means nothing is held, so consecutive flushes never print the same
        // decision twice.
        if (!pending_.isEmpty())
            printJsonLine(pending_);
        pending_ = QJsonObject();
    }

    snx::Recognizer &recognizer_;
    QJsonObject pending_;
    std::uint64_t decisions_ = 0;
    std::uint64_t events_ = 0;
};

// Raw s16le from standard input, fed block by block as it arrives.
void streamStandardInput(StreamPrinter &printer)
{
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QByteArray carry;
    while (true) {
        const QByteArray chunk = input.read(kStdinBlockBytes);
        if (chunk.isEmpty())
            break;
        carry += chunk;
        // Rounds the held bytes down to whole 16-bit samples: with 4097 bytes held, 4096 are
        // decoded and 1 byte waits for the next chunk.
        const qint64 whole = carry.size() & ~qint64(1);
        printer.feed(decodePcm16(carry.constData(), whole));
        carry.remove(0, static_cast<int>(whole));
    }
    // A byte left at the end of input cannot form a sample, so it is only reported.
    if (!carry.isEmpty())
        std::fputs(kOddByteMessage, stderr);
}

}  // namespace

int runInfo(const QStringList &args)
{
    const Options options = parseOptions(args, {}, {});
    if (options.positional.size() != 1)
        throw UsageError{"info takes one model file"};
    snx::Recognizer recognizer;
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    QJsonArray classes;
    for (const snx::ClassRecord &record : recognizer.classRecords())
        classes.append(QJsonObject{{"id", QString::fromStdString(record.id)},
                                   {"name", QString::fromStdString(record.name)},
                                   {"type", QLatin1String(snx::classTypeName(record.type))}});
    QJsonArray coefficients;
    const snx::BandPassFilter &filter = recognizer.clipModel().filter;
    for (double c : filter.coefficients)
        coefficients.append(c);
    QJsonObject info;
    // The file's magic follows from its clip model: VCMODEL2 exactly when it carries a filter.
    info.insert("format", filter.enabled ? "VCMODEL2" : "VCMODEL1");
    info.insert("classes", classes);
    info.insert("filter", QJsonObject{{"enabled", filter.enabled}, {"coefficients", coefficients}});
    info.insert("weights", static_cast<double>(recognizer.clipModel().weights.size()));
    printJsonLine(info);
    return kExitOk;
}

int runClassify(const QStringList &args)
{
    const Options options = parseOptions(args, {}, {"--threshold", "--min-level"});
    if (options.positional.size() < 2)
        throw UsageError{"classify takes a model file and at least one WAV file"};
    snx::Recognizer recognizer;
    applyConfig(recognizer, recognizerConfig(options));
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    int status = kExitOk;
    // Every file is attempted; a failed file prints its error line and sets the exit status to
    // failure without stopping the rest.
    for (const QString &path : options.positional.mid(1)) {
        const QJsonObject line = classifyFile(recognizer, path);
        if (line.contains("error"))
            status = kExitFailure;
        printJsonLine(line);
    }
    return status;
}

int runFeatures(const QStringList &args)
{
    const Options options = parseOptions(args, {}, {});
    if (options.positional.size() != 3)
        throw UsageError{"features takes a model file, a WAV file and an output file"};
    snx::Recognizer recognizer;
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    std::vector<std::int16_t> pcm;
    QString error;
    if (!readRecognizerWav(options.positional.at(1), true, &pcm, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return kExitFailure;
    }
    const snx::FeatureTensor tensor =
        snx::computeFeatures(filteredClip(recognizer, pcm).data(), recognizer.clipModel());
    QByteArray out;
    // Each feature is written as 4 raw bytes, least significant byte first, with no header,
    // whatever the host's byte order.
    out.reserve(static_cast<int>(tensor.values.size() * 4));
    for (float v : tensor.values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8)
            out.append(static_cast<char>((bits >> shift) & 0xFF));
    }
    if (!writeFileAtomically(options.positional.at(2), out, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return kExitFailure;
    }
    return kExitOk;
}

int runStream(const QStringList &args)
{
    const Options options = parseOptions(args, {"--periodic", "--no-calibration"}, {"--threshold"});
    if (options.positional.size() != 2)
        throw UsageError{"stream takes a model file and a WAV file or -"};
    snx::Recognizer recognizer;
    applyConfig(recognizer, recognizerConfig(options));
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    StreamPrinter printer(recognizer);
    const QString source = options.positional.at(1);
    // A source of - streams raw PCM16 from standard input instead of a WAV file.
    if (source == "-") {
        streamStandardInput(printer);
    } else {
        WavFileStream wav;
        QString error;
        // An open or read failure returns before the summary, so no summary line is printed in
        // that case.
        if (!openRecognizerStream(source, &wav, &error) || !printer.feedFile(wav, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return kExitFailure;
        }
    }
    // The summary flushes the last held decision before printing the totals.
    printer.printSummary();
    return kExitOk;
}

int runPack(const QStringList &args)
{
    const Options options = parseOptions(args, {}, {});
    if (options.positional.size() != 2)
        throw UsageError{"pack takes a package folder and an output file"};
    const QString folder = options.positional.at(0);
    // Read failures are recorded rather than raised, so conversion is still attempted and its
    // message is printed ahead of the read problems.
    const modelfiles::FileRead clipModel = modelfiles::readWithProblem(modelfiles::inFolder(folder, modelfiles::clipModel));
    const modelfiles::FileRead metadata = modelfiles::readWithProblem(modelfiles::inFolder(folder, modelfiles::metadata));
    std::string vcm;
    try {
        vcm = convertPackage(clipModel.bytes, metadata.bytes).vcm;
    } catch (const std::runtime_error &error) {
        // The message is the loader's; the files that could not be read follow, one per line.
        std::fprintf(stderr, "%s\n", error.what());
        for (const QString &problem : {metadata.problem, clipModel.problem})
            if (!problem.isEmpty())
                std::fprintf(stderr, "%s\n", qPrintable(problem));
        return kExitModel;
    }
    QString error;
    // Only a successful conversion reaches this point; the VCM bytes are written atomically.
    if (!writeFileAtomically(options.positional.at(1), QByteArray::fromStdString(vcm), &error)) {
        std::fprintf(stderr, "Cannot write VCM: %s\n", qPrintable(error));
        return kExitFailure;
    }
    return kExitOk;
}
