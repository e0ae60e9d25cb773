// flite and festival's US English voices say a text of another language with a lexicon of that language's
// phonemes: the mapping of espeak-ng's phoneme names, the lexicon made for texts, and the speech that comes
// out.
#include "synthesis/EnglishLexicon.h"
#include "synthesis/PlainVoice.h"
#include "synthesis/SpeechEngines.h"
#include "synthesis/UnsayableWords.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Splits a space-separated string into names, dropping empty pieces, so an empty string gives no
// names.
QStringList names(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Speaks one text with the given engine and voice inside workDir. A failure is recorded as a test
// failure and yields an empty signal, which callers catch with ASSERT_FALSE on empty.
Signal says(const char *engine, const char *voice, const QString &language, const QString &text, const QString &workDir)
{
    const PlainSpeech speech =
        speakTexts(QString::fromUtf8(engine), QString::fromUtf8(voice), language, {text}, {}, workDir);
    EXPECT_TRUE(speech.ok) << speech.error.toStdString();
    return speech.ok ? speech.speech.front() : Signal();
}

Signal fliteSays(const QString &language, const QString &text, const QString &workDir)
{
    // flite with its slt voice, the pairing every flite comparison in this test uses.
    return says("flite", "slt", language, text, workDir);
}

} // namespace

TEST(EnglishLexicon, EspeakNamesBecomeTheNearestEnglishPhonesWithTheirStress)
{
    // Each case pairs espeak-ng phoneme names with the expected English phones. Stress digit 1
    // goes on the vowel after an apostrophe and 0 on every other vowel, including one with a
    // secondary-stress comma.
    struct Case {
        const char *what;
        const char *espeak;
        const char *english;
    } cases[] = {
        {"Italian seguimi", "s 'e g w i m I", "s ey1 g w iy0 m iy0"},
        {"affricates, taps and the linking schwa", "d 'E s t @- * a tS dZ ts dz", "d eh1 s t r aa0 ch jh t s d z"},
        {"palatal nasal and lateral", "n^ 'o l^ i", "n y ow1 l y iy0"},
        {"secondary stress counts as unstressed", ",e 'a", "ey0 aa1"},
        {"length, variant and number marks", "k: 'e: a# I2", "k ey1 aa0 iy0"},
        {"pauses and boundaries", "_ p ; 'a _! _|", "p aa1"},
        {"a diphthong written as its vowels: the stress on the first", "'ui aU", "uw1 iy0 aw0"},
        {"the glottal stop is left out", "? 'a", "aa1"},
        {"a name without a phone", "p 'a X", ""},
        {"a diphthong with a vowel without a phone", "'aX", ""},
        {"nothing to say", "_ ;", ""},
    };
    // An unmappable name such as X empties the whole result, as the "p 'a X" and "'aX" cases show,
    // so a word is either fully spelt in phones or has none.
    for (const Case &c : cases)
        EXPECT_EQ(englishLexiconPhones(names(c.espeak)), names(c.english)) << c.what;
}

TEST(EnglishLexicon, EnglishAndUnknownLanguagesAreReadByEnglishRules)
{
    // The cases show that an empty tag, "en" and "en-" tags read as English, while "eng" does not
    // despite sharing the prefix.
    for (const char *language : {"", "en", "en-us", "en-gb-scotland"})
        EXPECT_TRUE(readsAsEnglish(QString::fromUtf8(language))) << language;
    for (const char *language : {"it", "es", "eng", "de"})
        EXPECT_FALSE(readsAsEnglish(QString::fromUtf8(language))) << language;
}

TEST(EnglishLexicon, TheLexiconHoldsEachWordOnceInTheSpellingTheEnginesRead)
{
    // "perché  no" holds two spaces, and seguimi appears both capitalised with punctuation and
    // plain, so the word list and the entries face duplicates.
    const QStringList texts{QStringLiteral("Seguimi!"), QStringLiteral("perché  no"), QStringLiteral("seguimi"),
                            QStringLiteral("perche X")};
    const QStringList words = lexiconWords(texts);
    // Words keep their order of first appearance as space-separated tokens, with case and
    // punctuation kept, so "Seguimi!" and "seguimi" are listed apart.
    ASSERT_EQ(words, (QStringList{QStringLiteral("Seguimi!"), QStringLiteral("perché"), QStringLiteral("no"),
                                  QStringLiteral("seguimi"), QStringLiteral("perche"), QStringLiteral("X")}));
    // One phoneme list per listed word, in the same order; X gets a name that has no English
    // phone.
    const QVector<QStringList> phonemes{names("s 'e g w i m I"), names("p e r k 'e"), names("n 'O"),
                                        names("s 'e g w i m I"), names("p e r k 'e"), names("'X")};
    const EnglishLexicon lexicon = englishLexicon(texts, words, phonemes);
    // The texts are rewritten in the entries' spelling: lowercased, punctuation and accents
    // dropped, double spaces collapsed. X has no entry and stays as written.
    EXPECT_EQ(lexicon.texts, (QStringList{QStringLiteral("seguimi"), QStringLiteral("perche no"), QStringLiteral("seguimi"),
                                          QStringLiteral("perche X")}));
    // Entries are unique by spelling: "Seguimi!" and "seguimi" share seguimi, "perché" and
    // "perche" share perche, and X is absent. flite's file has one "word : phones" line per entry.
    EXPECT_EQ(QString::fromUtf8(fliteLexiconFile(lexicon.entries)),
              QStringLiteral("seguimi : s ey1 g w iy0 m iy0\nperche : p ey0 r k ey1\nno : n ao1\n"));
    // festival gets the same three entries as lex.add.entry commands, each passing the stressed
    // phones to lex.syllabify.phstress.
    EXPECT_EQ(QString::fromUtf8(festivalLexiconCommands(lexicon.entries)),
              QStringLiteral("(lex.add.entry (list \"seguimi\" nil (lex.syllabify.phstress '(s ey1 g w iy0 m iy0))))\n"
                             "(lex.add.entry (list \"perche\" nil (lex.syllabify.phstress '(p ey0 r k ey1))))\n"
                             "(lex.add.entry (list \"no\" nil (lex.syllabify.phstress '(n ao1))))\n"));
}

