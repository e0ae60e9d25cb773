// snxdata logmel and features: the Log-Mel v1 feature of one WAV, as the feature cache (first channel,
// centred window) or the Signal Analysis view (chosen channel and start) computes it, and a feature cache
// run of a project's verified split, as Prepare features and Prepare augmented features make it.
#include "SnxdataCommand.h"

#include "audio/WavCodec.h"
#include "features/FeaturePreparation.h"
#include "features/LogMelV1.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

// Returns the fallback when the option is absent; otherwise the text must be one that
// QString::toUInt accepts, and anything it rejects, such as "abc", raises a UsageError naming the
// option's first name, e.g. "--offset takes a whole number".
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

// Numbers are stored as doubles because that is how QJsonValue holds numbers. The values keep the
// order of result.values, which the help text calls frame-major. The channel is shifted back to
// count from 1, so a computation on channel index 1 prints "channel": 2, matching --channel.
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

// Reads one PCM16 WAV and prints its Log-Mel result as a single JSON line; a read or computation
// failure becomes a Refusal carrying the error text.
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
    // A false result means help was printed, which still counts as success.
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    // A value of 0 parses cleanly and is caught by the next check with its own message; the
    // fallback of 1 selects the first channel.
    const quint32 channelNumber = unsignedOption(parser, channel, 1);
    if (channelNumber < 1)
        throw UsageError{QStringLiteral("--channel counts from 1")};
    QByteArray bytes;
    WavInfo info;
    QString error;
    if (!readPcm16WavFile(parser.positionalArguments().front(), &bytes, &info, &error))
        throw Refusal{error};
    // The whole file is read into bytes, so the PCM starts dataOffset bytes in and runs for
    // dataSize bytes.
    const char *pcm = bytes.constData() + info.dataOffset;
    const auto size = qint64(info.dataSize);
    // Setting either option switches to the per-channel path, with the channel made zero-based:
    // "--channel 2" alone passes channel index 1 and no offset, while "--offset 250" alone passes
    // channel index 0 and 250. With neither option the centred window of the feature cache is
    // used.
    const LogMel::ResultPtr result =
        parser.isSet(offset) || parser.isSet(channel)
        ? computeChannelLogMel(pcm, size, info.sampleRate, info.channels, channelNumber - 1,
                               parser.isSet(offset) ? std::optional<quint32>(unsignedOption(parser, offset, 0))
                                                    : std::nullopt,
                               &error)
        : computeCentredLogMel(pcm, size, info.sampleRate, info.channels, &error);
    // A null result means the computation refused; its reason is the text it wrote to error.
    if (!result)
        throw Refusal{error};
    printJsonLine(featureLine(*result));
    return kExitOk;
}

namespace {

// Pairs an augmentation option with its inclusive upper bound; the lower bound is always 0.
struct AugmentationOption {
    QCommandLineOption option;
    int maximum;
};

// Returns the fallback when the option is unset; otherwise the value must parse with toInt and lie
// in 0..maximum. For example, --gain 30 against a maximum of 24 fails with "--gain takes a whole
// number from 0 to 24".
int boundedOption(const QCommandLineParser &parser, const AugmentationOption &entry, int fallback)
{
    if (!parser.isSet(entry.option))
        return fallback;
    bool ok = false;
    const int value = parser.value(entry.option).toInt(&ok);
    if (!ok || value < 0 || value > entry.maximum)
        throw UsageError{QStringLiteral("--%1 takes a whole number from 0 to %2")
                             .arg(entry.option.names().front())
                             .arg(entry.maximum)};
    return value;
}

// rows[0], rows[1] and rows[2] are reported as train, validation and test.
QJsonObject publishedLine(const FeaturePreparationOutcome &outcome, const QStringList &log)
{
    return {{QStringLiteral("manifest"), outcome.manifestPath},
            {QStringLiteral("train"), double(outcome.rows[0])},
            {QStringLiteral("validation"), double(outcome.rows[1])},
            {QStringLiteral("test"), double(outcome.rows[2])},
            {QStringLiteral("train_originals"), double(outcome.trainOriginals)},
            {QStringLiteral("tensors"), double(outcome.totalRows())},
            {QStringLiteral("status"), featureStatusText(outcome)},
            {QStringLiteral("log"), QJsonArray::fromStringList(log)}};
}

} // namespace

