/*
 * Reads the installed word lists and splits them into the pools of other words. The pools are
 * heard and unheard (by hash), plus near-miss pools within kCloseEditDistance edits of a command.
 * unknownWords reads the lists, assigns each word a spoken language, adds one-letter variants of
 * the commands and hands everything to splitUnknownWords.
 */
#include "synthesis/WordLists.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qint64 kMaxWordListBytes = 64 * 1024 * 1024;

// A fixed quarter of all words is said only by TEST speakers.
bool unheardWord(const QString &word)
{
    // The hash depends only on the text, so a word falls in the same pool on every run and
    // machine.
    return textHash(word) % 4 == 0;
}

UnknownWords missingWords(const QString &error)
{
    UnknownWords missing;
    missing.error = error;
    return missing;
}

} // namespace

quint32 textHash(const QString &text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    // Takes the first two digest bytes and the last, giving a value from 0 to 2^24 - 1.
    return (quint32(quint8(digest[0])) << 16) | (quint32(quint8(digest[1])) << 8) | quint8(digest.back());
}

const QVector<WordListSource> &wordListSources()
{
    // A function-local static, built once and returned by reference, so findWordListSource can
    // hand out pointers into it.
    static const QVector<WordListSource> sources{
        {QStringLiteral("it"), QStringLiteral("/usr/share/dict/italian"), true, QStringLiteral("witalian")},
        {QStringLiteral("en"), QStringLiteral("/usr/share/dict/american-english"), false, QStringLiteral("wamerican")},
        {QStringLiteral("en-gb"), QStringLiteral("/usr/share/dict/british-english"), false, QStringLiteral("wbritish")},
        {QStringLiteral("de"), QStringLiteral("/usr/share/dict/ngerman"), false, QStringLiteral("wngerman")},
        {QStringLiteral("fr"), QStringLiteral("/usr/share/dict/french"), false, QStringLiteral("wfrench")},
        {QStringLiteral("es"), QStringLiteral("/usr/share/dict/spanish"), false, QStringLiteral("wspanish")},
        {QStringLiteral("pt"), QStringLiteral("/usr/share/dict/portuguese"), false, QStringLiteral("wportuguese")},
    };
    return sources;
}

const WordListSource *findWordListSource(const QString &language)
{
    for (const WordListSource &source : wordListSources())
        if (source.language == language)
            return &source;
    return nullptr;
}

QStringList installedWordListLanguages()
{
    QStringList languages;
    for (const WordListSource &source : wordListSources())
        if (QFile::exists(source.path))
            languages << source.language;
    return languages;
}

UnknownWords splitUnknownWords(QVector<SpokenWord> words, const QStringList &commandTexts)
{
    // Rejects capitals, apostrophes, digits and accented letters, and so also the empty words from
    // blank lines.
    static const QRegularExpression plain(QStringLiteral("^[a-z]{4,10}$"));
    QStringList commands;
    for (const QString &text : commandTexts)
        commands << text.trimmed().toLower();
    // Sorting by text and then language puts duplicates next to each other; the first, with the
    // smallest language, is the one kept.
    std::sort(words.begin(), words.end(), [](const SpokenWord &a, const SpokenWord &b) {
        return a.text != b.text ? a.text < b.text : a.language < b.language;
    });
    UnknownWords result;
    QString previous;
    for (const SpokenWord &word : qAsConst(words)) {
        if (word.text == previous || !plain.match(word.text).hasMatch())
            continue;
        previous = word.text;
        // Starts just past the near range, so with no commands every word counts as far.
        int nearest = kCloseEditDistance + 1;
        for (const QString &command : qAsConst(commands))
            nearest = std::min(nearest, editDistance(word.text, command));
        const bool unheard = unheardWord(word.text);
        // A distance of 0 is a command text itself, which falls into no pool.
        if (nearest > kCloseEditDistance)
            (unheard ? result.unheard : result.heard) << word;
        else if (nearest > 0)
            (unheard ? result.nearUnheard : result.nearHeard) << word;
    }
    return result;
}

QVector<SpokenWord> commandNeighbours(const SpokenWord &command)
{
    static const QString vowels = QStringLiteral("aeiou");
    const QString text = command.text.trimmed().toLower();
    QVector<SpokenWord> neighbours;
    for (int i = 0; i < text.size(); ++i) {
        // For "stop" this gives top, sop, stp and sto, and for the vowel o also stap, step, stip
        // and stup.
        neighbours.append({QString(text).remove(i, 1), command.language});
        if (vowels.contains(text[i]))
            for (const QChar vowel : vowels)
                if (vowel != text[i])
                    neighbours.append({QString(text).replace(i, 1, vowel), command.language});
    }
    return neighbours;
}

UnknownWords unknownWords(const QStringList &languages, const QVector<SpokenWord> &commands, const QStringList &sayIn)
{
    QVector<SpokenWord> words;
    for (const QString &language : languages) {
        const WordListSource *source = findWordListSource(language);
        if (!source)
            return missingWords(QStringLiteral("No word list for language %1").arg(language));
        QFile file(source->path);
        // A list over 64 MiB is reported like a missing one, and any failed language discards the
        // words already read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxWordListBytes)
            return missingWords(QStringLiteral("Word list %1 not found (Debian package %2)").arg(source->path, source->package));
        const QByteArray bytes = file.readAll();
        const QString text = source->latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QString word = line.trimmed();
            const quint32 hash = textHash(word);
            // Bit 8 of the hash picks about half of the words to move, and the bits above it
            // choose which language of sayIn says them.
            const bool elsewhere = !sayIn.isEmpty() && (hash >> 8) % 2 == 1;
            words.append({word, elsewhere ? sayIn[int((hash >> 9) % quint32(sayIn.size()))] : language});
        }
    }
    QStringList commandTexts;
    for (const SpokenWord &command : commands) {
        commandTexts << command.text;
        // Neighbours pass the same filter, so one a single edit from a command lands in a near
        // pool, and one equal to a command is dropped.
        words += commandNeighbours(command);
    }
    return splitUnknownWords(words, commandTexts);
}
