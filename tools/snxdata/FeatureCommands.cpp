// snxdata logmel: the Log-Mel v1 feature of one WAV, as the feature cache (first channel, centred
// window) or the Signal Analysis view (chosen channel and start) computes it.
#include "SnxdataCommand.h"

#include "audio/WavCodec.h"
#include "features/LogMelV1.h"

#include <QJsonArray>

namespace {

quint32 unsignedOption(const QCommandLineParser &parser, const QCommandLineOption &option, quint32 fallback)
{
    if (!parser.isSet(option))
        return fallback;
    bool ok = false;
    const quint32 value = parser.value(option).toUInt(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("--%1 takes a whole number").arg(option.names().front())};
    return value;
}

QJsonObject featureLine(const LogMel::Result &result)
{
    QJsonArray values;
    for (float v : result.values)
        values.append(double(v));
    QJsonArray centres;
    for (double f : result.bandCentresHz)
        centres.append(f);
    return {{QStringLiteral("values"), values},
            {QStringLiteral("band_centres_hz"), centres},
            {QStringLiteral("source_rate"), double(result.sourceRate)},
            {QStringLiteral("offset_ms"), double(result.offsetMs)},
            {QStringLiteral("valid_samples"), double(result.validSamples)},
            {QStringLiteral("channel"), double(result.channel + 1)},
            {QStringLiteral("min_value"), double(result.minValue)},
            {QStringLiteral("max_value"), double(result.maxValue)}};
}

} // namespace

int runLogMel(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the 149 x 40 Log-Mel v1 values of a PCM16 WAV (frame-major) with the window's start, the "
        "real samples and the extremes. Without options: the first channel and the centred window of the "
        "feature cache."));
    parser.addPositionalArgument(QStringLiteral("WAV"), QStringLiteral("PCM16 WAV file."));
    const QCommandLineOption offset(QStringLiteral("offset"), QStringLiteral("Window start in ms (default: centred)."),
                                    QStringLiteral("ms"));
    const QCommandLineOption channel(QStringLiteral("channel"), QStringLiteral("Channel, from 1 (default 1)."),
                                     QStringLiteral("c"));
    parser.addOptions({offset, channel});
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const quint32 channelNumber = unsignedOption(parser, channel, 1);
    if (channelNumber < 1)
        throw UsageError{QStringLiteral("--channel counts from 1")};
    QByteArray bytes;
    WavInfo info;
    QString error;
    if (!readPcm16WavFile(parser.positionalArguments().front(), &bytes, &info, &error))
        throw Refusal{error};
    const char *pcm = bytes.constData() + info.dataOffset;
    const auto size = qint64(info.dataSize);
    const LogMel::ResultPtr result =
        parser.isSet(offset) || parser.isSet(channel)
        ? computeChannelLogMel(pcm, size, info.sampleRate, info.channels, channelNumber - 1,
                               parser.isSet(offset) ? std::optional<quint32>(unsignedOption(parser, offset, 0))
                                                    : std::nullopt,
                               &error)
        : computeCentredLogMel(pcm, size, info.sampleRate, info.channels, &error);
    if (!result)
        throw Refusal{error};
    printJsonLine(featureLine(*result));
    return kExitOk;
}