TEST(EnglishLexicon, WithoutAWordThatHasPhonesThereIsNoLexicon)
{
    const QStringList texts{QStringLiteral("X?")};
    // When no word has phones there are no entries, and the texts are returned exactly as given.
    const EnglishLexicon lexicon = englishLexicon(texts, lexiconWords(texts), {names("'X")});
    EXPECT_EQ(lexicon.texts, texts);
    EXPECT_TRUE(lexicon.entries.isEmpty());
}

TEST(EnglishLexicon, EspeakNgMarksTheStressOnTheStressedVowel)
{
    // Runs the installed espeak-ng for Italian. Unlike readPhonemes, the stress mark stays on the
    // stressed vowel, as in "s 'e g w i m I".
    const PhonemeReading reading = readStressedPhonemes({QStringLiteral("seguimi"), QStringLiteral("destra")}, QStringLiteral("it"));
    ASSERT_TRUE(reading.error.isEmpty()) << reading.error.toStdString();
    EXPECT_EQ(reading.phonemes, (QVector<QStringList>{names("s 'e g w i m I"), names("d 'E s t @- * a")}));
}

TEST(EnglishLexicon, FliteSaysAWordOfAnotherLanguageAsThatLanguageSaysItAtItsOwnPace)
{
    QTemporaryDir work;
    const QString word = QStringLiteral("seguimi");
    const Signal english = fliteSays(QStringLiteral("en"), word, work.path());
    ASSERT_FALSE(english.empty());
    // An empty language and one espeak-ng cannot read must both give the identical English
    // reading.
    EXPECT_EQ(fliteSays(QString(), word, work.path()), english);
    EXPECT_EQ(fliteSays(QStringLiteral("xx-none"), word, work.path()), english); // espeak-ng cannot read it
    const Signal italian = fliteSays(QStringLiteral("it"), word, work.path());
    // The Italian take must also be shorter than 1.5 times the English one; with integer division,
    // an English take of 10000 samples allows at most 14999.
    EXPECT_NE(italian, english);
    // Timed as a word of flite's own (said as bare phones, flite -p, it lasts about twice as long).
    EXPECT_LT(italian.size(), english.size() * 3 / 2);
}

TEST(EnglishLexicon, FestivalsEnglishVoicesSayAWordOfAnotherLanguageAsThatLanguageSaysIt)
{
    QTemporaryDir work;
    const QString word = QStringLiteral("destra");
    const Signal english = says("festival", "kal_diphone", QStringLiteral("en"), word, work.path());
    ASSERT_FALSE(english.empty());
    EXPECT_EQ(says("festival", "kal_diphone", QString(), word, work.path()), english);
    const Signal italian = says("festival", "kal_diphone", QStringLiteral("it"), word, work.path());
    EXPECT_NE(italian, english);
    EXPECT_LT(italian.size(), english.size() * 3 / 2);
    // A word with an accent is written as its entry, and festival finds it there rather than reading it.
    const Signal accented = says("festival", "kal_diphone", QStringLiteral("it"), QStringLiteral("perché"), work.path());
    ASSERT_FALSE(accented.empty());
    EXPECT_NE(accented, says("festival", "kal_diphone", QStringLiteral("en"), QStringLiteral("perche"), work.path()));
}

TEST(EnglishLexicon, FestivalsOtherVoicesReadAWordWithTheirOwnLanguage)
{
    QTemporaryDir work;
    for (const char *word : {"destra", "perché"}) {
        const QString text = QString::fromUtf8(word);
        // For this voice the requested language makes no difference: Italian and English requests
        // give the same signal, whether or not the word carries an accent.
        const Signal finnish = says("festival", "hy_fi_mv_diphone", QStringLiteral("it"), text, work.path());
        ASSERT_FALSE(finnish.empty()) << word;
        EXPECT_EQ(says("festival", "hy_fi_mv_diphone", QStringLiteral("en"), text, work.path()), finnish) << word;
    }
}

TEST(EnglishLexicon, AVoiceKeepsTheSameWordOfTwoLanguagesApart)
{
    QTemporaryDir work;
    UnsayableWords unsayable;
    // The voice is built from flite, slt and two zeros, writes into the temporary directory and
    // uses its own unsayable-word list.
    PlainVoice voice({QStringLiteral("flite"), QStringLiteral("slt"), 0, 0}, work.path(), unsayable);
    SynthesisRandom random(1, QStringLiteral("flite slt 0"));
    auto say = [&](const char *language) {
        QString described, error;
        // Speaks "stop" tagged with the given language; only the language differs between the
        // calls.
        const Signal speech = voice.speak({0, QStringLiteral("stop"), QString::fromUtf8(language), {}, false, {}}, random, false,
                                          &described, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return speech;
    };
    const Signal italian = say("it");
    // English must match speakTexts' plain reading, and two Italian takes must match each other
    // while differing from English, so the voice keeps the same word of two languages apart across
    // calls.
    EXPECT_EQ(say("en"), fliteSays(QStringLiteral("en"), QStringLiteral("stop"), work.path()));
    EXPECT_EQ(say("it"), italian);
    EXPECT_NE(italian, say("en"));
}
