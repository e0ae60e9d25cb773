// snxdata voices and synthesize: the speech engines and voices found on this machine, and synthesized
// samples for the project's vocabulary written into its dataset as guided recording writes them.
#include "SnxdataCommand.h"

#include "dataset/SessionRoles.h"
#include "synthesis/BackgroundKinds.h"
#include "synthesis/SynthesisRun.h"

#include <QJsonArray>

#include <cstdio>

namespace {

// NAME=VALUE options keyed by class name; UsageError for another form or an unknown class.
QMap<QString, QString> classValues(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   const QVector<ClassRecord> &vocabulary)
{
    QMap<QString, QString> values;
    for (const QString &entry : parser.values(option)) {
        const int equals = entry.indexOf(QLatin1Char('='));
        const QString name = entry.left(equals);
        const bool known = std::any_of(vocabulary.begin(), vocabulary.end(), [&name](const ClassRecord &c) { return c.name == name; });
        if (equals <= 0 || !known)
            throw UsageError{QStringLiteral("--%1 takes CLASS=VALUE with a class name of the vocabulary: %2")
                                 .arg(option.names().front(), entry)};
        values.insert(name, entry.mid(equals + 1));
    }
    return values;
}

int wholeNumber(const QString &text, const QString &option, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        throw UsageError{QStringLiteral("--%1 takes a whole number of at least %2").arg(option).arg(minimum)};
    return value;
}

std::array<int, 3> spreadOption(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        throw UsageError{QStringLiteral("--spread takes TRAIN/VALIDATION/TEST percentages, like 70/15/15")};
    return {{wholeNumber(parts[0], QStringLiteral("spread"), 0), wholeNumber(parts[1], QStringLiteral("spread"), 0),
             wholeNumber(parts[2], QStringLiteral("spread"), 0)}};
}

QVector<VoiceChoice> voiceOptions(const QStringList &voices, const QStringList &roles)
{
    QVector<VoiceChoice> choices;
    for (const QString &text : voices) {
        VoiceChoice choice;
        if (!parseVoiceChoice(text, &choice))
            throw UsageError{QStringLiteral("--voice takes ENGINE:VOICE or ENGINE:VOICE:PROFILES: ") + text};
        choices << choice;
    }
    for (const QString &text : roles) {
        const int equals = text.lastIndexOf(QLatin1Char('='));
        const int role = splitRoleIndex(text.mid(equals + 1));
        auto voice = std::find_if(choices.begin(), choices.end(), [&](const VoiceChoice &c) {
            return c.engine + QLatin1Char(':') + c.voice == text.left(equals);
        });
        if (equals <= 0 || role < 0 || voice == choices.end())
            throw UsageError{QStringLiteral("--role takes ENGINE:VOICE=train|validation|test of a chosen voice: ") + text};
        voice->role = role;
    }
    return choices;
}

class PrintingObserver : public SynthesisObserver
{
public:
    bool progress(int, int, const QString &) override { return true; }
    void written(const SynthesizedSample &sample) override
    {
        printJsonLine({{QStringLiteral("sample_id"), sample.sampleId},
                       {QStringLiteral("wav"), sample.wavPath},
                       {QStringLiteral("class"), sample.className},
                       {QStringLiteral("session_id"), sample.sessionId},
                       {QStringLiteral("speaker"), sample.speaker},
                       {QStringLiteral("role"), sample.role},
                       {QStringLiteral("pcm_sha256"), sample.pcmSha256},
                       {QStringLiteral("conditions"), sample.conditions}});
    }
};

} // namespace

int runVoices(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the speech engines synthesis drives, whether each is installed (with the Debian package that "
        "brings it) and its voices here, the collections of human speech installed (held-out ones are never "
        "written), and the background kinds."));
    const QCommandLineOption humanRoot(QStringLiteral("human-speech-root"),
                                       QStringLiteral("Where the human speech packages are installed (default /)."),
                                       QStringLiteral("dir"), QStringLiteral("/"));
    parser.addOption(humanRoot);
    if (!parseCommandLine(parser, args, 0, 0))
        return kExitOk;
    for (const EngineVoices &engine : detectVoices())
        printJsonLine({{QStringLiteral("engine"), engine.engine.id},
                       {QStringLiteral("installed"), engine.installed},
                       {QStringLiteral("package"), engine.engine.package},
                       {QStringLiteral("voices"), QJsonArray::fromStringList(engine.voices)}});
    for (const HumanCollection &collection : installedHumanSpeech({}, parser.value(humanRoot)))
        printJsonLine({{QStringLiteral("human_speech"), collection.id},
                       {QStringLiteral("package"), collection.package},
                       {QStringLiteral("recordings"), int(collection.recordings.size())},
                       {QStringLiteral("pattern"), collection.pattern},
                       {QStringLiteral("held_out"), collection.heldOut}});
    printJsonLine({{QStringLiteral("background_kinds"), QJsonArray::fromStringList(backgroundKindIds())}});
    return kExitOk;
}

