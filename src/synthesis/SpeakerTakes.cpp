#include "synthesis/SpeakerTakes.h"

#include "synthesis/BackgroundKinds.h"
#include "synthesis/TakeVariation.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

constexpr int kWordTries = 6; // words an unknown-type take tries before the voice counts as unable to speak

QString voiceName(const QString &engine, const QString &voice)
{
    return engine + QLatin1Char(':') + voice;
}

// The engine's failure on a text that cannot be replaced, naming the voice and the text unless it does.
QString cannotSay(const QString &voice, const QString &text, const QString &error)
{
    if (error.contains(QLatin1Char('"') + text + QLatin1Char('"')))
        return error;
    return QStringLiteral("Voice %1 cannot say \"%2\": %3").arg(voice, text, error);
}

// The words an unknown-type take of the speaker draws from: TEST speakers only unheard words.
const QVector<SpokenWord> &wordPool(const UnknownWords &words, const SynthesisSpeaker &speaker, bool nearMiss)
{
    if (nearMiss)
        return speaker.role == 2 ? words.nearUnheard : words.nearHeard;
    return speaker.role == 2 ? words.unheard : words.heard;
}

// What one take says: a text in a language, or a background kind (with the words of a kind made of speech).
struct TakeScript {
    int classIndex = 0;
    QString text;
    QString language;
    QString backgroundKind;
    bool nearMiss = false;
    QVector<SpokenWord> babble;
};

// The words a babble take overlaps: unknown words the speaker's role may hear, from the first unknown-type
// class (the plan refuses a kind made of speech without one).
QVector<SpokenWord> babbleWords(const SynthesisPlan &plan, const SynthesisSpeaker &speaker, SynthesisRandom &random)
{
    const UnknownWords &words = plan.words.first();
    const QVector<SpokenWord> &pool = wordPool(words, speaker, false);
    QVector<SpokenWord> chosen;
    const int count = random.integer(kBabbleWords, kBabbleWords + 3);
    for (int w = 0; w < count && !pool.isEmpty(); ++w)
        chosen << pool[random.integer(0, int(pool.size()))];
    return chosen;
}

QVector<TakeScript> speakerScript(const SynthesisRequest &request, const SynthesisPlan &plan, const SynthesisSpeaker &speaker,
                                  SynthesisRandom &random)
{
    QVector<TakeScript> script;
    for (int c = 0; c < request.classes.size(); ++c) {
        const ClassSpeech &speech = request.classes[c];
        if (speech.entry.type == snx::ClassType::Unknown) {
            const UnknownWords &words = plan.words[c];
            const int near = nearMissTakes(request, speech.takes);
            QVector<SpokenWord> pool = wordPool(words, speaker, false);
            for (int t = 0; t < speech.takes - near && t < pool.size(); ++t) {
                std::swap(pool[t], pool[random.integer(t, int(pool.size()))]);
                script.append({c, pool[t].text, pool[t].language, {}, false, {}});
            }
            QVector<SpokenWord> nearPool = wordPool(words, speaker, true);
            for (int t = 0; t < near && t < nearPool.size(); ++t) {
                std::swap(nearPool[t], nearPool[random.integer(t, int(nearPool.size()))]);
                script.append({c, nearPool[t].text, nearPool[t].language, {}, true, {}});
            }
        } else if (speech.entry.type == snx::ClassType::Background) {
            for (int t = 0; t < speech.takes; ++t) {
                TakeScript take{c, {}, {}, request.backgroundKinds[random.integer(0, int(request.backgroundKinds.size()))], false, {}};
                if (findBackgroundKind(take.backgroundKind)->madeOfSpeech())
                    take.babble = babbleWords(plan, speaker, random);
                script.append(take);
            }
        } else {
            for (int t = 0; t < speech.takes; ++t)
                script.append({c, speech.text.trimmed(), speech.languages.value(0), {}, false, {}});
        }
    }
    return script;
}

// The plain speech of a take: espeak-ng speaks every take anew at a drawn rate and pitch; the other
// engines speak every text once and the takes vary it afterwards.
class PlainVoice
{
public:
    PlainVoice(const SynthesisSpeaker &speaker, const QString &workDir) : m_speaker(speaker), m_workDir(workDir) {}

    bool varyingPerTake() const { return m_speaker.engine == QLatin1String("espeak-ng"); }

    // Says every text of the script in one batch. A text the voice cannot say fails the whole batch; the
    // texts are then said one by one as the takes need them.
    void prepare(const QVector<TakeScript> &script)
    {
        if (varyingPerTake())
            return;
        QStringList texts;
        for (const TakeScript &take : script) {
            if (!take.text.isEmpty() && !texts.contains(take.text))
                texts << take.text;
            for (const SpokenWord &word : take.babble)
                if (!texts.contains(word.text))
                    texts << word.text;
        }
        if (texts.isEmpty())
            return;
        const PlainSpeech speech = speakTexts(m_speaker.engine, m_speaker.voice, QString(), texts, {}, m_workDir);
        for (int i = 0; speech.ok && i < texts.size(); ++i)
            m_cache.insert(texts[i], speech.speech[i]);
    }

