#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// flite's voices speak US English and read any text with English letter-to-sound rules ("seguimi" comes
// out as s ax g iy m iy). A text in another language is said instead with a lexicon of its words: each
// word as its language's phonemes, as espeak-ng writes them with their stress, mapped to the nearest
// phones of flite's US English set. flite then times and intones the word as one of its own: an English
// voice with an accent, saying the word its language says.

// espeak-ng phoneme names with their stress marks (readStressedPhonemes) as phones of a flite lexicon entry,
// each vowel with its stress (1 stressed, 0 not); empty when a name has no counterpart.
QStringList fliteLexiconPhones(const QStringList &espeakPhonemes);

// True when flite reads texts of `language` (an espeak-ng language tag; empty: unknown) itself.
bool fliteReadsNatively(const QString &language);

// The words of texts (split at white space), each once, in order: what the lexicon needs phonemes for.
QStringList lexiconWords(const QStringList &texts);

// How flite is to say texts given the stressed phonemes of their words (`phonemes[i]` of `words[i]`, as
// lexiconWords gives them): the texts with each word that has an entry written as its entry is (lower case,
// ASCII letters), and the entries (lines "word : phones" for flite -add_lex); no entries when no word has one.
struct FliteLexicon {
    QStringList texts;
    QByteArray entries;
};
FliteLexicon fliteLexicon(const QStringList &texts, const QStringList &words, const QVector<QStringList> &phonemes);
