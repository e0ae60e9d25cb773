/*
 * Turns one speaker's take scripts into plain speech. For espeak-ng, speak asks the engine afresh
 * for each take, at a drawn rate and pitch. Other engines are asked once per text and language and
 * served from m_cache, which prepare fills in per-language batches for festival. Single-text
 * requests go through the shared UnsayableWords, and speakReplaceable swaps a failing unknown word
 * for another of its pool, remembering the failure in m_unsaid.
 */
#include "synthesis/PlainVoice.h"

#include "synthesis/UnsayableWords.h"

namespace {

constexpr int kWordTries = 6; // words an unknown-type take tries before the voice counts as unable to speak

// A text's plain speech, by the language it was said in (one text may be a word of two languages).
QString cacheKey(const QString &text, const QString &language)
{
    return language + QLatin1Char('\n') + text;
}

} // namespace

QString voiceName(const QString &engine, const QString &voice)
{
    return engine + QLatin1Char(':') + voice;
}

QString cannotSay(const QString &voice, const QString &text, const QString &error)
{
    // An error that already quotes the text is passed on unchanged, so the text is not named
    // twice.
    if (error.contains(QLatin1Char('"') + text + QLatin1Char('"')))
        return error;
    return QStringLiteral("Voice %1 cannot say \"%2\": %3").arg(voice, text, error);
}

void PlainVoice::prepare(const QVector<TakeScript> &script)
{
    // Only festival is batched; the other engines are asked text by text in speak().
    if (m_speaker.engine != QLatin1String("festival"))
        return;
    QMap<QString, QStringList> textsByLanguage;
    auto add = [&](const QString &text, const QString &language) {
        QStringList &texts = textsByLanguage[language];
        // Empty, repeated and cached texts are left out; a language can end up with no texts,
        // which prepareTexts ignores.
        if (!text.isEmpty() && !texts.contains(text) && !m_cache.contains(cacheKey(text, language)))
            texts << text;
    };
    for (const TakeScript &take : script) {
        add(take.text, take.language);
        for (const SpokenWord &word : take.babble)
            add(word.text, word.language);
    }
    for (auto it = textsByLanguage.cbegin(); it != textsByLanguage.cend(); ++it)
        prepareTexts(it.value(), it.key());
}

void PlainVoice::prepareTexts(const QStringList &texts, const QString &language)
{
    if (texts.isEmpty())
        return;
    // One text known to be unsayable would fail the whole batch, so none of the batch is asked.
    for (const QString &text : texts)
        if (m_unsayable.known(name(), language, text))
            return;
    const PlainSpeech speech = speakTexts(m_speaker.engine, m_speaker.voice, language, texts, {}, m_workDir);
    // On failure nothing is cached, and each text is asked alone when a take needs it.
    for (int i = 0; speech.ok && i < texts.size(); ++i)
        m_cache.insert(cacheKey(texts[i], language), speech.speech[i]);
}

Signal PlainVoice::speakFixed(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error)
{
    const Signal speech = speak(take, random, variation, described, error);
    if (!error->isEmpty())
        *error = cannotSay(name(), take.text, *error);
    return speech;
}

Signal PlainVoice::speakReplaceable(TakeScript &take, const QVector<SpokenWord> &pool, SynthesisRandom &random, bool variation,
                                    QString *described, QString *error)
{
    QStringList tried;
    for (;;) {
        error->clear();
        const Signal speech = speak(take, random, variation, described, error);
        if (error->isEmpty())
            return speech;
        tried << take.text;
        // m_unsaid lasts across takes, so a word that failed once is never drawn again by this
        // voice.
        if (!m_unsaid.contains(take.text))
            m_unsaid << take.text;
        QVector<SpokenWord> left;
        for (const SpokenWord &word : pool)
            if (!m_unsaid.contains(word.text))
                left << word;
        // Every retry is a new word, since left excludes all failed ones; six failures or an
        // exhausted pool end in an empty signal and an error listing the words tried.
        if (tried.size() >= kWordTries || left.isEmpty()) {
            *error = QStringLiteral("Voice %1 could not say any of the %2 words it tried (%3): %4")
                         .arg(name()).arg(tried.size()).arg(tried.join(QStringLiteral(", ")), *error);
            return {};
        }
        const SpokenWord &next = left[random.integer(0, int(left.size()))];
        // The take is changed in place, so the caller's description names the word actually said.
        take.text = next.text;
        take.language = next.language;
    }
}

Signal PlainVoice::speak(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error)
{
    // random and variation are not used on this path; every take of a text gets the same cached
    // speech.
    if (!varyingPerTake()) {
        *described = QStringLiteral("%1 %2").arg(m_speaker.engine, m_speaker.voice);
        const QString key = cacheKey(take.text, take.language);
        if (!m_cache.contains(key)) {
            const PlainSpeech speech = m_unsayable.say(name(), take.language, take.text, [&] {
                return speakTexts(m_speaker.engine, m_speaker.voice, take.language, {take.text}, {}, m_workDir);
            });
            if (!speech.ok) {
                *error = speech.error;
                return {};
            }
            m_cache.insert(key, speech.speech.front());
        }
        return m_cache.value(key);
    }
    SpeakingStyle style;
    if (variation) {
        // Rate 110 to 210 and pitch 20 to 90, since integer excludes its upper bound; without
        // variation the default style is used and nothing is drawn.
        style.rate = random.integer(110, 211);
        style.pitch = random.integer(20, 91);
    }
    *described = QStringLiteral("espeak-ng %1+%2, rate %3, pitch %4").arg(take.language, m_speaker.voice).arg(style.rate).arg(style.pitch);
    const PlainSpeech speech = m_unsayable.say(name(), take.language, take.text, [&] {
        return speakTexts(m_speaker.engine, m_speaker.voice, take.language, {take.text}, style, m_workDir);
    });
    *error = speech.error;
    return speech.ok ? speech.speech.front() : Signal();
}
