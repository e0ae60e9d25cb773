/*
 * Produces the takes of one speaker, each tagged with its class. synthesizeSpeaker seeds a random
 * stream, draws a profile, lets speakerScript decide every take up front, has PlainVoice prepare
 * and then speak them in order, and passes each through spokenTake. Background takes come from
 * their kind, and babble mixes words that the voice says. Human collections take their own path
 * through humanSpeakerTakes. checkVoiceSpeaks and previewTake reuse the same pieces for a quick
 * check and for a single take.
 */
#include "synthesis/SpeakerTakes.h"

#include "synthesis/BackgroundKinds.h"
#include "synthesis/PlainVoice.h"
#include "synthesis/TakeVariation.h"
#include "synthesis/UnsayableWords.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The words an unknown-type take of the speaker draws from: TEST speakers only unheard words.
const QVector<SpokenWord> &wordPool(const UnknownWords &words, const SynthesisSpeaker &speaker, bool nearMiss)
{
    // Role 2 draws from the unheard pools, every other role from the heard ones.
    if (nearMiss)
        return speaker.role == 2 ? words.nearUnheard : words.nearHeard;
    return speaker.role == 2 ? words.unheard : words.heard;
}

// The words a babble take overlaps: unknown words the speaker's role may hear, from the first unknown-type
// class (the plan refuses a kind made of speech without one).
QVector<SpokenWord> babbleWords(const SynthesisPlan &plan, const SynthesisSpeaker &speaker, SynthesisRandom &random)
{
    const UnknownWords &words = plan.words.first();
    const QVector<SpokenWord> &pool = wordPool(words, speaker, false);
    QVector<SpokenWord> chosen;
    // The take gets kBabbleWords to kBabbleWords + 2 words, drawn with repeats. The count is drawn
    // even from an empty pool, which leaves babble empty and makes the take a plain background
    // take.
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
            // The far words fill whatever takes the near-miss takes leave.
            const int near = nearMissTakes(request, speech.takes);
            QVector<SpokenWord> pool = wordPool(words, speaker, false);
            for (int t = 0; t < speech.takes - near && t < pool.size(); ++t) {
                // A partial Fisher-Yates shuffle of a copy gives each take a different word; a
                // pool of 3 words gives 3 takes however many were asked.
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
                // Each background take draws its own kind from those the request allows.
                TakeScript take{c, {}, {}, request.backgroundKinds[random.integer(0, int(request.backgroundKinds.size()))], false, {}};
                if (findBackgroundKind(take.backgroundKind)->madeOfSpeech())
                    take.babble = babbleWords(plan, speaker, random);
                script.append(take);
            }
        } else {
            // A command is said in its first language, or in an empty one when it has none.
            for (int t = 0; t < speech.takes; ++t)
                script.append({c, speech.text.trimmed(), speech.languages.value(0), {}, false, {}});
        }
    }
    return script;
}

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
    // The description lists the words actually said, after any replacement.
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
        // The pool is copied per class, so a recording can serve two classes but not two takes of
        // one class.
        QVector<HumanRecording> pool = collection.recordings;
        for (int t = 0; t < speech.takes && t < pool.size() && !cancelled; ++t) {
            std::swap(pool[t], pool[random.integer(t, int(pool.size()))]);
            const Signal recording = soundFileTo16k(pool[t].path, &result.error);
            // A recording that cannot be read ends the speaker, keeping the takes made so far.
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

SpeakerProfile profileOf(const SynthesisRequest &request, const SynthesisSpeaker &speaker, SynthesisRandom &random)
{
    // Without variation no profile is drawn, so every later draw differs from a varied run with
    // the same seed.
    return request.variation ? speakerProfile(speaker.engine, speaker.profile, random) : SpeakerProfile();
}

SpeakerTakes synthesizeSpeaker(const SynthesisRequest &request, const SynthesisPlan &plan, const SynthesisSpeaker &speaker,
                               const std::atomic<bool> &cancelled, std::atomic<int> &finished, UnsayableWords &unsayable)
{
    // Seeding per speaker makes a speaker's takes independent of the other speakers and of the
    // order threads run them in.
    SynthesisRandom random(request.seed, speaker.name());
    if (speaker.engine == kHumanEngine)
        return humanSpeakerTakes(request, *plan.humanCollection(speaker.voice), random, cancelled, finished);
    SpeakerTakes result;
    // The folder is removed when the function returns, so it outlives every engine call made with
    // it.
    QTemporaryDir workDir;
    const SpeakerProfile profile = profileOf(request, speaker, random);
    QVector<TakeScript> script = speakerScript(request, plan, speaker, random);
    PlainVoice voice(speaker, workDir.path(), unsayable);
    // This runs before the loop so that festival's texts are said in batches.
    voice.prepare(script);
    for (int t = 0; t < script.size() && result.error.isEmpty() && !cancelled; ++t) {
        TakeScript &take = script[t];
        const bool unknown = request.classes[take.classIndex].entry.type == snx::ClassType::Unknown;
        // Babble takes also name a background kind, so they are tested first.
        if (!take.babble.isEmpty()) {
            const QVector<SpokenWord> &pool = wordPool(plan.words.first(), speaker, false);
            const SynthesizedTake babble = speechBackgroundTake(take, pool, voice, random, request.variation, &result.error);
            // A failed take stops the speaker; the takes made before it are kept along with the
            // error.
            if (!result.error.isEmpty())
                break;
            result.takes << babble;
        } else if (!take.backgroundKind.isEmpty()) {
            result.takes << backgroundTake(take, random);
        } else {
            QString described;
            // speakReplaceable can replace the take's word, and the description below then names
            // the new one.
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
        // finished counts each take written, for progress; a take that fails is not counted.
        ++finished;
    }
    // This is collected even after an error, so the words found unsayable are still reported.
    result.unsaid = voice.unsaid();
    return result;
}

QString checkVoiceSpeaks(const SynthesisRequest &request, const VoiceChoice &voice)
{
    QTemporaryDir workDir;
    // Only commands with takes are checked, in one batch per first language.
    QMap<QString, QStringList> textsByLanguage;
    for (const ClassSpeech &speech : request.classes)
        if (speech.entry.type == snx::ClassType::Command && speech.takes > 0)
            textsByLanguage[speech.languages.value(0)] << speech.text.trimmed();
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
        // When every text passes alone, the batch's own error is returned.
        return speech.error;
    }
    return {};
}

SpeakerTakes previewTake(const SynthesisRequest &request, const SynthesisPlan &plan, int classIndex, const VoiceChoice &voice)
{
    SynthesisRequest one = request;
    // Every class but classIndex gets no takes, so the speaker makes at most one.
    for (int c = 0; c < one.classes.size(); ++c)
        one.classes[c].takes = c == classIndex ? 1 : 0;
    const std::atomic<bool> cancelled{false};
    std::atomic<int> finished{0};
    // A fresh UnsayableWords keeps the preview from using or adding to what a run has found.
    UnsayableWords unsayable;
    // The stream is seeded from the request seed and this speaker, so the same request and voice
    // give the same preview.
    return synthesizeSpeaker(one, plan, {voice.engine, voice.voice, 0, 0}, cancelled, finished, unsayable);
}
