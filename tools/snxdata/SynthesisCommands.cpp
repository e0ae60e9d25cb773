// snxdata voices, synthesize and stream: the speech engines and voices found on this machine, synthesized
// samples for the project's vocabulary written into its dataset as guided recording writes them, and a
// labelled test stream of the same speakers.
#include "SnxdataCommand.h"

#include "dataset/SessionRoles.h"
#include "synthesis/BackgroundKinds.h"
#include "synthesis/SynthesisRun.h"
#include "synthesis/SynthesisStream.h"

#include <QJsonArray>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>

namespace {

// NAME=VALUE options keyed by class name; UsageError for another form or an unknown class.
QMap<QString, QString> classValues(const QCommandLineParser &parser, const QCommandLineOption &option,
                                   const QVector<ClassRecord> &vocabulary)
{
    // The first '=' splits each entry, so a value may contain '='. For example, "Stop=stop now"
    // maps class "Stop" to "stop now". Class names must match a vocabulary name exactly, and a
    // class given twice keeps its last value.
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

// Only a lower bound is checked. Anything toInt rejects, including numbers beyond int, is a usage
// error naming the option.
int wholeNumber(const QString &text, const QString &option, int minimum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum)
        throw UsageError{QStringLiteral("--%1 takes a whole number of at least %2").arg(option).arg(minimum)};
    return value;
}

// Expects exactly three '/'-separated whole numbers of at least 0. For example, "70/15/15" gives
// {70, 15, 15}.
std::array<int, 3> spreadOption(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        throw UsageError{QStringLiteral("--spread takes TRAIN/VALIDATION/TEST percentages, like 70/15/15")};
    return {{wholeNumber(parts[0], QStringLiteral("spread"), 0), wholeNumber(parts[1], QStringLiteral("spread"), 0),
             wholeNumber(parts[2], QStringLiteral("spread"), 0)}};
}

// Parses every --voice first, so that each --role can then name any chosen voice regardless of the
// order of the options.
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
        // The role text after the last '=' must be a role name. The part before it must equal
        // ENGINE:VOICE of a chosen voice, so a profile list is never part of the match.
        const int equals = text.lastIndexOf(QLatin1Char('='));
        const int role = splitRoleIndex(text.mid(equals + 1));
        auto voice = std::find_if(choices.begin(), choices.end(), [&](const VoiceChoice &c) {
            return c.engine + QLatin1Char(':') + c.voice == text.left(equals);
        });
        // An unparsable role, a missing name or a voice not chosen with --voice is a usage error.
        // When several choices share ENGINE:VOICE, only the first found receives the role.
        if (equals <= 0 || role < 0 || voice == choices.end())
            throw UsageError{QStringLiteral("--role takes ENGINE:VOICE=train|validation|test of a chosen voice: ") + text};
        voice->role = role;
    }
    return choices;
}

// Reports each written sample as its own JSON line as soon as synthesis writes it. progress always
// returns true, so this observer never stops a run.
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

// A comma-separated list with empty items dropped. The default is ["en"] only when the option is
// absent; "--language ," yields an empty list.
QStringList languageOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    return parser.isSet(option) ? parser.value(option).split(QLatin1Char(','), Qt::SkipEmptyParts) : QStringList{QStringLiteral("en")};
}

// One object per word a voice could not say, with that voice's name.
QJsonArray unsaidWords(const QVector<UnsaidWord> &words)
{
    QJsonArray unsaid;
    for (const UnsaidWord &word : words)
        unsaid.append(QJsonObject{{QStringLiteral("voice"), word.voice}, {QStringLiteral("word"), word.word}});
    return unsaid;
}

// Set by the signal handler and read by the stream's progress check and by runStream after the
// stream ends.
std::atomic<bool> g_interrupted{false};

void interrupt(int)
{
    g_interrupted = true;
}

// SIGINT and SIGTERM cancel the stream between utterances, so that nothing half made is left.
class InterruptibleProgress : public StreamObserver
{
public:
    // The handlers are installed for the object's lifetime only. The destructor puts back the
    // default actions rather than any earlier handlers.
    InterruptibleProgress()
    {
        std::signal(SIGINT, interrupt);
        std::signal(SIGTERM, interrupt);
    }
    ~InterruptibleProgress() override
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    // Prints a line only when the made seconds exceed the last printed value, rounded to two
    // decimals (12.3456 prints 12.35). Returning false after a signal tells the stream to stop.
    bool progress(double seconds, double totalSeconds) override
    {
        if (seconds > m_printed) {
            m_printed = seconds;
            printJsonLine({{QStringLiteral("seconds"), std::round(seconds * 100.0) / 100.0},
                           {QStringLiteral("total_seconds"), totalSeconds}});
        }
        return !g_interrupted;
    }

private:
    double m_printed = 0.0;
};

} // namespace