int runSynthesize(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Synthesizes samples of the vocabulary with the chosen voices into the project's dataset: every voice "
        "profile is a speaker with a session of its own, reserved for its role. Prints a line per written sample "
        "and a summary. An unknown word a voice cannot say is replaced by another word of its pool; the summary "
        "lists such words in unsaid_words."));
    addProjectArgument(parser);
    const QCommandLineOption voice(QStringLiteral("voice"), QStringLiteral("ENGINE:VOICE[:PROFILES] (repeatable)."), QStringLiteral("voice"));
    const QCommandLineOption role(QStringLiteral("role"), QStringLiteral("ENGINE:VOICE=ROLE for a chosen voice."), QStringLiteral("voice=role"));
    const QCommandLineOption classOption(QStringLiteral("class"), QStringLiteral("Class name to synthesize (repeatable; default all)."), QStringLiteral("name"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("CLASS=TEXT a command says (default: its name in lower case)."), QStringLiteral("class=text"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language of the texts and word lists, comma-separated for UNKNOWN words (default en)."), QStringLiteral("lang"));
    const QCommandLineOption takes(QStringLiteral("takes"), QStringLiteral("Takes per speaker and class (default 4)."), QStringLiteral("n"));
    const QCommandLineOption classTakes(QStringLiteral("class-takes"), QStringLiteral("CLASS=N takes of one class."), QStringLiteral("class=n"));
    const QCommandLineOption background(QStringLiteral("background"), QStringLiteral("Background kind (repeatable; default all but babble)."), QStringLiteral("kind"));
    const QCommandLineOption spread(QStringLiteral("spread"), QStringLiteral("Percent of voices per role (default 70/15/15)."), QStringLiteral("t/v/t"));
    const QCommandLineOption mixed(QStringLiteral("mixed"), QStringLiteral("Spread every voice profile on its own, not whole voices."));
    const QCommandLineOption plain(QStringLiteral("no-variation"), QStringLiteral("Plain takes: no tempo, pitch, room or noise variation."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed (default 1)."), QStringLiteral("s"));
    const QCommandLineOption otherSpeech(QStringLiteral("other-speech"), QStringLiteral("UNKNOWN classes also say words of every installed word list, in every language espeak-ng speaks."));
    const QCommandLineOption nearMiss(QStringLiteral("near-miss"), QStringLiteral("A quarter of the UNKNOWN takes say words that sound close to a command text."));
    const QCommandLineOption humanSpeech(QStringLiteral("human-speech"), QStringLiteral("Every installed collection of human recordings that is not held out speaks UNKNOWN takes as a speaker of its own."));
    const QCommandLineOption humanRoot(QStringLiteral("human-speech-root"), QStringLiteral("Where the human speech packages are installed (default /)."), QStringLiteral("dir"), QStringLiteral("/"));
    parser.addOptions({voice, role, classOption, text, language, takes, classTakes, background, spread, mixed, plain, seed, otherSpeech, nearMiss,
                       humanSpeech, humanRoot});
    if (!parseCommandLine(parser, args, 1, 1))
        return kExitOk;
    const DatasetProject dataset = openDatasetProject(parser.positionalArguments().front());
    SynthesisRequest request;
    request.datasetDir = dataset.datasetDir;
    request.voices = voiceOptions(parser.values(voice), parser.values(role));
    request.variation = !parser.isSet(plain);
    request.disjointVoices = !parser.isSet(mixed);
    request.otherSpeech = parser.isSet(otherSpeech);
    request.nearMiss = parser.isSet(nearMiss);
    request.humanSpeech = parser.isSet(humanSpeech);
    request.humanSpeechRoot = parser.value(humanRoot);
    if (parser.isSet(spread))
        request.spread = spreadOption(parser.value(spread));
    if (parser.isSet(seed))
        request.seed = quint64(wholeNumber(parser.value(seed), QStringLiteral("seed"), 0));
    if (parser.isSet(background))
        request.backgroundKinds = parser.values(background);
    const QMap<QString, QString> texts = classValues(parser, text, dataset.vocabulary);
    const QMap<QString, QString> takeCounts = classValues(parser, classTakes, dataset.vocabulary);
    const QStringList languages = parser.isSet(language) ? parser.value(language).split(QLatin1Char(','), Qt::SkipEmptyParts)
                                                         : QStringList{QStringLiteral("en")};
    const int defaultTakes = parser.isSet(takes) ? wholeNumber(parser.value(takes), QStringLiteral("takes"), 0) : 4;
    const QStringList chosen = parser.values(classOption);
    for (const QString &name : chosen)
        if (std::none_of(dataset.vocabulary.begin(), dataset.vocabulary.end(), [&name](const ClassRecord &c) { return c.name == name; }))
            throw UsageError{QStringLiteral("no vocabulary class is named ") + name};
    for (const ClassRecord &entry : dataset.vocabulary) {
        if (!chosen.isEmpty() && !chosen.contains(entry.name))
            continue;
        const int count = takeCounts.contains(entry.name) ? wholeNumber(takeCounts.value(entry.name), QStringLiteral("class-takes"), 0) : defaultTakes;
        request.classes.append({entry, texts.value(entry.name, entry.name.toLower()), languages, count});
    }
    const SynthesisPlan plan = planSynthesis(request, detectVoices());
    PrintingObserver observer;
    const SynthesisOutcome outcome = runSynthesis(request, plan, observer);
    if (!outcome.refusal.isEmpty())
        throw Refusal{outcome.refusal};
    QJsonObject summary{{QStringLiteral("written"), int(outcome.written.size())},
                        {QStringLiteral("planned"), plan.total()},
                        {QStringLiteral("speakers"), int(plan.speakers.size())},
                        {QStringLiteral("complete"), outcome.stopReason.isEmpty()},
                        {QStringLiteral("stopped"), outcome.stopReason}};
    if (!plan.nearMissBy().isEmpty())
        summary.insert(QStringLiteral("near_miss_by"), plan.nearMissBy());
    QJsonArray unsaid;
    for (const UnsaidWord &word : outcome.unsaid)
        unsaid.append(QJsonObject{{QStringLiteral("voice"), word.voice}, {QStringLiteral("word"), word.word}});
    if (!unsaid.isEmpty())
        summary.insert(QStringLiteral("unsaid_words"), unsaid);
    printJsonLine(summary);
    if (!outcome.stopReason.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(outcome.stopReason));
    return outcome.stopReason.isEmpty() ? kExitOk : kExitFailure;
}
