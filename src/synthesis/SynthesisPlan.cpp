/*
 * Checks a synthesis request against the detected engines and the dataset directory and turns it
 * into a plan; the first check that fails puts its message in the plan's refusal, and only a plan
 * without a refusal gets speakers. planSynthesis checks the dataset and then hands over to
 * planSpeech, which checks in turn the installed engines, the voices, the classes, the word
 * choices, each unknown class's word lists and the human speech. The speakers are the profiles of
 * each voice choice, with roles spread per engine from the run's seed, followed by the installed
 * human collections, whose roles are spread the same way. Sample counts and time estimates are
 * computed from the raw request, before any check.
 */
#include "synthesis/SynthesisPlan.h"

#include "common/AtomicFile.h"
#include "dataset/DatasetLayout.h"
#include "synthesis/BackgroundKinds.h"
#include "synthesis/PhonemeNeighbours.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Seconds one core spends on a sample of each engine with variation, measured on the shared 2-core
// machine (about 16 samples per second with both cores over the three engines), and on a background clip.
double secondsPerSample(const QString &engine)
{
    // Any engine other than festival and flite, espeak-ng among them, is counted at 0.12 seconds.
    if (engine == QLatin1String("festival"))
        return 0.14;
    if (engine == QLatin1String("flite"))
        return 0.10;
    return 0.12;
}

constexpr double kSecondsPerBackground = 0.01;
constexpr double kSecondsPerHumanTake = 0.03; // sox decodes and resamples one recording
// The estimate assumes this many takes are synthesized at once and divides the total by it.
constexpr int kWorkers = 2;

QString refusalOfInstall(const QVector<EngineVoices> &detected)
{
    // A refusal only when no engine at all is installed; it then lists the package of every
    // engine.
    if (std::none_of(detected.begin(), detected.end(), [](const EngineVoices &e) { return e.installed; })) {
        QStringList packages;
        for (const EngineVoices &engine : detected)
            packages << engine.engine.package;
        return QStringLiteral("No speech engine is installed (Debian packages: %1).").arg(packages.join(QStringLiteral(", ")));
    }
    return {};
}

QString refusalOfVoice(const VoiceChoice &choice, const QVector<EngineVoices> &detected)
{
    const auto engine = std::find_if(detected.begin(), detected.end(),
                                     [&choice](const EngineVoices &e) { return e.engine.id == choice.engine; });
    if (engine == detected.end())
        return QStringLiteral("Unknown speech engine: %1.").arg(choice.engine);
    if (!engine->installed)
        return QStringLiteral("%1 is not installed (Debian package %2).").arg(choice.engine, engine->engine.package);
    if (!engine->voices.contains(choice.voice))
        return QStringLiteral("%1 has no voice %2 on this machine.").arg(choice.engine, choice.voice);
    // A profile count below 1 is refused last, after the engine and the voice have passed their
    // checks.
    if (choice.profiles < 1)
        return QStringLiteral("A voice needs at least one profile.");
    return {};
}

QString refusalOfClass(const ClassSpeech &speech, const QStringList &kinds)
{
    if (speech.takes < 0)
        return QStringLiteral("The number of takes cannot be negative.");
    // A class with no takes is not checked any further.
    if (speech.takes == 0)
        return {};
    if (speech.entry.type == snx::ClassType::Command && speech.text.trimmed().isEmpty())
        return QStringLiteral("Enter the text to speak for %1.").arg(speech.entry.name);
    if (speech.entry.type != snx::ClassType::Background && speech.languages.isEmpty())
        return QStringLiteral("Choose a language for %1.").arg(speech.entry.name);
    // The background kinds apply to the whole request; they are checked for each background class
    // that has takes.
    if (speech.entry.type == snx::ClassType::Background) {
        if (kinds.isEmpty())
            return QStringLiteral("Choose at least one background kind for %1.").arg(speech.entry.name);
        for (const QString &kind : kinds)
            if (!findBackgroundKind(kind))
                return QStringLiteral("Unknown background kind: %1.").arg(kind);
    }
    return {};
}

