/*
 * Builds one continuous stream in which speakers from the plan say commands or short runs of other
 * words, one after another with pauses, over a quiet noise floor. It writes the result as
 * stream.wav, with words.tsv marking where each command lies. makeStream checks the request, plans
 * the speakers, checks the voices and creates the folder. compose then draws utterances sixteen at
 * a time, has each engine voice speak its texts of the batch through StreamVoices, varies each
 * utterance with its speaker's profile and adds it at the StreamCursor's position until the next
 * one no longer fits. Separately named random sources keep the noise, the script and the takes
 * independent of one another.
 */
#include "synthesis/SynthesisStream.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "synthesis/BackgroundKinds.h"
#include "synthesis/PlainVoice.h"
#include "synthesis/SpeakerTakes.h"
#include "synthesis/TakeVariation.h"
#include "synthesis/UnsayableWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// About 60% of utterances are commands; the rest say 1 to kMostOtherWords other words.
constexpr double kCommandChance = 0.6;
constexpr int kMostOtherWords = 3;
constexpr int kUtterancesAhead = 16; // utterances drawn at a time, their texts spoken in one batch per voice

QString refusalOfRequest(const StreamRequest &request)
{
    // Written as a negated test so that a NaN length is refused too.
    if (!(request.minutes > 0.0 && request.minutes <= kMaxStreamMinutes))
        return QStringLiteral("A stream lasts more than 0 and at most %1 minutes, not %2.").arg(kMaxStreamMinutes).arg(request.minutes);
    const QFileInfo folder(request.outDir);
    if (request.outDir.isEmpty() || (folder.exists() && !folder.isDir()))
        return QStringLiteral("Not a folder: %1").arg(request.outDir);
    // Hidden and system entries count, so a folder holding only dotfiles is refused.
    if (folder.isDir() && !QDir(request.outDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return QStringLiteral("The output folder is not empty: %1").arg(request.outDir);
    const QVector<ClassSpeech> &classes = request.speech.classes;
    // drawUtterance picks among the command classes, so at least one is needed.
    if (std::none_of(classes.begin(), classes.end(), [](const ClassSpeech &c) { return c.entry.type == snx::ClassType::Command; }))
        return QStringLiteral("The vocabulary has no command class, and a stream says commands.");
    return {};
}

// One utterance: a command (its class index) or other words (classIndex -1), said by one speaker.
struct Utterance {
    int speaker = 0;
    int commandClass = -1;
    QVector<TakeScript> words;
};

struct StreamWords {
    QVector<int> commands;    // class indexes of the command classes
    QVector<SpokenWord> pool; // the other words: the pool synthesis keeps for TEST speakers
};

StreamWords streamWords(const SynthesisRequest &request, const SynthesisPlan &plan)
{
    StreamWords words;
    // Each unknown-type class found in the plan's words replaces the pool, so the last such class
    // in class order supplies it.
    for (int c = 0; c < request.classes.size(); ++c) {
        if (request.classes[c].entry.type == snx::ClassType::Command)
            words.commands << c;
        else if (plan.words.contains(c))
            words.pool = plan.words.value(c).unheard;
    }
    return words;
}

Utterance drawUtterance(const SynthesisRequest &request, const SynthesisPlan &plan, const StreamWords &words,
                        SynthesisRandom &random)
{
    Utterance utterance;
    utterance.speaker = random.integer(0, int(plan.speakers.size()));
    if (random.chance(kCommandChance)) {
        const int c = words.commands[random.integer(0, int(words.commands.size()))];
        const ClassSpeech &speech = request.classes[c];
        utterance.commandClass = c;
        // A command is its class's text, trimmed, in the class's first language.
        utterance.words.append({c, speech.text.trimmed(), speech.languages.value(0), {}, false, {}});
        return utterance;
    }
    // Draws 1 to 3 words, but no more than the pool holds: with a pool of 2, a draw of 3 gives 2,
    // which lets the distinct-index loop below end.
    const int count = std::min(random.integer(1, kMostOtherWords + 1), int(words.pool.size()));
    QVector<int> chosen;
    while (chosen.size() < count) {
        const int w = random.integer(0, int(words.pool.size()));
        if (!chosen.contains(w))
            chosen << w;
    }
    for (int w : chosen)
        utterance.words.append({-1, words.pool[w].text, words.pool[w].language, {}, false, {}});
    return utterance;
}

// A plain voice per engine voice, shared by its profiles; texts are spoken in one batch per voice and
// draw of utterances.
class StreamVoices
{
public:
    explicit StreamVoices(const SynthesisPlan &plan) : m_plan(plan) {}

    // All profiles of one engine voice share a PlainVoice, made on first use in the shared work
    // folder with the shared record of unsayable words.
    PlainVoice &of(int speaker)
    {
        const SynthesisSpeaker &who = m_plan.speakers[speaker];
        const QString key = voiceName(who.engine, who.voice);
        auto found = m_voices.find(key);
        if (found == m_voices.end())
            found = m_voices.emplace(key, PlainVoice(who, m_workDir.path(), m_unsayable)).first;
        return found->second;
    }

    void prepare(const QVector<Utterance> &utterances)
    {
        std::map<QString, QVector<TakeScript>> texts;
        for (const Utterance &utterance : utterances) {
            const SynthesisSpeaker &who = m_plan.speakers[utterance.speaker];
            texts[voiceName(who.engine, who.voice)] += utterance.words;
            // Creating the voice here guarantees that at() below finds every key.
            of(utterance.speaker);
        }
        // Each voice gets one batch holding all words of the drawn utterances, commands and other
        // words alike.
        for (const auto &[key, script] : texts)
            m_voices.at(key).prepare(script);
    }

    QVector<UnsaidWord> unsaid() const
    {
        QVector<UnsaidWord> words;
        for (const auto &[key, voice] : m_voices)
            for (const QString &word : voice.unsaid())
                words.append({key, word});
        return words;
    }

private:
    const SynthesisPlan &m_plan;
    QTemporaryDir m_workDir;
    UnsayableWords m_unsayable;
    std::map<QString, PlainVoice> m_voices;
};

// The utterance as one varied take: its words said plainly (other words a short gap apart; a word the voice
// cannot say replaced by another of the pool), then varied together.
VariedSpeech sayUtterance(Utterance &utterance, PlainVoice &voice, const SpeakerProfile &profile, const StreamWords &words,
                          SynthesisRandom &random)
{
    Signal plain;
    for (int w = 0; w < utterance.words.size(); ++w) {
        TakeScript &take = utterance.words[w];
        QString described, error;
        // Command words must be said as written. Other words may be swapped for another word of
        // the pool when the voice cannot say them.
        const Signal said = utterance.commandClass >= 0 ? voice.speakFixed(take, random, true, &described, &error)
                                                        : voice.speakReplaceable(take, words.pool, random, true, &described, &error);
        // The first word that fails ends the utterance with that error and no speech.
        if (!error.isEmpty())
            return {{}, {}, error};
        // Between words, the gap is silence of a twentieth to a quarter of a second (rate/20 to
        // rate/4 samples, both ends included).
        if (w > 0)
            plain.insert(plain.end(), size_t(random.integer(kStreamRate / 20, kStreamRate / 4 + 1)), 0.0);
        plain.insert(plain.end(), said.begin(), said.end());
    }
    // The joined words are varied together in one call with the speaker's profile.
    return variedSpeech(plain, random, profile);
}

struct ComposedStream {
    Signal samples;
    QVector<StreamLabel> labels;
    int otherWords = 0;
    QVector<UnsaidWord> unsaid;
    QString failure;
    bool cancelled = false;
};

Signal noiseFloor(quint64 seed, qint64 length)
{
    SynthesisRandom random(seed, QStringLiteral("stream/noise"));
    // The level is -62 to -52 dB full scale; for example, -60 dB gives a gain of 0.001.
    const double gain = std::pow(10.0, random.uniform(-62.0, -52.0) / 20.0);
    Signal floor = anyNoise(random, int(length));
    for (double &v : floor)
        v *= gain;
    return floor;
}

ComposedStream compose(const StreamRequest &request, const SynthesisPlan &plan, StreamObserver &observer)
{
    const SynthesisRequest &speech = request.speech;
    // Converts minutes to samples; for example, 2.5 minutes are 150 seconds times kStreamRate.
    const qint64 length = std::llround(request.minutes * 60.0 * kStreamRate);
    ComposedStream composed;
    composed.samples = noiseFloor(speech.seed, length);
    QVector<SpeakerProfile> profiles;
    for (const SynthesisSpeaker &speaker : plan.speakers) {
        // Seeded by the speaker's name, so each speaker's profile does not depend on the other
        // speakers or their order.
        SynthesisRandom random(speech.seed, speaker.name());
        profiles << profileOf(speech, speaker, random);
    }
    const StreamWords words = streamWords(speech, plan);
    SynthesisRandom script(speech.seed, QStringLiteral("stream/script"));
    SynthesisRandom takes(speech.seed, QStringLiteral("stream/takes"));
    StreamVoices voices(plan);
    StreamCursor cursor(length);
    for (bool full = false; !full;) {
        QVector<Utterance> next;
        for (int u = 0; u < kUtterancesAhead; ++u)
            next << drawUtterance(speech, plan, words, script);
        voices.prepare(next);
        for (int u = 0; u < next.size() && !full; ++u) {
            Utterance &utterance = next[u];
            const VariedSpeech said = sayUtterance(utterance, voices.of(utterance.speaker), profiles[utterance.speaker], words, takes);
            if (!said.error.isEmpty()) {
                composed.failure = QStringLiteral("%1: %2").arg(plan.speakers[utterance.speaker].name(), said.error);
                return composed;
            }
            // The first utterance that does not fit ends the stream. The rest of its batch is
            // dropped, and the end of the stream keeps only the noise floor.
            full = !cursor.fits(qint64(said.speech.size()));
            if (full)
                break;
            // The speech is added onto the noise floor at the cursor, not written over it.
            std::transform(said.speech.begin(), said.speech.end(), composed.samples.begin() + cursor.position(),
                           composed.samples.begin() + cursor.position(), std::plus<double>());
            // A pause of 0.6 to 3 seconds follows every utterance before the next may start.
            const qint64 pause = qint64(takes.uniform(0.6, 3.0) * kStreamRate);
            const bool command = utterance.commandClass >= 0;
            const StreamLabel label = cursor.place(qint64(said.speech.size()), pause,
                                                   command ? speech.classes[utterance.commandClass].entry.name : QString());
            // Only commands are labelled; other words are only counted.
            if (command)
                composed.labels << label;
            else
                composed.otherWords += int(utterance.words.size());
            // The cursor can pass the end by up to one pause, so the reported position is capped
            // at the length.
            if (!observer.progress(double(std::min(cursor.position(), length)) / kStreamRate, double(length) / kStreamRate)) {
                composed.cancelled = true;
                return composed;
            }
        }
    }
    // Only a completed stream gathers the unsaid words; a failure or a cancel returns before this
    // point.
    composed.unsaid = voices.unsaid();
    return composed;
}

// The voice check reports to the stream's observer, which sees no seconds made yet.
class CheckProgress : public SynthesisObserver
{
public:
    CheckProgress(StreamObserver &stream, double totalSeconds) : m_stream(stream), m_total(totalSeconds) {}
    bool progress(int, int, const QString &) override
    {
        // The check's counts are ignored, and the stream observer sees 0 of the total seconds. A
        // cancel is remembered so that makeStream can tell it apart from a failed voice.
        cancelled = !m_stream.progress(0.0, m_total);
        return !cancelled;
    }
    bool cancelled = false;

private:
    StreamObserver &m_stream;
    double m_total;
};

// Both files, each created whole under its name; the first failure's message (stream.wav is removed again
// when words.tsv cannot be written).
QString writeStream(const QString &wavPath, const QString &wordsPath, const ComposedStream &composed)
{
    const QByteArray pcm = pcm16Bytes(composed.samples);
    const QByteArray header = buildPcm16WavHeader(kStreamRate, 1, quint64(pcm.size()));
    QString error;
    // The WAV is written first, with its header sized for the PCM bytes at kStreamRate mono.
    if (createNewFile(wavPath, header, pcm, &error) == NewFileWrite::NotCreated)
        return error;
    if (createNewFile(wordsPath, wordsTsv(composed.labels), QByteArray(), &error) == NewFileWrite::NotCreated) {
        QFile::remove(wavPath);
        return error;
    }
    return {};
}

} // namespace

QVector<ClassSpeech> streamClasses(const QVector<ClassRecord> &vocabulary, const QMap<QString, QString> &texts,
                                   const QStringList &languages)
{
    QVector<ClassSpeech> classes;
    // A command class says its entry in texts, or else its name in lower case, with one take per
    // speaker and the given languages.
    for (const ClassRecord &entry : vocabulary)
        if (entry.type == snx::ClassType::Command)
            classes.append({entry, texts.value(entry.name, entry.name.toLower()), languages, 1});
    // One unknown-type class with no text is added for the other words.
    classes.append({{QString(), QStringLiteral("other words"), snx::ClassType::Unknown}, QString(), languages, 1});
    return classes;
}

QByteArray wordsTsv(const QVector<StreamLabel> &labels)
{
    // Starts with a commented header line. Each label's sample bounds are printed as seconds with
    // four decimals; for example, a start of 1.5 × kStreamRate samples prints as 1.5000.
    QByteArray text = "# start\tend\tclass (seconds)\n";
    for (const StreamLabel &label : labels)
        text += QStringLiteral("%1\t%2\t%3\n")
                    .arg(QString::number(double(label.start) / kStreamRate, 'f', 4),
                         QString::number(double(label.end) / kStreamRate, 'f', 4), label.className)
                    .toUtf8();
    return text;
}

StreamLabel StreamCursor::place(qint64 samples, qint64 pause, const QString &className)
{
    // The label spans only the speech. The cursor moves past both the speech and the pause, where
    // the next utterance begins.
    const StreamLabel label{m_position, m_position + samples, className};
    m_position += samples + pause;
    return label;
}

StreamOutcome makeStream(const StreamRequest &request, const QVector<EngineVoices> &detected, StreamObserver &observer)
{
    StreamOutcome outcome;
    outcome.refusal = refusalOfRequest(request);
    // The plan is made only when the request passed, and its refusal is used only then, so the
    // first refusal found is the one reported.
    const SynthesisPlan plan = outcome.refusal.isEmpty() ? planSpeech(request.speech, detected) : SynthesisPlan();
    if (outcome.refusal.isEmpty())
        outcome.refusal = plan.refusal;
    CheckProgress checking(observer, request.minutes * 60.0);
    if (outcome.refusal.isEmpty())
        outcome.refusal = checkVoices(request.speech, checking);
    // checkVoices reports a cancel as the text Cancelled. That text is dropped here, and the
    // outcome is marked cancelled instead.
    if (checking.cancelled) {
        outcome.refusal.clear();
        outcome.cancelled = true;
    }
    if (!outcome.refusal.isEmpty() || outcome.cancelled)
        return outcome;
    // Recorded before mkpath so that only a folder made by this run is removed after a cancel or a
    // failure.
    const bool made = !QFileInfo::exists(request.outDir);
    if (!QDir().mkpath(request.outDir)) {
        outcome.refusal = QStringLiteral("Cannot create the folder %1").arg(request.outDir);
        return outcome;
    }
    const ComposedStream composed = compose(request, plan, observer);
    outcome.cancelled = composed.cancelled;
    outcome.failure = composed.failure;
    const QDir folder(request.outDir);
    outcome.wavPath = folder.absoluteFilePath(QStringLiteral("stream.wav"));
    outcome.wordsPath = folder.absoluteFilePath(QStringLiteral("words.tsv"));
    if (!outcome.cancelled && outcome.failure.isEmpty())
        outcome.failure = writeStream(outcome.wavPath, outcome.wordsPath, composed);
    if (outcome.cancelled || !outcome.failure.isEmpty()) {
        // QDir::rmdir removes a folder only when it is empty.
        if (made)
            QDir().rmdir(request.outDir);
        return outcome;
    }
    // The figures are filled only for a stream that was written.
    outcome.seconds = double(composed.samples.size()) / kStreamRate;
    outcome.commands = int(composed.labels.size());
    outcome.otherWords = composed.otherWords;
    outcome.speakers = int(plan.speakers.size());
    outcome.unsaid = composed.unsaid;
    return outcome;
}
