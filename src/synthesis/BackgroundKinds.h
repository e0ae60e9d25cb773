#pragma once

#include "synthesis/SynthesisRandom.h"
#include "synthesis/SynthesisSignal.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The kinds of background clip that synthesis writes for background-type classes, and the noise that
// lies under a spoken take. A new kind is one more entry in backgroundKinds().

struct BackgroundKind {
    QString id;    // as given on the command line and stored in the conditions
    QString label; // as the dialog lists it
    // One background clip of `length` samples and the text that describes it (nullptr for a kind made of
    // speech).
    Signal (*make)(SynthesisRandom &random, int length, QString *described);
    // A kind made of speech: the clip from the words the speaker said for it, each a plain take.
    Signal (*mix)(const QVector<Signal> &words, SynthesisRandom &random, int length, QString *described) = nullptr;

    bool madeOfSpeech() const { return mix != nullptr; }
};

const QVector<BackgroundKind> &backgroundKinds();
// The kind with the id, or nullptr.
const BackgroundKind *findBackgroundKind(const QString &id);
QStringList backgroundKindIds();
// The kinds chosen unless the user says otherwise: every kind not made of speech (those need an
// unknown-type class to take their words from).
QStringList defaultBackgroundKindIds();

// How many words of unknown speech one babble clip overlaps: kBabbleWords to kBabbleWords + 2.
inline constexpr int kBabbleWords = 4;

// Speech babble: the words at random places (each may run over either end; they overlap), summed, at
// -55 to -35 dBFS RMS over the clip. Silent without words.
Signal speechBabble(const QVector<Signal> &words, SynthesisRandom &random, int length, QString *described);

// Unit-RMS white, pink (-3 dB/octave), brown (-6 dB/octave) noise or room tone (rumble with mains
// hum), one of the four drawn at random: the noise floor of a spoken take.
Signal anyNoise(SynthesisRandom &random, int length);

