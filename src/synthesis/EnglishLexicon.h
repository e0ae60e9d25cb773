#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// flite's voices and festival's US English voices speak US English and read any text with English
// letter-to-sound rules ("seguimi" comes out as s ax g iy m iy). A text in another language is said instead
// with a lexicon of its words: each word as its language's phonemes, as espeak-ng writes them with their
// stress, mapped to the nearest phones of the US English set both engines share. The engine then times and
// intones the word as one of its own: an English voice with an accent, saying the word its language says.

// espeak-ng phoneme names with their stress marks (readStressedPhonemes) as phones of a lexicon entry, each
// vowel with its stress (1 stressed, 0 not); empty when a name has no counterpart.
QStringList englishLexiconPhones(const QStringList &espeakPhonemes);

// True when texts of `language` (an espeak-ng language tag; empty: unknown) are read by English rules.
bool readsAsEnglish(const QString &language);

// The words of texts (split at white space), each once, in order: what the lexicon needs phonemes for.
QStringList lexiconWords(const QStringList &texts);

struct LexiconEntry {
    QString word; // lower case ASCII letters
    QStringList phones;
};

// How an English voice is to say texts given the stressed phonemes of their words (`phonemes[i]` of
// `words[i]`, as lexiconWords gives them): the texts with each word that has an entry written as its entry is
// (lower case, ASCII letters), and the entries, each word once; no entries when no word has one.
struct EnglishLexicon {
    QStringList texts;
    QVector<LexiconEntry> entries;
};
EnglishLexicon englishLexicon(const QStringList &texts, const QStringList &words, const QVector<QStringList> &phonemes);

// The entries as flite -add_lex reads them: a line "word : phones" each.
QByteArray fliteLexiconFile(const QVector<LexiconEntry> &entries);

// The entries as festival commands that add them to the current voice's lexicon, syllabified by festival.
QByteArray festivalLexiconCommands(const QVector<LexiconEntry> &entries);