// The words of one unknown-type class, with the refusal when there are too few for its takes.
UnknownWords wordsOfClass(const SynthesisRequest &request, const ClassSpeech &speech, const QVector<SpokenWord> &commands,
                          const QVector<EngineVoices> &detected)
{
    QStringList languages = speech.languages;
    QStringList sayIn;
    // With otherSpeech, the class's languages are extended by every installed word-list language,
    // and sayIn becomes espeak-ng's languages when it is installed; without it, sayIn stays empty.
    if (request.otherSpeech) {
        for (const QString &language : installedWordListLanguages())
            if (!languages.contains(language))
                languages << language;
        for (const EngineVoices &engine : detected)
            if (engine.installed && engine.engine.id == QLatin1String("espeak-ng"))
                sayIn = engine.languages;
    }
    UnknownWords words = unknownWords(languages, commands, sayIn);
    const int near = nearMissTakes(request, speech.takes);
    if (!words.error.isEmpty())
        return words;
    if (near > 0) {
        // Near-miss words are chosen by comparing phonemes through readPhonemes, only when the
        // word lists loaded and some near-miss takes are wanted; nearBy keeps the description of
        // how they were chosen.
        words.nearBy = chooseNearMissByPhonemes(&words, commands, readPhonemes).described();
    }
    // Example: 20 takes with nearMiss give 5 near-miss takes, so at least 15 heard and 15 unheard
    // words are needed, plus at least 5 near-heard and 5 near-unheard.
    if (words.heard.size() < speech.takes - near || words.unheard.size() < speech.takes - near)
        words.error = QStringLiteral("The word list has too few words for %1 takes of %2.").arg(speech.takes).arg(speech.entry.name);
    else if (words.nearHeard.size() < near || words.nearUnheard.size() < near)
        words.error = QStringLiteral("Too few near-miss words for %1 takes of %2.").arg(near).arg(speech.entry.name);
    return words;
}

bool hasTakesOfType(const SynthesisRequest &request, snx::ClassType type)
{
    return std::any_of(request.classes.begin(), request.classes.end(),
                       [type](const ClassSpeech &speech) { return speech.entry.type == type && speech.takes > 0; });
}

QString refusalOfWordChoices(const SynthesisRequest &request, const QVector<SpokenWord> &commands)
{
    // True when any chosen background kind is made of speech; ids that are not known kinds count
    // as false here.
    const bool speechKind = std::any_of(request.backgroundKinds.begin(), request.backgroundKinds.end(), [](const QString &id) {
        const BackgroundKind *kind = findBackgroundKind(id);
        return kind && kind->madeOfSpeech();
    });
    if (speechKind && hasTakesOfType(request, snx::ClassType::Background)
        && !hasTakesOfType(request, snx::ClassType::Unknown))
        return QStringLiteral("Speech babble needs a class of type unknown with takes.");
    if (!request.otherSpeech && !request.nearMiss)
        return {};
    if (!hasTakesOfType(request, snx::ClassType::Unknown))
        return QStringLiteral("Other speech and near-miss words need a class of type unknown with takes.");
    if (request.nearMiss && commands.isEmpty())
        return QStringLiteral("Near-miss words need a command class.");
    return {};
}

QString refusalOfDataset(const SynthesisRequest &request)
{
    if (!request.projectSaved)
        return QStringLiteral("Save the project before synthesizing samples.");
    const QFileInfo dataset(request.datasetDir);
    const QFileInfo guided(guidedDirectory(request.datasetDir));
    // The guided directory may be missing, but it must not be a symbolic link, and if it exists it
    // must be a writable directory.
    if (request.datasetDir.isEmpty() || !dataset.isDir() || !dataset.isWritable() || isSymbolicLink(guidedDirectory(request.datasetDir))
        || (guided.exists() && (!guided.isDir() || !guided.isWritable())))
        return QStringLiteral("The dataset directory is not writable: %1").arg(request.datasetDir);
    return {};
}

// The roles of n units (voices or speakers) in the given order: the shuffled units take TRAIN,
// VALIDATION and TEST by cumulative rounding of the spread.
QVector<int> spreadRoles(int n, const std::array<int, 3> &spread, SynthesisRandom &random)
{
    QVector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // Shuffles the unit order by swapping from the back with drawn positions, so the same seed and
    // key always give the same order.
    for (int i = n - 1; i > 0; --i)
        std::swap(order[i], order[random.integer(0, i + 1)]);
    // The sum is at least 1, so an all-zero spread does not divide by zero; both ends are then 0
    // and every unit gets TEST.
    const int sum = std::max(1, spread[0] + spread[1] + spread[2]);
    // Example: 3 units with spread {80,10,10} give trainEnd lround(2.4)=2 and validationEnd
    // lround(2.7)=3, so 2 TRAIN, 1 VALIDATION and no TEST.
    const int trainEnd = int(std::lround(double(n) * spread[0] / sum));
    const int validationEnd = int(std::lround(double(n) * (spread[0] + spread[1]) / sum));
    QVector<int> roles(n);
    for (int position = 0; position < n; ++position)
        roles[order[position]] = position < trainEnd ? 0 : position < validationEnd ? 1 : 2;
    return roles;
}

