#pragma once

#include <QString>
#include <QStringList>

// flite's voices speak US English and read any text with English letter-to-sound rules ("seguimi" comes
// out as s ax g iy m iy). A text in another language is said instead as that language's phonemes, as
// espeak-ng writes them, mapped to the nearest phones of flite's US English set: an English voice with
// an accent, saying the word its language says.

// True when flite reads texts of `language` (an espeak-ng language tag; empty: unknown) itself.
bool fliteReadsNatively(const QString &language);

// espeak-ng phoneme names (as readPhonemes gives them) as flite phones; empty when a name has no
// counterpart, and the text is then read by flite's own rules.
QStringList flitePhones(const QStringList &espeakPhonemes);
