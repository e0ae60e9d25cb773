// features_probe: runs the native Log-Mel v1 feature for the Python cross-checks.
//   features_probe logmel WAV [--offset MS] [--channel C]
// Prints one JSON line; exit 2 with the message on stderr when the input is refused, 64 on a usage error.
#include "audio/WavCodec.h"
#include "features/LogMelV1.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

constexpr int kExitRefused = 2;
constexpr int kExitUsage = 64;

int refuse(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return kExitRefused;
}

void printJson(const QJsonObject &object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
}

int runLogMel(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument("command", "logmel");
    parser.addPositionalArgument("wav", "PCM16 WAV file");
    parser.addOption({"offset", "Start of the window in ms (default: centred).", "ms"});
    parser.addOption({"channel", "Channel, 1-based (default 1).", "c"});
    if (!parser.parse(arguments) || parser.positionalArguments().size() != 2) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return kExitUsage;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    bool offsetOk = true;
    bool channelOk = true;
    const quint32 offsetMs = parser.isSet("offset") ? parser.value("offset").toUInt(&offsetOk) : 0;
    const quint32 channel = parser.isSet("channel") ? parser.value("channel").toUInt(&channelOk) : 1;
    if (!offsetOk || !channelOk || channel < 1) {
        std::fprintf(stderr, "invalid --offset or --channel\n");
        return kExitUsage;
    }
    QByteArray bytes;
    WavInfo info;
    QString error;
    if (!readPcm16WavFile(parser.positionalArguments().at(1), &bytes, &info, &error))
        return refuse(error);
    const char *pcm = bytes.constData() + info.dataOffset;
    const qint64 size = qint64(info.dataSize);
    LogMel::ResultPtr result;
    if (!parser.isSet("offset") && !parser.isSet("channel")) {
        result = computeCentredLogMel(pcm, size, info.sampleRate, info.channels, &error);
    } else {
        std::vector<float> samples;
        if (extractChannel(pcm, size, info.channels, channel - 1, qint64(LogMel::kMaxSeconds) * info.sampleRate,
                           &samples, &error)) {
            const quint32 offset = parser.isSet("offset") ? offsetMs : LogMel::centreOffsetMs(samples.size(), info.sampleRate);
            result = computeLogMel(samples, info.sampleRate, offset, &error);
        }
    }
    if (!result)
        return refuse(error);
    QJsonArray values;
    for (float v : result->values)
        values.append(double(v));
    QJsonArray centres;
    for (double f : result->bandCentresHz)
        centres.append(f);
    printJson({{"values", values}, {"band_centres_hz", centres}, {"source_rate", double(result->sourceRate)},
               {"offset_ms", double(result->offsetMs)}, {"valid_samples", double(result->validSamples)},
               {"channel", double(channel)}, {"min_value", double(result->minValue)},
               {"max_value", double(result->maxValue)}});
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.size() > 1 ? arguments.at(1) : QString();
    if (command == "logmel")
        return runLogMel(arguments);
    std::fputs("Usage: features_probe logmel WAV [--offset MS] [--channel C]\n", stderr);
    return kExitUsage;
}
