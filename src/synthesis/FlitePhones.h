#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// flite's voices speak US English and read any text with English letter-to-sound rules ("seguimi" comes
// out as s ax g iy m iy). A text in another language is said instead with a lexicon of its words: each
// word as its language's phonemes, as espeak-ng writes them with their stress, mapped to the nearest
// phones of flite's US English set. flite then times and intones the word as one of its own: an English
// voice with an accent, saying the word its language says.

// espeak-ng phoneme names with their stress marks (readStressedPhonemes) as phones of a flite lexicon entry,
// each vowel with its stress (1 stressed, 0 not); empty when a name has no counterpart.
QStringList fliteLexiconPhones(const QStringList &espeakPhonemes);

// How flite is to say texts of `language`: the texts with each word that has an entry written as its entry
// is (lower case, ASCII letters), and the entries (lines "word : phones" for flite -add_lex). For English,
// or when espeak-ng cannot read the language, the texts as they are and no entries.
struct FliteLexicon {
    QStringList texts;
    QByteArray entries;
};
FliteLexicon fliteLexicon(const QStringList &texts, const QString &language);
