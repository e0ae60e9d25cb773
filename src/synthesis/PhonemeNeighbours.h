#pragma once

#include "synthesis/SpeechEngines.h"
#include "synthesis/WordLists.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Near-miss words chosen by how they sound: a word is near when its phonemes are a few edits from a
// command's phonemes, relative to the command's length, and never when they are the command's own.

// A phoneme-edit budget of a quarter of the command's phonemes, at least one.
int nearPhonemeEdits(int commandPhonemes);

enum class Nearness { Far, Near, Same };
// How `word` sounds next to the commands: Same when it sounds like one of them (no phoneme edit), Near
// when it is within the budget of one, else Far. Empty phonemes (espeak-ng said nothing) are never
// Near or Same; an empty command is near nothing.
Nearness phonemeNearness(const QStringList &word, const QVector<QStringList> &commands);

// Words further than this many letter edits from every command are not read by espeak-ng: they are
// taken as far in sound too (a quarter of the phonemes rarely spans more than half of the letters).
int phonemeCandidateEdits(const QString &command);

// Reads the phonemes of words in a language: readPhonemes(), or a table in tests.
using PhonemeReader = std::function<PhonemeReading(const QStringList &words, const QString &language)>;

// Chooses the near-miss pools of `words` by phonemes: words that sound near a command (each word in the
// language it is said in, each command in its own) become near-miss words on their side (heard or only
// for TEST), words that sound like a command are left out, and words near in spelling but not in sound
// are left out of both. One reading per language. Words of a language espeak-ng cannot read stay where
// the spelling rule put them; when the commands cannot be read `words` is unchanged.
struct NearMissChoice {
    bool byPhonemes = false;
    QString note; // why not, or the languages that kept the spelling rule and why
    QString described() const;
};
NearMissChoice chooseNearMissByPhonemes(UnknownWords *words, const QVector<SpokenWord> &commands, const PhonemeReader &read);
