// features_probe: runs the native variant maker and feature export for the Python cross-checks (the
// Log-Mel v1 feature itself is snxdata logmel).
//   features_probe augment WAV --sample-id ID --variant K [--seed S] [--gain G] [--shift S] [--speed P]
//                  [--snr D] [--noise] [--background-class] [--role R] [--background ID=WAV]...
//   features_probe export RUN_DIR SPEC.json
//     SPEC: {"classes": [...], "samples": [{"sample_id", "role", "class_id", "session_id", "pcm_sha256",
//            "background_class", "wav"}...], "backgrounds": [ids], "augmentation": {"copies", "seed", "gain",
//            "shift", "speed", "snr", "noise"} (optional)}; writes the split files and manifest.json.
// Prints one JSON line; exit 2 with the message on stderr when the input is refused, 64 on a usage error.
#include "audio/WavCodec.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "features/FeatureExport.h"
#include "features/VariantMaker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>

namespace {

// Exit 2 marks input the native code refused, with the reason on stderr; 64 marks a malformed
// command line, so a caller can tell the two apart.
constexpr int kExitRefused = 2;
constexpr int kExitUsage = 64;

// Writes the refusal reason as one stderr line and yields kExitRefused, so each caller can simply
// return its result.
int refuse(const QString &message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return kExitRefused;
}

// Compact serialization keeps the whole result on a single stdout line, which is then ended with a
// newline.
void printJson(const QJsonObject &object)
{
    std::fputs(QJsonDocument(object).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
}

// Parses the command's arguments; returns -1 to go on, else the exit code.
int parseArguments(QCommandLineParser &parser, const QStringList &arguments, int positionals = 2)
{
    // Both commands share the help option and the first two positional names. The command word
    // itself counts as positional 0, because the list still starts with the program name, which
    // parse() skips.
    parser.addHelpOption();
    parser.addPositionalArgument("command", "augment or export");
    parser.addPositionalArgument("input", "PCM16 WAV file, or the run folder and the export description");
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return kExitUsage;
    }
    if (parser.isSet("help")) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // augment passes 2 (the command and the WAV) and export passes 3 (the command, the run folder
    // and the description). Any other count prints the help to stderr as a usage error.
    if (parser.positionalArguments().size() != positionals) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return kExitUsage;
    }
    // -1 serves as the "go on" value because 0 is a real exit code, returned after --help.
    return -1;
}

double numberOption(const QCommandLineParser &parser, const QString &name, double fallback, bool *ok)
{
    if (!parser.isSet(name))
        return fallback;
    bool valid = false;
    const double value = parser.value(name).toDouble(&valid);
    *ok = *ok && valid;
    return value;
}

int runAugment(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({"sample-id", "Sample id of the source.", "id"});
    parser.addOption({"variant", "Variant number k.", "k"});
    parser.addOption({"seed", "User seed.", "s"});
    parser.addOption({"gain", "Gain range in dB.", "g"});
    parser.addOption({"shift", "Shift range in ms.", "ms"});
    parser.addOption({"speed", "Speed range in percent.", "p"});
    parser.addOption({"snr", "Target SNR in dB.", "db"});
    parser.addOption({"noise", "Mix a TRAIN background."});
    parser.addOption({"background-class", "The source's class is of type background."});
    parser.addOption({"role", "Verified role of the source (default train).", "role"});
    parser.addOption({"background", "A TRAIN background recording.", "id=wav"});
    // parseArguments returns -1 to continue, so any value of 0 or more (help or a usage error)
    // ends the command here.
    if (const int exit = parseArguments(parser, arguments); exit >= 0)
        return exit;
    AugmentationSettings settings;
    // ok starts false unless both required options are given, and each numberOption call below can
    // only lower it. Absent optional values keep the AugmentationSettings defaults.
    bool ok = parser.isSet("sample-id") && parser.isSet("variant");
    settings.seed = quint32(numberOption(parser, "seed", settings.seed, &ok));
    settings.gainDb = numberOption(parser, "gain", settings.gainDb, &ok);
    settings.shiftMs = numberOption(parser, "shift", settings.shiftMs, &ok);
    settings.speedPercent = numberOption(parser, "speed", settings.speedPercent, &ok);
    settings.snrDb = numberOption(parser, "snr", settings.snrDb, &ok);
    settings.mixBackground = parser.isSet("noise");
    // The fallback 1 is never used on a valid run, because --variant is required above. A value
    // such as 2.7 truncates to 2.
    const int k = int(numberOption(parser, "variant", 1, &ok));
    QMap<QString, QString> backgroundFiles;
    // Each --background is split at its first '=': "bg1=/tmp/n.wav" gives the key "bg1" and the
    // path "/tmp/n.wav". No '=' (index -1) or a leading '=' (index 0, empty id) clears ok. A
    // repeated id keeps its last path, and QMap returns its keys sorted, so sampleIds come out in
    // id order rather than command-line order.
    for (const QString &entry : parser.values("background")) {
        const int split = entry.indexOf('=');
        ok = ok && split > 0;
        backgroundFiles.insert(entry.left(split), entry.mid(split + 1));
    }
    if (!ok) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return kExitUsage;
    }
    VariantSource source;
    source.sampleId = parser.value("sample-id");
    source.role = parser.isSet("role") ? parser.value("role") : QStringLiteral("train");
    source.backgroundClass = parser.isSet("background-class");
    QString error;
    // The WAV is positional 1, right after the command. A read failure is a refusal (exit 2), not
    // a usage error.
    if (!readPcmClipFile(parser.positionalArguments().at(1), &source.clip, &error))
        return refuse(error);
    BackgroundLibrary library;
    library.sampleIds = backgroundFiles.keys();
    // The reader captures backgroundFiles by reference, which holds only while this function runs;
    // that covers the makeVariant call. An id missing from the map hands an empty path to
    // readPcmClipFile.
    library.read = [&backgroundFiles](const QString &id, PcmClip *clip, QString *message) {
        return readPcmClipFile(backgroundFiles.value(id), clip, message);
    };
    const std::optional<Variant> variant = makeVariant(source, settings, k, library, &error);
    if (!variant)
        return refuse(error);
    QJsonArray samples;
    // Decodes the variant as little-endian 16-bit PCM: the low byte, then the high byte shifted
    // up. The quint16-to-qint16 cast restores the sign, so bytes FF 7F give 32767 and FF FF give
    // -1. The i + 1 bound skips a trailing odd byte.
    const auto *pcm = reinterpret_cast<const unsigned char *>(variant->clip.pcm.constData());
    for (int i = 0; i + 1 < variant->clip.pcm.size(); i += 2)
        samples.append(int(qint16(quint16(pcm[i] | (pcm[i + 1] << 8)))));
    printJson({{"record", variant->record.toJson()}, {"samples", samples},
               {"rate", double(variant->clip.sampleRate)}, {"channels", double(variant->clip.channels)}});
    return 0;
}