    // A command take: its text cannot be replaced, so a failure names the voice and the text.
    Signal speakFixed(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error)
    {
        const Signal speech = speak(take, random, variation, described, error);
        if (!error->isEmpty())
            *error = cannotSay(name(), take.text, *error);
        return speech;
    }

    // An unknown-type word: when the voice cannot say it, another word of the same pool instead (the
    // words there are interchangeable), at most kWordTries words; `take` ends with the word said.
    Signal speakReplaceable(TakeScript &take, const QVector<SpokenWord> &pool, SynthesisRandom &random, bool variation,
                            QString *described, QString *error)
    {
        QStringList tried;
        for (;;) {
            error->clear();
            const Signal speech = speak(take, random, variation, described, error);
            if (error->isEmpty())
                return speech;
            tried << take.text;
            if (!m_unsaid.contains(take.text))
                m_unsaid << take.text;
            QVector<SpokenWord> left;
            for (const SpokenWord &word : pool)
                if (!m_unsaid.contains(word.text))
                    left << word;
            if (tried.size() >= kWordTries || left.isEmpty()) {
                *error = QStringLiteral("Voice %1 could not say any of the %2 words it tried (%3): %4")
                             .arg(name()).arg(tried.size()).arg(tried.join(QStringLiteral(", ")), *error);
                return {};
            }
            const SpokenWord &next = left[random.integer(0, int(left.size()))];
            take.text = next.text;
            take.language = next.language;
        }
    }

    QStringList unsaid() const { return m_unsaid; }

    Signal speak(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error)
    {
        if (!varyingPerTake()) {
            *described = QStringLiteral("%1 %2").arg(m_speaker.engine, m_speaker.voice);
            if (!m_cache.contains(take.text)) {
                const PlainSpeech speech = speakTexts(m_speaker.engine, m_speaker.voice, QString(), {take.text}, {}, m_workDir);
                if (!speech.ok) {
                    *error = speech.error;
                    return {};
                }
                m_cache.insert(take.text, speech.speech.front());
            }
            return m_cache.value(take.text);
        }
        SpeakingStyle style;
        if (variation) {
            style.rate = random.integer(110, 211);
            style.pitch = random.integer(20, 91);
        }
        *described = QStringLiteral("espeak-ng %1+%2, rate %3, pitch %4").arg(take.language, m_speaker.voice).arg(style.rate).arg(style.pitch);
        const PlainSpeech speech = speakTexts(m_speaker.engine, m_speaker.voice, take.language, {take.text}, style, m_workDir);
        *error = speech.error;
        return speech.ok ? speech.speech.front() : Signal();
    }

private:
    QString name() const { return voiceName(m_speaker.engine, m_speaker.voice); }

    SynthesisSpeaker m_speaker;
    QString m_workDir;
    QMap<QString, Signal> m_cache;
    QStringList m_unsaid; // words this voice could not say, in the order found
};

SynthesizedTake backgroundTake(const TakeScript &take, SynthesisRandom &random)
{
    QString described;
    const Signal clip = findBackgroundKind(take.backgroundKind)->make(random, kClipSamples, &described);
    return {take.classIndex, pcm16Bytes(clip), described};
}

// A background take made of speech: the speaker says the take's words plainly, the kind mixes them.
SynthesizedTake speechBackgroundTake(const TakeScript &take, const QVector<SpokenWord> &pool, PlainVoice &voice,
                                     SynthesisRandom &random, bool variation, QString *error)
{
    QVector<Signal> words;
    QStringList said;
    for (const SpokenWord &word : take.babble) {
        QString described;
        TakeScript spoken{take.classIndex, word.text, word.language, {}, false, {}};
        words << voice.speakReplaceable(spoken, pool, random, variation, &described, error);
        if (!error->isEmpty())
            return {};
        said << spoken.text;
    }
    QString described;
    const Signal clip = findBackgroundKind(take.backgroundKind)->mix(words, random, kClipSamples, &described);
    return {take.classIndex, pcm16Bytes(clip), described + QStringLiteral(": ") + said.join(QStringLiteral(", "))};
}

