/*
 * Tests the word lists behind unknown and near-miss speech. It checks how candidate words split
 * into far pools and near-miss pools around the commands, how a command's one-edit neighbours are
 * listed, and how unknown words are drawn from other languages. Each check compares sorted texts,
 * so the order of a pool never matters.
 */
#include "synthesis/WordLists.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Texts of the words, sorted, so pools compare as lists of text with duplicates kept.
QStringList texts(const QVector<SpokenWord> &words)
{
    QStringList found;
    for (const SpokenWord &word : words)
        found << word.text;
    found.sort();
    return found;
}

} // namespace

// The command lamp itself, matched regardless of case, lands in no pool. lamps and camp are one
// edit from it and clamps two; widow is two edits from windows and window one. All five go to the
// near pools.
TEST(WordLists, WordsCloseToACommandAreTheNearMissPoolsAndTheCommandItselfIsNone)
{
    const QVector<SpokenWord> words{{QStringLiteral("lamps"), QStringLiteral("en")},  {QStringLiteral("camp"), QStringLiteral("en")},
                                    {QStringLiteral("lamp"), QStringLiteral("en")},   {QStringLiteral("garden"), QStringLiteral("en")},
                                    {QStringLiteral("widow"), QStringLiteral("en")},  {QStringLiteral("clamps"), QStringLiteral("en")},
                                    {QStringLiteral("window"), QStringLiteral("en")}, {QStringLiteral("elephants"), QStringLiteral("en")}};
    const UnknownWords split = splitUnknownWords(words, {QStringLiteral("Lamp"), QStringLiteral("windows")});
    EXPECT_EQ(texts(split.heard + split.unheard), (QStringList{QStringLiteral("elephants"), QStringLiteral("garden")}));
    EXPECT_EQ(texts(split.nearHeard + split.nearUnheard),
              (QStringList{QStringLiteral("camp"), QStringLiteral("clamps"), QStringLiteral("lamps"), QStringLiteral("widow"),
                           QStringLiteral("window")}));
}

// Sto is lowered to sto, and its neighbours are the three one-letter deletions plus sta, ste, sti
// and stu. xyz gives only its deletions and an empty command gives none. Each neighbour keeps the
// command's language.
TEST(WordLists, CommandNeighboursAreOneLetterAwayInTheCommandsLanguage)
{
    const struct {
        const char *command;
        QStringList expected;
    } cases[] = {
        {"Sto", {QStringLiteral("so"), QStringLiteral("st"), QStringLiteral("sta"), QStringLiteral("ste"), QStringLiteral("sti"),
                 QStringLiteral("stu"), QStringLiteral("to")}},
        {"xyz", {QStringLiteral("xy"), QStringLiteral("xz"), QStringLiteral("yz")}},
        {"", {}},
    };
    for (const auto &c : cases) {
        const QVector<SpokenWord> neighbours = commandNeighbours({QLatin1String(c.command), QStringLiteral("it")});
        EXPECT_EQ(texts(neighbours), c.expected) << c.command;
        EXPECT_TRUE(std::all_of(neighbours.begin(), neighbours.end(), [](const SpokenWord &w) { return w.language == QLatin1String("it"); }));
        for (const SpokenWord &w : neighbours)
            EXPECT_EQ(editDistance(w.text, QString(QLatin1String(c.command)).toLower()), 1) << w.text.toStdString();
    }
}

// Adding de and hi keeps the same heard texts but gives English and the other languages each more
// than a third of them. The near pools include finestre and fnestra, one edit from finestra, but
// not finestra itself.
TEST(WordLists, OtherLanguagesSayHalfOfTheWordsAndNeighboursJoinTheNearPools)
{
    const QVector<SpokenWord> commands{{QStringLiteral("finestra"), QStringLiteral("it")}};
    const UnknownWords own = unknownWords({QStringLiteral("en")}, commands);
    const UnknownWords elsewhere = unknownWords({QStringLiteral("en")}, commands, {QStringLiteral("de"), QStringLiteral("hi")});
    ASSERT_TRUE(own.error.isEmpty());
    EXPECT_EQ(texts(own.heard), texts(elsewhere.heard));
    int english = 0, other = 0;
    for (const SpokenWord &w : elsewhere.heard)
        (w.language == QLatin1String("en") ? english : other) += 1;
    EXPECT_GT(english, own.heard.size() / 3);
    EXPECT_GT(other, own.heard.size() / 3);
    const QStringList near = texts(own.nearHeard + own.nearUnheard);
    EXPECT_TRUE(near.contains(QStringLiteral("finestre")));
    EXPECT_TRUE(near.contains(QStringLiteral("fnestra")));
    EXPECT_FALSE(near.contains(QStringLiteral("finestra")));
}
