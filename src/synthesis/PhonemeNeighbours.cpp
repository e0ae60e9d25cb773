/*
 * Moves unknown words between the far and near-miss pools by how they sound.
 * chooseNearMissByPhonemes has readTable read, once per language, the phonemes of the commands and
 * of the pool words whose spelling is within phonemeCandidateEdits of a command. phonemeNearness
 * then compares each read word with every command's phonemes. Words whose phonemes could not be
 * read keep the pool the spelling rule gave them.
 */
#include "synthesis/PhonemeNeighbours.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace {

using PhonemeTable = QHash<QString, QStringList>; // by language and text, see key()

// The newline keeps language and text apart, so a text said in two languages gets two entries.
QString key(const SpokenWord &word)
{
    return word.language + QLatin1Char('\n') + word.text;
}

bool candidate(const SpokenWord &word, const QVector<SpokenWord> &commands)
{
    return std::any_of(commands.begin(), commands.end(), [&word](const SpokenWord &command) {
        const QString text = command.text.trimmed().toLower();
        // Example: a 10-letter command admits words up to max(kCloseEditDistance, 5) letter edits
        // away.
        return editDistance(word.text, text) <= phonemeCandidateEdits(text);
    });
}

// The phonemes of the commands and of every candidate word, read once per language; the languages that
// could not be read, with why.
QStringList readTable(const QVector<SpokenWord> &wanted, const PhonemeReader &read, PhonemeTable *table)
{
    // Each text is read once per language, even when a command is also in a pool; the QMap runs
    // the languages in sorted order.
    QMap<QString, QStringList> textsOfLanguage;
    for (const SpokenWord &word : wanted)
        if (!textsOfLanguage[word.language].contains(word.text))
            textsOfLanguage[word.language] << word.text;
    QStringList unread;
    for (auto language = textsOfLanguage.cbegin(); language != textsOfLanguage.cend(); ++language) {
        PhonemeReading reading = read(language.value(), language.key());
        // Phonemes are paired with words by position, so a reading with a different count is
        // refused for the whole language.
        if (reading.error.isEmpty() && reading.phonemes.size() != language.value().size())
            reading.error = QStringLiteral("no phonemes for some words");
        if (!reading.error.isEmpty()) {
            unread << QStringLiteral("%1: %2").arg(language.key(), reading.error);
            continue;
        }
        for (int i = 0; i < language.value().size(); ++i)
            table->insert(key({language.value()[i], language.key()}), reading.phonemes[i]);
    }
    return unread;
}

void sortWords(QVector<SpokenWord> *words)
{
    std::sort(words->begin(), words->end(), [](const SpokenWord &a, const SpokenWord &b) {
        return a.text != b.text ? a.text < b.text : a.language < b.language;
    });
}

} // namespace

int nearPhonemeEdits(int commandPhonemes)
{
    // Example: 8 phonemes allow 2 edits; 3 phonemes still allow 1.
    return std::max(1, commandPhonemes / 4);
}

int phonemeCandidateEdits(const QString &command)
{
    return std::max(kCloseEditDistance, int(command.size()) / 2);
}

Nearness phonemeNearness(const QStringList &word, const QVector<QStringList> &commands)
{
    if (word.isEmpty())
        return Nearness::Far;
    Nearness nearness = Nearness::Far;
    for (const QStringList &command : commands) {
        if (command.isEmpty())
            continue;
        const int distance = editDistance(word, command);
        // Same returns at once, even after an earlier command gave Near.
        if (distance == 0)
            return Nearness::Same;
        if (distance <= nearPhonemeEdits(int(command.size())))
            nearness = Nearness::Near;
    }
    return nearness;
}

QString NearMissChoice::described() const
{
    if (!byPhonemes)
        return QStringLiteral("spelling (no phonemes: %1)").arg(note);
    return note.isEmpty() ? QStringLiteral("phonemes") : QStringLiteral("phonemes (spelling for %1)").arg(note);
}

NearMissChoice chooseNearMissByPhonemes(UnknownWords *words, const QVector<SpokenWord> &commands, const PhonemeReader &read)
{
    QVector<SpokenWord> wanted = commands;
    for (SpokenWord &command : wanted)
        command.text = command.text.trimmed().toLower();
    const QVector<SpokenWord> commandWords = wanted;
    // Only pool words that a command's spelling is near are sent to the reader; all others are
    // absent from the table.
    for (const QVector<SpokenWord> *pool : {&words->heard, &words->unheard, &words->nearHeard, &words->nearUnheard})
        for (const SpokenWord &word : *pool)
            if (candidate(word, commandWords))
                wanted << word;
    PhonemeTable table;
    const QStringList unread = readTable(wanted, read, &table);
    QVector<QStringList> commandPhonemes;
    for (const SpokenWord &command : commandWords) {
        // A command without phonemes leaves nothing to compare with, so every pool stays as the
        // spelling rule left it and the note names the unread languages.
        if (!table.contains(key(command)))
            return {false, unread.join(QStringLiteral("; "))};
        commandPhonemes << table.value(key(command));
    }
    // Each side (heard, only for TEST) keeps its far words and gathers its near ones; a word that was not
    // read stays in its pool.
    const auto split = [&](QVector<SpokenWord> *far, QVector<SpokenWord> *near) {
        QVector<SpokenWord> keptFar, keptNear;
        for (const SpokenWord &word : *far) {
            // A far word with no phonemes stays far; a word that sounds like a command falls
            // through both branches and leaves both pools.
            const Nearness sound = table.contains(key(word)) ? phonemeNearness(table.value(key(word)), commandPhonemes) : Nearness::Far;
            if (sound == Nearness::Far)
                keptFar << word;
            else if (sound == Nearness::Near)
                keptNear << word;
        }
        // A near word stays when it has no phonemes or sounds near; one that sounds far or the
        // same is dropped from both pools.
        for (const SpokenWord &word : *near)
            if (!table.contains(key(word)) || phonemeNearness(table.value(key(word)), commandPhonemes) == Nearness::Near)
                keptNear << word;
        // Near pools come out sorted by text then language, whatever pool their words came from;
        // far pools keep their order.
        sortWords(&keptNear);
        *far = keptFar;
        *near = keptNear;
    };
    // Heard and unheard words move only within their own side.
    split(&words->heard, &words->nearHeard);
    split(&words->unheard, &words->nearUnheard);
    return {true, unread.join(QStringLiteral("; "))};
}