// Takes no positional argument. It prints one line per speech engine, one per installed human
// speech collection under the chosen root, and a final line with the background kinds.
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

// Builds a synthesis request from the options, plans it against the voices detected here, and runs
// it. Each written sample is printed as it is made, followed by a summary. The exit code is 1 when
// the run stopped before completing the plan.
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
    // Only the project and its dataset directory are needed; no index is scanned before synthesis
    // writes into the dataset.
    const DatasetProject dataset = openDatasetProject(parser.positionalArguments().front());
    SynthesisRequest request;
    request.datasetDir = dataset.datasetDir;
    request.voices = voiceOptions(parser.values(voice), parser.values(role));
    request.variation = !parser.isSet(plain);
    // Voices are spread over roles whole unless --mixed is given, in which case each profile is
    // spread on its own.
    request.disjointVoices = !parser.isSet(mixed);
    request.otherSpeech = parser.isSet(otherSpeech);
    request.nearMiss = parser.isSet(nearMiss);
    request.humanSpeech = parser.isSet(humanSpeech);
    request.humanSpeechRoot = parser.value(humanRoot);
    // Spread, seed and background kinds override the request's own defaults only when their
    // options are given.
    if (parser.isSet(spread))
        request.spread = spreadOption(parser.value(spread));
    if (parser.isSet(seed))
        request.seed = quint64(wholeNumber(parser.value(seed), QStringLiteral("seed"), 0));
    if (parser.isSet(background))
        request.backgroundKinds = parser.values(background);
    const QMap<QString, QString> texts = classValues(parser, text, dataset.vocabulary);
    const QMap<QString, QString> takeCounts = classValues(parser, classTakes, dataset.vocabulary);
    const QStringList languages = languageOption(parser, language);
    // Without --takes each class gets 4 takes; 0 is accepted.
    const int defaultTakes = parser.isSet(takes) ? wholeNumber(parser.value(takes), QStringLiteral("takes"), 0) : 4;
    const QStringList chosen = parser.values(classOption);
    // Every --class name is checked against the vocabulary before any class is added, so a
    // misspelt name fails before synthesis starts.
    for (const QString &name : chosen)
        if (std::none_of(dataset.vocabulary.begin(), dataset.vocabulary.end(), [&name](const ClassRecord &c) { return c.name == name; }))
            throw UsageError{QStringLiteral("no vocabulary class is named ") + name};
    // Classes are added in vocabulary order, limited to the --class names when any are given. A
    // class's text defaults to its lower-cased name, so "Stop" says "stop".
    for (const ClassRecord &entry : dataset.vocabulary) {
        if (!chosen.isEmpty() && !chosen.contains(entry.name))
            continue;
        // A --class-takes value is parsed only when its class is added, so a class left out by
        // --class never has its count checked.
        const int count = takeCounts.contains(entry.name) ? wholeNumber(takeCounts.value(entry.name), QStringLiteral("class-takes"), 0) : defaultTakes;
        request.classes.append({entry, texts.value(entry.name, entry.name.toLower()), languages, count});
    }
    const SynthesisPlan plan = planSynthesis(request, detectVoices());
    PrintingObserver observer;
    const SynthesisOutcome outcome = runSynthesis(request, plan, observer);
    // A refusal from the run becomes exit code 2 with its message on standard error, and no
    // summary is printed.
    if (!outcome.refusal.isEmpty())
        throw Refusal{outcome.refusal};
    // The run is complete when there is no stop reason. "written" may then still differ from
    // "planned" only as runSynthesis reports it.
    QJsonObject summary{{QStringLiteral("written"), int(outcome.written.size())},
                        {QStringLiteral("planned"), plan.total()},
                        {QStringLiteral("speakers"), int(plan.speakers.size())},
                        {QStringLiteral("complete"), outcome.stopReason.isEmpty()},
                        {QStringLiteral("stopped"), outcome.stopReason}};
    if (!plan.nearMissBy().isEmpty())
        summary.insert(QStringLiteral("near_miss_by"), plan.nearMissBy());
    const QJsonArray unsaid = unsaidWords(outcome.unsaid);
    if (!unsaid.isEmpty())
        summary.insert(QStringLiteral("unsaid_words"), unsaid);
    printJsonLine(summary);
    // A stop reason is printed to standard error as well as in the summary, and gives exit code 1.
    if (!outcome.stopReason.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(outcome.stopReason));
    return outcome.stopReason.isEmpty() ? kExitOk : kExitFailure;
}

