#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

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

// Levenshtein distance over characters.
int editDistance(const QString &a, const QString &b);

// The words a speaker may say as UNKNOWN: words of 4 to 10 plain lower-case letters, without the words
// within `closeDistance` edits of any command text, split into the pool that TRAIN and VALIDATION
// speakers draw from and the one only TEST speakers draw from (a fixed quarter, by the word's hash).
struct SpokenWord {
    QString text;
    QString language;
};
struct UnknownWords {
    QString error; // the list is missing or unreadable
    QVector<SpokenWord> heard;
    QVector<SpokenWord> unheard;
};
inline constexpr int kCloseEditDistance = 2;
UnknownWords unknownWords(const QStringList &languages, const QStringList &commandTexts);
// The same from words already read (tests, other sources).
UnknownWords splitUnknownWords(QVector<SpokenWord> words, const QStringList &commandTexts);
