// flite says a text of another language as that language's phonemes: the mapping of espeak-ng's phoneme
// names, the languages flite reads itself, and the speech that comes out.
#include "synthesis/FlitePhones.h"
#include "synthesis/PlainVoice.h"
#include "synthesis/SpeechEngines.h"
#include "synthesis/UnsayableWords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Splits on spaces, dropping empty pieces.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Signal fliteSays(const QString &language, const QString &text, const QString &workDir)
{
    // Speaks one text with flite's slt voice; a failure fails the test and yields an empty signal.
    const PlainSpeech speech = speakTexts(QStringLiteral("flite"), QStringLiteral("slt"), language, {text}, {}, workDir);
    EXPECT_TRUE(speech.ok) << speech.error.toStdString();
    return speech.ok ? speech.speech.front() : Signal();
}

} // namespace

TEST(FlitePhones, EspeakNamesBecomeTheNearestFlitePhones)
{
    // The same mappings as the English lexicon cases but without stress: inputs carry no
    // apostrophes and outputs no stress digits.
    struct Case {
        const char *what;
        const char *espeak;
        const char *flite;
    } cases[] = {
        {"Italian seguimi", "s e g w i m I", "s ey g w iy m iy"},
        {"affricates, taps and the linking schwa", "d E s t @- * a tS dZ ts dz", "d eh s t r aa ch jh t s d z"},
        {"palatal nasal and lateral", "n^ o l^ i", "n y ow l y iy"},
        {"length, variant and number marks", "k: e: a# I2", "k ey aa iy"},
        {"pauses and boundaries", "_ p ; a _! _|", "p aa"},
        {"a diphthong written as its vowels", "ui aU", "uw iy aw"},
        {"the glottal stop is left out", "? a", "aa"},
        {"a name without a phone", "p a X", ""},
        {"a diphthong with a vowel without a phone", "aX", ""},
        {"nothing to say", "_ ;", ""},
    };
    // A name without a phone anywhere in the input empties the whole result.
    for (const Case &c : cases)
        EXPECT_EQ(flitePhones(words(c.espeak)), words(c.flite)) << c.what;
}

TEST(FlitePhones, FliteReadsEnglishAndUnknownLanguagesItself)
{
    // Empty and en-tagged languages are left to flite's own rules; "eng", despite the shared
    // prefix, is not.
    for (const char *language : {"", "en", "en-us", "en-gb-scotland"})
        EXPECT_TRUE(fliteReadsNatively(QString::fromUtf8(language))) << language;
    for (const char *language : {"it", "es", "eng", "de"})
        EXPECT_FALSE(fliteReadsNatively(QString::fromUtf8(language))) << language;
}

TEST(FlitePhones, AWordOfAnotherLanguageIsSaidAsThatLanguageSaysIt)
{
    QTemporaryDir work;
    const QString word = QStringLiteral("seguimi");
    const Signal english = fliteSays(QStringLiteral("en"), word, work.path());
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(fliteSays(QString(), word, work.path()), english);
    // The empty language must give exactly the English signal, and only the Italian reading must
    // differ.
    EXPECT_NE(fliteSays(QStringLiteral("it"), word, work.path()), english);
    // A language espeak-ng cannot read leaves the word to flite's own rules.
    EXPECT_EQ(fliteSays(QStringLiteral("xx-none"), word, work.path()), english);
}

TEST(FlitePhones, AVoiceKeepsTheSameWordOfTwoLanguagesApart)
{
    QTemporaryDir work;
    UnsayableWords unsayable;
    // Built like the lexicon test's voice: flite, slt and two zeros, the temporary directory and a
    // fresh unsayable-word list.
    PlainVoice voice({QStringLiteral("flite"), QStringLiteral("slt"), 0, 0}, work.path(), unsayable);
    SynthesisRandom random(1, QStringLiteral("flite slt 0"));
    auto say = [&](const char *language) {
        QString described, error;
        const Signal speech = voice.speak({0, QStringLiteral("stop"), QString::fromUtf8(language), {}, false, {}}, random, false,
                                          &described, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return speech;
    };
    const Signal italian = say("it");
    // English must match speakTexts' plain reading, and Italian must repeat itself yet differ from
    // English, so the language tag separates the two takes.
    EXPECT_EQ(say("en"), fliteSays(QStringLiteral("en"), QStringLiteral("stop"), work.path()));
    EXPECT_EQ(say("it"), italian);
    EXPECT_NE(italian, say("en"));
}
