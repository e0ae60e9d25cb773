/*
 * Tests sorting candidate words by how their phonemes compare with the commands' phonemes.
 * phonemeNearness grades one word as Same, Near or Far by phoneme edits, within a budget given by
 * nearPhonemeEdits. chooseNearMissByPhonemes reads the commands and every pooled word through a
 * PhonemeReader, one call per language. It then moves words between the far and near pools of
 * their heard or unheard side and drops words that sound like a command. If the commands cannot be
 * read the spelling pools stay as they are, and words of an unreadable language keep their places.
 */
#include "synthesis/PhonemeNeighbours.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// Splits a space-separated phoneme string; an empty string gives an empty list.
QStringList phonemes(const char *spaced)
{
    return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Renders words as text/language, so one list comparison checks both the contents and the order of
// a pool.
QStringList texts(const QVector<SpokenWord> &words)
{
    QStringList found;
    for (const SpokenWord &word : words)
        found << word.text + QLatin1Char('/') + word.language;
    return found;
}

// Shorthand for an English word, the language of most cases.
SpokenWord en(const char *text)
{
    return {QString::fromLatin1(text), QStringLiteral("en")};
}

// A reader that knows fixed phoneme strings and counts its calls per language.
struct FakeReader {
    QHash<QString, QStringList> known; // "language/text"
    QHash<QString, QString> errors; // by language
    // Reader calls counted per language, so tests can check that each language is read exactly
    // once.
    QHash<QString, int> calls;

    PhonemeReader reader()
    {
        // The lambda captures this, so the FakeReader must outlive the reader it returns.
        return [this](const QStringList &words, const QString &language) {
            ++calls[language];
            PhonemeReading reading;
            // A language with an error returns no phonemes at all. Otherwise each word gets its
            // known list, or an empty one, in input order.
            reading.error = errors.value(language);
            for (const QString &word : words)
                if (reading.error.isEmpty())
                    reading.phonemes << known.value(language + QLatin1Char('/') + word);
            return reading;
        };
    }
};

} // namespace

TEST(PhonemeNeighbours, NearnessToTheCommandsByPhonemeEdits)
{
    // lamp has 4 phonemes and window 5, so each allows a budget of 1 edit.
    const QVector<QStringList> commands{phonemes("l a m p"), phonemes("w I n d oU")};
    const struct {
        const char *word;
        Nearness expected;
    } table[] = {
        {"l I m p", Nearness::Near},      // one edit from lamp (budget 1 of 4 phonemes)
        {"l a m", Nearness::Near},        // one left out
        {"l I m p s", Nearness::Far},     // two edits
        {"g A@ d @ n", Nearness::Far},    // far from both
        {"l a m p", Nearness::Same},      // sounds like lamp
        {"w I n d oU", Nearness::Same},   // sounds like window
        {"w I d oU", Nearness::Near},     // one edit from window (budget 1 of 5)
        {"", Nearness::Far},              // espeak-ng said nothing
    };
    for (const auto &row : table)
        EXPECT_EQ(phonemeNearness(phonemes(row.word), commands), row.expected) << row.word;
    // One edit separates "a" from an empty command, and the budget for 0 phonemes is 1, yet both
    // cases must be Far, so an empty command matches nothing.
    EXPECT_EQ(phonemeNearness(phonemes("a"), {QStringList()}), Nearness::Far) << "an empty command is near nothing";
    EXPECT_EQ(phonemeNearness(QStringList(), {QStringList()}), Nearness::Far);
}

TEST(PhonemeNeighbours, TheBudgetIsAQuarterOfTheCommandsPhonemesAndAtLeastOne)
{
    // The rows give 1 for 0, 1, 4 and 7 phonemes, 2 for 8 and 3 for 12: a quarter, rounded down,
    // but never below 1.
    const int table[][2] = {{0, 1}, {1, 1}, {4, 1}, {7, 1}, {8, 2}, {12, 3}};
    for (const auto &row : table)
        EXPECT_EQ(nearPhonemeEdits(row[0]), row[1]) << row[0];
    // Candidate edits by spelling: four letters give 2 and eight letters give 4.
    EXPECT_EQ(phonemeCandidateEdits(QStringLiteral("lamp")), 2);
    EXPECT_EQ(phonemeCandidateEdits(QStringLiteral("finestra")), 4);
}