// Builds a preparation request from the project and the optional augmentation settings, runs
// prepareFeatureRun, and prints one JSON line only when the run is published.
int runFeatures(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prepares a feature cache run of the verified split as Prepare features does, or with --augmented as "
        "Prepare augmented features does, and prints the manifest path and the row counts."));
    addProjectArgument(parser);
    const QCommandLineOption augmented(QStringLiteral("augmented"),
                                       QStringLiteral("Add variants of every TRAIN sample."));
    const QCommandLineOption noise(QStringLiteral("noise"),
                                   QStringLiteral("Mix real TRAIN background recordings into the variants."));
    // A default-constructed AugmentationSettings supplies the fallback for every setting the user
    // leaves unset.
    const AugmentationSettings defaults;
    const AugmentationOption copies{{QStringLiteral("copies"), QStringLiteral("Variants per TRAIN sample (0-10, default 2)."), QStringLiteral("n")}, 10};
    // The bound is the largest int because boundedOption parses with toInt; the value is then cast
    // to quint32.
    const AugmentationOption seed{{QStringLiteral("seed"), QStringLiteral("Seed (default 12345)."), QStringLiteral("s")}, 2147483647};
    const AugmentationOption gain{{QStringLiteral("gain"), QStringLiteral("Gain range +/- dB (0-24, default 6)."), QStringLiteral("db")}, 24};
    const AugmentationOption shift{{QStringLiteral("shift"), QStringLiteral("Shift range +/- ms (0-500, default 80)."), QStringLiteral("ms")}, 500};
    const AugmentationOption speed{{QStringLiteral("speed"), QStringLiteral("Speed range +/- % (0-20, default 5)."), QStringLiteral("pct")}, 20};
    const AugmentationOption snr{{QStringLiteral("snr"), QStringLiteral("Background SNR dB (0-60, default 20)."), QStringLiteral("db")}, 60};
    // A single list serves both to register the options and, without --augmented, to reject any
    // that were given.
    const AugmentationOption *settingsOptions[] = {&copies, &seed, &gain, &shift, &speed, &snr};
    parser.addOptions({augmented, noise});
    for (const AugmentationOption *entry : settingsOptions)
        parser.addOption(entry->option);
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    std::optional<AugmentationSettings> settings;
    // With --augmented, each setting is taken from its option or else from the defaults, and
    // --noise alone decides mixBackground.
    if (parser.isSet(augmented)) {
        settings = AugmentationSettings();
        settings->copies = boundedOption(parser, copies, defaults.copies);
        settings->seed = quint32(boundedOption(parser, seed, int(defaults.seed)));
        settings->gainDb = boundedOption(parser, gain, int(defaults.gainDb));
        settings->shiftMs = boundedOption(parser, shift, int(defaults.shiftMs));
        settings->speedPercent = boundedOption(parser, speed, int(defaults.speedPercent));
        settings->snrDb = boundedOption(parser, snr, int(defaults.snrDb));
        settings->mixBackground = parser.isSet(noise);
    } else {
        // Without --augmented, settings stays empty, so the request carries no augmentation. Any
        // augmentation option is then a usage error rather than being silently ignored.
        for (const AugmentationOption *entry : settingsOptions)
            if (parser.isSet(entry->option))
                throw UsageError{QStringLiteral("--%1 needs --augmented").arg(entry->option.names().front())};
        if (parser.isSet(noise))
            throw UsageError{QStringLiteral("--noise needs --augmented")};
    }

    const QString projectFile = QFileInfo(parser.positionalArguments().front()).absoluteFilePath();
    // The dataset is indexed with full verification before preparing features.
    IndexedDataset dataset(projectFile, true);
    const FeaturePreparationRequest request{projectFile, Project::fromJson(dataset.project), settings};
    QStringList log;
    FeaturePreparationHooks hooks;
    // Both hooks capture locals by reference, so they are valid only during the prepareFeatureRun
    // call below. exportEnded re-scans the same index with the request's project.
    hooks.log = [&log](const QString &line) { log.append(line); };
    hooks.exportEnded = [&] { return rescanFeatureDataset(dataset.index, request.projectFile, request.project); };
    const FeaturePreparationOutcome outcome = prepareFeatureRun(request, dataset.index, hooks);
    // A Failed stage refuses with the full preparation log; any other stage that is not Published
    // refuses with just the outcome's message.
    if (outcome.stage != FeaturePreparationOutcome::Stage::Published) {
        if (outcome.stage == FeaturePreparationOutcome::Stage::Failed)
            throw Refusal{preparationResultLog(outcome)};
        throw Refusal{outcome.message};
    }
    // On success the result log is appended after the lines the hook collected.
    log.append(preparationResultLog(outcome));
    printJsonLine(publishedLine(outcome, log));
    return kExitOk;
}