int runExport(const QStringList &arguments)
{
    QCommandLineParser parser;
    // export expects three positionals: the command, RUN_DIR and SPEC.json.
    if (const int exit = parseArguments(parser, arguments, 3); exit >= 0)
        return exit;
    QJsonObject spec;
    // Any failure to get a JSON object out of the description file, including an unreadable file,
    // ends in the same refusal with exit 2.
    if (!parseJsonObject(readFileOrEmpty(parser.positionalArguments().at(2), 1 << 24), &spec))
        return refuse("unreadable export description");
    FeatureExportInput input;
    input.runDir = parser.positionalArguments().at(1);
    input.classes = spec.value("classes").toArray();
    QMap<QString, QString> wavs;
    // Each sample's metadata is appended to input.samples in spec order, while its WAV path is
    // keyed by sample_id. With a repeated sample_id both records are kept, but the later path
    // wins. Missing keys read as empty strings or false.
    for (const QJsonValue &value : spec.value("samples").toArray()) {
        const QJsonObject sample = value.toObject();
        input.samples.append({sample.value("sample_id").toString(), sample.value("role").toString(),
                              sample.value("class_id").toString(), sample.value("session_id").toString(),
                              sample.value("pcm_sha256").toString(), sample.value("background_class").toBool()});
        wavs.insert(sample.value("sample_id").toString(), sample.value("wav").toString());
    }
    for (const QJsonValue &id : spec.value("backgrounds").toArray())
        input.backgroundIds.append(id.toString());
    // Without this key, input.augmentation keeps its default. With it, any missing field reads as
    // 0 or false; for example, no "copies" gives copies 0.
    if (spec.contains("augmentation")) {
        const QJsonObject a = spec.value("augmentation").toObject();
        AugmentationSettings settings;
        settings.copies = a.value("copies").toInt();
        settings.seed = quint32(a.value("seed").toDouble());
        settings.gainDb = a.value("gain").toDouble();
        settings.shiftMs = a.value("shift").toDouble();
        settings.speedPercent = a.value("speed").toDouble();
        settings.snrDb = a.value("snr").toDouble();
        settings.mixBackground = a.value("noise").toBool();
        input.augmentation = settings;
    }
    // Maps a sample id to the WAV path from the spec. Like the augment reader, it captures a local
    // map by reference and is used only by writeFeatureSplits below.
    input.readSample = [&wavs](const QString &id, PcmClip *clip, QString *error) {
        return readPcmClipFile(wavs.value(id), clip, error);
    };
    FeatureManifest manifest;
    // These three descriptive fields come only from the spec's top level; absent ones become empty
    // strings.
    manifest.projectFile = spec.value("project_file").toString();
    manifest.datasetRoot = spec.value("dataset_root").toString();
    manifest.datasetFingerprint = spec.value("dataset_fingerprint").toString();
    manifest.classes = input.classes;
    QString error;
    // The splits are written first and receive the manifest by pointer. Only after they succeed is
    // the creation time stamped and manifest.json written, so a refused split means this run
    // writes no manifest.
    if (!writeFeatureSplits(input, &manifest, &error))
        return refuse(error);
    manifest.createdUtc = QDateTime::currentDateTimeUtc();
    if (!writeFeatureManifest(input.runDir, manifest, &error))
        return refuse(error);
    // The printed path is RUN_DIR joined with kFeatureManifestName.
    printJson({{"manifest", QDir(input.runDir).filePath(kFeatureManifestName)}});
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The application object must exist before QCoreApplication::arguments() can be read.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Entry 0 is the program, so the command word is entry 1. The full list, program name
    // included, is handed to the subcommand so its parser sees the layout it expects.
    const QString command = arguments.size() > 1 ? arguments.at(1) : QString();
    if (command == "augment")
        return runAugment(arguments);
    if (command == "export")
        return runExport(arguments);
    std::fputs("Usage: features_probe (augment | export) ARGUMENTS; --help lists the options\n", stderr);
    return kExitUsage;
}
