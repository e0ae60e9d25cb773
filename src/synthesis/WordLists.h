#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <vector>

// Word lists of spoken languages, the source of the other words that UNKNOWN-type classes say. A new
// language or source is one more entry in wordListSources().

struct WordListSource {
    QString language; // as the classes name it (an espeak-ng language)
    QString path;
    bool latin1 = false; // else UTF-8
    QString package;     // the Debian package that installs it
};

const QVector<WordListSource> &wordListSources();
const WordListSource *findWordListSource(const QString &language);
// The languages whose word list is installed here, in the order of wordListSources().
QStringList installedWordListLanguages();

// A fixed number from the text's SHA-256 (the same on every machine), for splits by hash.
quint32 textHash(const QString &text);

// Levenshtein distance over the elements of two sequences (characters of strings, names in lists).
template <typename Sequence>
int editDistance(const Sequence &a, const Sequence &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (int i = 1; i <= int(a.size()); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= int(b.size()); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j) - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return row.back();
}

// The words a speaker may say as UNKNOWN: words of 4 to 10 plain lower-case letters, split into the
// pool that TRAIN and VALIDATION speakers draw from and the one only TEST speakers draw from (a fixed
// quarter, by the word's hash). Words within kCloseEditDistance edits of a command text (but not the
// text itself) are the near-miss pools, kept apart: they are said only when asked for.
struct SpokenWord {
    QString text;
    QString language;
};
struct UnknownWords {
    QString error; // the list is missing or unreadable
    QVector<SpokenWord> heard;
    QVector<SpokenWord> unheard;
    QVector<SpokenWord> nearHeard;
    QVector<SpokenWord> nearUnheard;
    QString nearBy; // how the near-miss pools were chosen, when they were asked for
};
inline constexpr int kCloseEditDistance = 2;
// `commands` are the command texts with the language each is spoken in; one-letter changes of them
// join the near-miss pools. With `sayIn` non-empty, half of the words (by hash) are said in one of
// those languages instead of their own, so that every language of the engine is heard.
UnknownWords unknownWords(const QStringList &languages, const QVector<SpokenWord> &commands, const QStringList &sayIn = {});
// The same from words already read (tests, other sources).
UnknownWords splitUnknownWords(QVector<SpokenWord> words, const QStringList &commandTexts);
// Words one letter away from the command: each letter left out, each vowel changed to another vowel.
QVector<SpokenWord> commandNeighbours(const SpokenWord &command);