QVector<SynthesisSpeaker> spreadSpeakers(const SynthesisRequest &request)
{
    QVector<SynthesisSpeaker> speakers;
    for (const VoiceChoice &choice : request.voices)
        for (int profile = 0; profile < choice.profiles; ++profile)
            speakers.append({choice.engine, choice.voice, profile, choice.role});
    for (const SpeechEngine &engine : speechEngines()) {
        // Units of this engine whose role is left to the spread.
        QVector<QVector<int>> units;
        QMap<QString, int> unitOfVoice;
        for (int i = 0; i < speakers.size(); ++i) {
            // Speakers of other engines are skipped, as are those whose choice already fixed a
            // role (role >= 0).
            if (speakers[i].engine != engine.id || speakers[i].role >= 0)
                continue;
            // With disjointVoices every profile of a voice shares one unit and so one role;
            // otherwise each speaker is its own unit.
            const QString key = request.disjointVoices ? speakers[i].voice : speakers[i].name();
            if (!unitOfVoice.contains(key)) {
                unitOfVoice.insert(key, int(units.size()));
                units.append(QVector<int>());
            }
            units[unitOfVoice.value(key)].append(i);
        }
        // One random stream per engine, keyed by the engine's id, so one engine's roles do not
        // depend on the voices chosen for another.
        SynthesisRandom random(request.seed, QStringLiteral("roles/") + engine.id);
        const QVector<int> roles = spreadRoles(int(units.size()), request.spread, random);
        for (int u = 0; u < units.size(); ++u)
            for (int i : units[u])
                speakers[i].role = roles[u];
    }
    return speakers;
}

// The takes a collection says: each unknown-type class draws from all of its recordings.
int humanTakes(const HumanCollection &collection, const QVector<int> &unknownTakes)
{
    int count = 0;
    for (int takes : unknownTakes)
        count += std::min(takes, int(collection.recordings.size()));
    return count;
}

QVector<SpokenWord> commandWords(const SynthesisRequest &request)
{
    QVector<SpokenWord> commands;
    for (const ClassSpeech &speech : request.classes)
        if (speech.entry.type == snx::ClassType::Command)
            commands.append({speech.text, speech.languages.value(0)});
    return commands;
}

// What the human speakers of the request say, before any check.
int humanSampleCount(const SynthesisRequest &request)
{
    // Counts the collections that are not held out, without the checks humanSpeakers makes.
    if (!request.humanSpeech)
        return 0;
    QVector<int> unknownTakes;
    for (const ClassSpeech &speech : request.classes)
        if (speech.entry.type == snx::ClassType::Unknown)
            unknownTakes.append(std::max(0, speech.takes));
    int count = 0;
    for (const HumanCollection &collection : installedHumanSpeech(commandWords(request), request.humanSpeechRoot))
        if (!collection.heldOut)
            count += humanTakes(collection, unknownTakes);
    return count;
}

// The installed collections that are not held out, as speakers with roles of the spread (whole
// collections per role); the refusal when the request cannot have them.
QString humanSpeakers(const SynthesisRequest &request, const QVector<SpokenWord> &commands, SynthesisPlan *plan)
{
    if (!hasTakesOfType(request, snx::ClassType::Unknown))
        return QStringLiteral("Human speech needs a class of type unknown with takes.");
    for (const HumanCollection &collection : installedHumanSpeech(commands, request.humanSpeechRoot))
        if (!collection.heldOut)
            plan->human.append(collection);
    if (plan->human.isEmpty())
        return QStringLiteral("No human speech is installed: install klettres-data, gcin-voice or an "
                              "asterisk-core-sounds-LANG-wav package.");
    // Whole collections get roles; each one becomes a single speaker with profile 0.
    SynthesisRandom random(request.seed, QStringLiteral("roles/") + kHumanEngine);
    const QVector<int> roles = spreadRoles(int(plan->human.size()), request.spread, random);
    for (int i = 0; i < plan->human.size(); ++i)
        plan->speakers.append({kHumanEngine, plan->human[i].id, 0, roles[i]});
    return {};
}

} // namespace

QString SynthesisSpeaker::name() const
{
    // Engine flite, voice X and profile 2 give "flite X profile 2"; with disjointVoices off, this
    // string is the unit key in spreadSpeakers.
    return QStringLiteral("%1 %2 profile %3").arg(engine, voice).arg(profile);
}

SynthesisPlan planSynthesis(const SynthesisRequest &request, const QVector<EngineVoices> &detected)
{
    // A dataset refusal stops the planning at once; planSpeech can also be called on its own,
    // without the dataset check.
    const QString refusal = refusalOfDataset(request);
    if (!refusal.isEmpty()) {
        SynthesisPlan plan;
        plan.refusal = refusal;
        return plan;
    }
    return planSpeech(request, detected);
}