TEST(PhonemeNeighbours, PoolsAreChosenBySoundOnEachSide)
{
    UnknownWords words;
    // Pools as the spelling placed them, each side with a far and a near pool.
    words.heard = {en("knight"), en("lamb"), en("elephants"), en("lampo")};
    words.unheard = {en("lumpy"), en("garden")};
    words.nearHeard = {en("camp"), en("lamps"), en("limp")};
    words.nearUnheard = {en("lamq")};
    FakeReader fake;
    // lamq reads as an empty phoneme list, the case where espeak-ng says nothing for a word.
    const char *known[][2] = {{"lamp", "l a m p"},   {"knight", "n aI t"},  {"lamb", "l a m"},     {"elephants", "E l I f @ n t s"},
                              {"lampo", "l a m p"},  {"lumpy", "l V m p i"}, {"garden", "g A@ d @ n"}, {"camp", "k a m p"},
                              {"lamps", "l a m p s"}, {"limp", "l I m p"},   {"lamq", ""}};
    for (const auto &row : known)
        fake.known.insert(QStringLiteral("en/") + QString::fromLatin1(row[0]), phonemes(row[1]));
    // The command is passed padded and capitalised as " Lamp ", but it must still be read through
    // the "en/lamp" entry.
    const NearMissChoice choice = chooseNearMissByPhonemes(&words, {{QStringLiteral(" Lamp "), QStringLiteral("en")}}, fake.reader());
    EXPECT_TRUE(choice.byPhonemes);
    EXPECT_EQ(choice.described(), QStringLiteral("phonemes"));
    // lampo sounds like lamp: in no pool; lamb moves to the near pool of its side; lumpy (two phonemes
    // away) stays far; lamq has no phonemes: near in spelling only, so in no pool.
    EXPECT_EQ(texts(words.heard), (QStringList{QStringLiteral("knight/en"), QStringLiteral("elephants/en")}));
    // lamb, one phoneme left out from lamp, joins camp, lamps and limp; the expected order places
    // it between camp and lamps, not at the end.
    EXPECT_EQ(texts(words.nearHeard),
              (QStringList{QStringLiteral("camp/en"), QStringLiteral("lamb/en"), QStringLiteral("lamps/en"), QStringLiteral("limp/en")}));
    EXPECT_EQ(texts(words.unheard), (QStringList{QStringLiteral("lumpy/en"), QStringLiteral("garden/en")}));
    EXPECT_TRUE(words.nearUnheard.isEmpty());
    // One reader call covers the command and every pooled English word.
    EXPECT_EQ(fake.calls.value(QStringLiteral("en")), 1) << "one reading for all words of a language";
}

TEST(PhonemeNeighbours, EachWordIsReadInItsLanguageOncePerLanguage)
{
    UnknownWords words;
    // lamp here is German; read as German it matches the command's English phonemes, so it is
    // dropped as sounding the same.
    words.heard = {{QStringLiteral("lampe"), QStringLiteral("fr")}, {QStringLiteral("lamp"), QStringLiteral("de")}, en("lame")};
    FakeReader fake;
    fake.known.insert(QStringLiteral("en/lamp"), phonemes("l a m p"));
    fake.known.insert(QStringLiteral("en/lame"), phonemes("l eI m"));
    fake.known.insert(QStringLiteral("fr/lampe"), phonemes("l A~ p"));
    fake.known.insert(QStringLiteral("de/lamp"), phonemes("l a m p"));
    EXPECT_EQ(chooseNearMissByPhonemes(&words, {en("lamp")}, fake.reader()).described(), QStringLiteral("phonemes"));
    EXPECT_EQ(texts(words.heard), (QStringList{QStringLiteral("lampe/fr"), QStringLiteral("lame/en")}));
    EXPECT_TRUE(words.nearHeard.isEmpty()) << "lampe and lame are two phonemes away, de lamp sounds like the command";
    // Three languages and one call each: en for the command and lame, fr and de for their single
    // words.
    EXPECT_EQ(fake.calls, (QHash<QString, int>{{QStringLiteral("en"), 1}, {QStringLiteral("fr"), 1}, {QStringLiteral("de"), 1}}));
}