// Needs PROJECT and OUTDIR plus --minutes. It reads only the project's vocabulary, makes the
// stream while printing progress, and either prints a summary or reports that nothing was written.
int runStream(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Makes a labelled test stream in OUTDIR (a new or empty folder): stream.wav, 16 kHz mono PCM16, and "
        "words.tsv, a line START<TAB>END<TAB>CLASS (seconds) per command said. After 2 s of a faint noise floor "
        "(-62 to -52 dBFS), again and again a speaker of the chosen voices and profiles (the speakers synthesize "
        "makes for the same --voice and --seed) says a command of the vocabulary (60 %, labelled) or one to "
        "three other words (not labelled; words synthesis gives only TEST speakers, so none was heard in "
        "training), each utterance one varied take, with pauses of 0.6 to 3 s, until --minutes are full. The "
        "same seed gives the same files. A command a voice cannot say refuses the stream; an other word it "
        "cannot say is replaced by another (unsaid_words in the summary). Prints the seconds made while it "
        "works, then a summary. Measure a model with it:\n"
        "  snxrun eval --sweep --target-fa-per-hour 5 MODEL.vcm OUTDIR"));
    addProjectArgument(parser);
    parser.addPositionalArgument(QStringLiteral("OUTDIR"), QStringLiteral("Folder for stream.wav and words.tsv (new or empty)."));
    const QCommandLineOption voice(QStringLiteral("voice"), QStringLiteral("ENGINE:VOICE[:PROFILES] (repeatable)."), QStringLiteral("voice"));
    const QCommandLineOption minutes(QStringLiteral("minutes"), QStringLiteral("Length of the stream, at most %1 minutes.").arg(kMaxStreamMinutes), QStringLiteral("m"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed (default 1)."), QStringLiteral("s"));
    const QCommandLineOption text(QStringLiteral("text"), QStringLiteral("CLASS=TEXT a command says (default: its name in lower case)."), QStringLiteral("class=text"));
    const QCommandLineOption language(QStringLiteral("language"), QStringLiteral("Language of the texts and the other words, comma-separated for the words (default en)."), QStringLiteral("lang"));
    const QCommandLineOption otherSpeech(QStringLiteral("other-speech"), QStringLiteral("Other words also from every installed word list, in every language espeak-ng speaks."));
    parser.addOptions({voice, minutes, seed, text, language, otherSpeech});
    if (!parseCommandLine(parser, args, 2, 2))
        return kExitOk;
    // --minutes has no default, so its absence is a usage error rather than a silent length.
    if (!parser.isSet(minutes))
        throw UsageError{QStringLiteral("--minutes is required")};
    bool isNumber = false;
    StreamRequest request;
    request.minutes = parser.value(minutes).toDouble(&isNumber);
    if (!isNumber)
        throw UsageError{QStringLiteral("--minutes takes a number of minutes: ") + parser.value(minutes)};
    // Unlike synthesize, the stream needs the project's vocabulary but not its dataset directory.
    const QVector<ClassRecord> vocabulary = projectVocabulary(readProject(parser.positionalArguments().front()));
    request.outDir = parser.positionalArguments().back();
    // No roles are passed, since --role is not an option of this command.
    request.speech.voices = voiceOptions(parser.values(voice), {});
    request.speech.otherSpeech = parser.isSet(otherSpeech);
    if (parser.isSet(seed))
        request.speech.seed = quint64(wholeNumber(parser.value(seed), QStringLiteral("seed"), 0));
    request.speech.classes = streamClasses(vocabulary, classValues(parser, text, vocabulary), languageOption(parser, language));
    // Signal handlers stay active from here until progress goes out of scope at the end of the
    // function, covering all of makeStream.
    InterruptibleProgress progress;
    const StreamOutcome outcome = makeStream(request, detectVoices(), progress);
    if (!outcome.refusal.isEmpty())
        throw Refusal{outcome.refusal};
    // Both a cancellation and a failure leave nothing written and give exit code 1. A refusal has
    // already become exit code 2 above.
    if (outcome.cancelled || !outcome.failure.isEmpty()) {
        // Ctrl-C reaches the engines too, whose failure then only says that they were stopped.
        const bool cancelled = outcome.cancelled || g_interrupted;
        std::fprintf(stderr, "%s\n", qPrintable(cancelled ? QStringLiteral("Cancelled; nothing was written.")
                                                           : outcome.failure + QStringLiteral("; nothing was written.")));
        return kExitFailure;
    }
    // The summary reports the written stream and word list paths, the seconds made, the command
    // and other-word counts, and the speakers.
    QJsonObject summary{{QStringLiteral("stream"), outcome.wavPath},
                        {QStringLiteral("words"), outcome.wordsPath},
                        {QStringLiteral("seconds"), outcome.seconds},
                        {QStringLiteral("commands"), outcome.commands},
                        {QStringLiteral("other_words"), outcome.otherWords},
                        {QStringLiteral("speakers"), outcome.speakers}};
    const QJsonArray unsaid = unsaidWords(outcome.unsaid);
    if (!unsaid.isEmpty())
        summary.insert(QStringLiteral("unsaid_words"), unsaid);
    printJsonLine(summary);
    return kExitOk;
}