SynthesisPlan planSpeech(const SynthesisRequest &request, const QVector<EngineVoices> &detected)
{
    SynthesisPlan plan;
    plan.refusal = refusalOfInstall(detected);
    if (plan.refusal.isEmpty() && request.voices.isEmpty())
        plan.refusal = QStringLiteral("Select at least one voice.");
    // Only the first voice refusal is kept; once there is a refusal, the remaining choices are not
    // checked.
    for (const VoiceChoice &choice : request.voices)
        if (plan.refusal.isEmpty())
            plan.refusal = refusalOfVoice(choice, detected);
    const QVector<SpokenWord> commands = commandWords(request);
    for (const ClassSpeech &speech : request.classes) {
        if (plan.refusal.isEmpty())
            plan.refusal = refusalOfClass(speech, request.backgroundKinds);
        // samplesPerSpeaker and unknownTakes keep adding up for every class, even after a refusal.
        plan.samplesPerSpeaker += std::max(0, speech.takes);
        if (speech.entry.type == snx::ClassType::Unknown)
            plan.unknownTakes.append(std::max(0, speech.takes));
    }
    if (plan.refusal.isEmpty())
        plan.refusal = refusalOfWordChoices(request, commands);
    if (plan.refusal.isEmpty() && plan.samplesPerSpeaker == 0)
        plan.refusal = QStringLiteral("Nothing to synthesize: every class has 0 takes.");
    // Word lists are built for each unknown class with takes and stored under the class's index;
    // the loop stops at the first error, and the failing class's words are still stored.
    for (int c = 0; c < request.classes.size() && plan.refusal.isEmpty(); ++c) {
        const ClassSpeech &speech = request.classes[c];
        if (speech.entry.type != snx::ClassType::Unknown || speech.takes == 0)
            continue;
        const UnknownWords words = wordsOfClass(request, speech, commands, detected);
        plan.refusal = words.error;
        plan.words.insert(c, words);
    }
    if (plan.refusal.isEmpty() && request.humanSpeech)
        plan.refusal = humanSpeakers(request, commands, &plan);
    if (!plan.refusal.isEmpty())
        return plan;
    // Synthetic speakers first, then the human speakers that humanSpeakers already appended.
    plan.speakers = spreadSpeakers(request) + plan.speakers;
    return plan;
}

int SynthesisPlan::total() const
{
    int count = 0;
    for (const SynthesisSpeaker &speaker : speakers) {
        const HumanCollection *collection = humanCollection(speaker.voice);
        // A speaker that is not human, or a human one whose collection is not in the plan, counts
        // the full samplesPerSpeaker.
        if (speaker.engine != kHumanEngine || !collection) {
            count += samplesPerSpeaker;
            continue;
        }
        count += humanTakes(*collection, unknownTakes);
    }
    return count;
}

const HumanCollection *SynthesisPlan::humanCollection(const QString &id) const
{
    for (const HumanCollection &collection : human)
        if (collection.id == id)
            return &collection;
    return nullptr;
}

QString SynthesisPlan::nearMissBy() const
{
    // Returns the first non-empty description found in the class word lists, or empty when
    // near-miss words were not chosen.
    for (const UnknownWords &classWords : words)
        if (!classWords.nearBy.isEmpty())
            return classWords.nearBy;
    return {};
}

int nearMissTakes(const SynthesisRequest &request, int takes)
{
    // 10 takes give 2 near-miss takes and 3 takes give 1; none without nearMiss or without takes.
    return request.nearMiss && takes > 0 ? std::max(1, takes / 4) : 0;
}

int synthesisSampleCount(const SynthesisRequest &request)
{
    int speakers = 0, takes = 0;
    for (const VoiceChoice &choice : request.voices)
        speakers += std::max(0, choice.profiles);
    for (const ClassSpeech &speech : request.classes)
        takes += std::max(0, speech.takes);
    // Every profile times the takes of every class, plus the human takes, with no checks.
    return speakers * takes + humanSampleCount(request);
}

double synthesisEstimateSeconds(const SynthesisRequest &request)
{
    double seconds = 0.0;
    for (const VoiceChoice &choice : request.voices)
        for (const ClassSpeech &speech : request.classes)
            seconds += choice.profiles * std::max(0, speech.takes)
                       * (speech.entry.type == snx::ClassType::Background ? kSecondsPerBackground : secondsPerSample(choice.engine));
    return (seconds + humanSampleCount(request) * kSecondsPerHumanTake) / kWorkers;
}

bool parseVoiceChoice(const QString &text, VoiceChoice *choice)
{
    // The form is engine:voice with an optional :profiles, e.g. "flite:X:3"; without the count,
    // profiles is 1. Engine and voice are already set when a bad count makes the function return
    // false.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || parts.size() > 3 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    choice->engine = parts[0];
    choice->voice = parts[1];
    bool ok = true;
    choice->profiles = parts.size() == 3 ? parts[2].toInt(&ok) : 1;
    return ok && choice->profiles >= 1;
}