TEST(PhonemeNeighbours, WhenTheCommandsCannotBeReadTheSpellingPoolsStay)
{
    UnknownWords words;
    words.heard = {en("garden")};
    words.nearHeard = {en("lamps")};
    FakeReader fake;
    // English, the commands' language, fails, so no sorting by phonemes can take place.
    fake.errors.insert(QStringLiteral("en"), QStringLiteral("espeak-ng could not be started"));
    const NearMissChoice choice = chooseNearMissByPhonemes(&words, {en("lamp")}, fake.reader());
    EXPECT_FALSE(choice.byPhonemes);
    // The description names the spelling fallback and each failing language with its error.
    EXPECT_EQ(choice.described(), QStringLiteral("spelling (no phonemes: en: espeak-ng could not be started)"));
    EXPECT_EQ(texts(words.heard), QStringList{QStringLiteral("garden/en")});
    EXPECT_EQ(texts(words.nearHeard), QStringList{QStringLiteral("lamps/en")});
}

TEST(PhonemeNeighbours, WordsOfALanguageThatCannotBeReadStayWhereTheSpellingPutThem)
{
    UnknownWords words;
    // rampe and lampe are French, which fails to read. lampy sits in the far pool by spelling but
    // is one phoneme from lamp.
    words.heard = {{QStringLiteral("rampe"), QStringLiteral("fr")}, en("lampy")};
    words.nearHeard = {{QStringLiteral("lampe"), QStringLiteral("fr")}, en("lamps")};
    FakeReader fake;
    fake.errors.insert(QStringLiteral("fr"), QStringLiteral("no such voice"));
    fake.known.insert(QStringLiteral("en/lamp"), phonemes("l a m p"));
    fake.known.insert(QStringLiteral("en/lamps"), phonemes("l a m p s"));
    fake.known.insert(QStringLiteral("en/lampy"), phonemes("l a m p i"));
    const NearMissChoice choice = chooseNearMissByPhonemes(&words, {en("lamp")}, fake.reader());
    EXPECT_EQ(choice.described(), QStringLiteral("phonemes (spelling for fr: no such voice)"));
    EXPECT_EQ(texts(words.heard), QStringList{QStringLiteral("rampe/fr")});
    // The French words stay in the pools the spelling gave them, while lampy moves to the near
    // pool after lamps.
    EXPECT_EQ(texts(words.nearHeard), (QStringList{QStringLiteral("lampe/fr"), QStringLiteral("lamps/en"), QStringLiteral("lampy/en")}));
}

TEST(PhonemeNeighbours, EspeakNgWritesOnePhonemeListPerWordWithoutStressMarks)
{
    // Runs the installed espeak-ng; a text with punctuation and two words still yields exactly one
    // list, giving three lists for three texts.
    const PhonemeReading reading = readPhonemes({QStringLiteral("lamp"), QStringLiteral("window"), QStringLiteral("turn, on.")},
                                                QStringLiteral("en"));
    ASSERT_EQ(reading.error, QString());
    ASSERT_EQ(reading.phonemes.size(), 3);
    EXPECT_EQ(reading.phonemes[0], phonemes("l a m p"));
    // Only the first phoneme of window is checked; the rest depends on the installed espeak-ng.
    EXPECT_EQ(reading.phonemes[1].first(), QStringLiteral("w"));
    for (const QStringList &word : reading.phonemes)
        for (const QString &name : word)
            EXPECT_FALSE(name.contains(QLatin1Char('\'')) || name.contains(QLatin1Char(','))) << name.toStdString();
}