// The takes of a collection of human recordings: for every unknown-type class, that many recordings
// (drawn without repeats, as far as there are), each placed in its 2 s take.
SpeakerTakes humanSpeakerTakes(const SynthesisRequest &request, const HumanCollection &collection, SynthesisRandom &random,
                               const std::atomic<bool> &cancelled, std::atomic<int> &finished)
{
    SpeakerTakes result;
    for (int c = 0; c < request.classes.size(); ++c) {
        const ClassSpeech &speech = request.classes[c];
        if (speech.entry.type != snx::ClassType::Unknown)
            continue;
        QVector<HumanRecording> pool = collection.recordings;
        for (int t = 0; t < speech.takes && t < pool.size() && !cancelled; ++t) {
            std::swap(pool[t], pool[random.integer(t, int(pool.size()))]);
            const Signal recording = soundFileTo16k(pool[t].path, &result.error);
            if (!result.error.isEmpty())
                return result;
            QString described;
            const Signal take = humanTake(recording, random, &described);
            result.takes.append({c, pcm16Bytes(take),
                                 QStringLiteral("%1, %2 %3, %4").arg(pool[t].name, collection.package,
                                                                    QFileInfo(pool[t].path).fileName(), described)});
            ++finished;
        }
    }
    return result;
}

} // namespace

SpeakerTakes synthesizeSpeaker(const SynthesisRequest &request, const SynthesisPlan &plan, const SynthesisSpeaker &speaker,
                               const std::atomic<bool> &cancelled, std::atomic<int> &finished)
{
    SynthesisRandom random(request.seed, speaker.name());
    if (speaker.engine == kHumanEngine)
        return humanSpeakerTakes(request, *plan.humanCollection(speaker.voice), random, cancelled, finished);
    SpeakerTakes result;
    QTemporaryDir workDir;
    const SpeakerProfile profile = request.variation ? speakerProfile(speaker.engine, speaker.profile, random) : SpeakerProfile();
    QVector<TakeScript> script = speakerScript(request, plan, speaker, random);
    PlainVoice voice(speaker, workDir.path());
    voice.prepare(script);
    for (int t = 0; t < script.size() && result.error.isEmpty() && !cancelled; ++t) {
        TakeScript &take = script[t];
        const bool unknown = request.classes[take.classIndex].entry.type == snx::ClassType::Unknown;
        if (!take.babble.isEmpty()) {
            const QVector<SpokenWord> &pool = wordPool(plan.words.first(), speaker, false);
            const SynthesizedTake babble = speechBackgroundTake(take, pool, voice, random, request.variation, &result.error);
            if (!result.error.isEmpty())
                break;
            result.takes << babble;
        } else if (!take.backgroundKind.isEmpty()) {
            result.takes << backgroundTake(take, random);
        } else {
            QString described;
            const Signal speech = unknown ? voice.speakReplaceable(take, wordPool(plan.words[take.classIndex], speaker, take.nearMiss),
                                                                   random, request.variation, &described, &result.error)
                                          : voice.speakFixed(take, random, request.variation, &described, &result.error);
            if (!result.error.isEmpty())
                break;
            const SpokenTake spoken = spokenTake(speech, random, profile, request.variation);
            result.error = spoken.error;
            const QString word = !unknown ? QString()
                                 : (take.nearMiss ? QStringLiteral("near-miss ") : QString()) + take.text + QStringLiteral(", ");
            result.takes.append({take.classIndex, pcm16Bytes(spoken.clip), word + described + QStringLiteral(", ") + spoken.described});
        }
        ++finished;
    }
    result.unsaid = voice.unsaid();
    return result;
}

QString checkVoiceSpeaks(const SynthesisRequest &request, const VoiceChoice &voice)
{
    QTemporaryDir workDir;
    QMap<QString, QStringList> textsByLanguage;
    for (const ClassSpeech &speech : request.classes)
        if (speech.entry.type == snx::ClassType::Command && speech.takes > 0)
            textsByLanguage[voice.engine == QLatin1String("espeak-ng") ? speech.languages.value(0) : QString()] << speech.text.trimmed();
    for (auto it = textsByLanguage.cbegin(); it != textsByLanguage.cend(); ++it) {
        const PlainSpeech speech = speakTexts(voice.engine, voice.voice, it.key(), it.value(), {}, workDir.path());
        if (speech.ok)
            continue;
        // One text failed the batch: find it, so that the message names it.
        for (const QString &text : it.value()) {
            const PlainSpeech one = speakTexts(voice.engine, voice.voice, it.key(), {text}, {}, workDir.path());
            if (!one.ok)
                return cannotSay(voiceName(voice.engine, voice.voice), text, one.error);
        }
        return speech.error;
    }
    return {};
}

SpeakerTakes previewTake(const SynthesisRequest &request, const SynthesisPlan &plan, int classIndex, const VoiceChoice &voice)
{
    SynthesisRequest one = request;
    for (int c = 0; c < one.classes.size(); ++c)
        one.classes[c].takes = c == classIndex ? 1 : 0;
    const std::atomic<bool> cancelled{false};
    std::atomic<int> finished{0};
    return synthesizeSpeaker(one, plan, {voice.engine, voice.voice, 0, 0}, cancelled, finished);
}
