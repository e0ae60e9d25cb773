#pragma once

#include "synthesis/SynthesisRandom.h"
#include "synthesis/SynthesisSignal.h"

#include <QString>
#include <QVector>

// The kinds of background clip that synthesis writes for background-type classes, and the noise that
// lies under a spoken take. A new kind is one more entry in backgroundKinds().

struct BackgroundKind {
    QString id;    // as given on the command line and stored in the conditions
    QString label; // as the dialog lists it
    // One background clip of `length` samples and the text that describes it.
    Signal (*make)(SynthesisRandom &random, int length, QString *described);
};

const QVector<BackgroundKind> &backgroundKinds();
// The kind with the id, or nullptr.
const BackgroundKind *findBackgroundKind(const QString &id);
QStringList backgroundKindIds();

// Unit-RMS white, pink (-3 dB/octave), brown (-6 dB/octave) noise or room tone (rumble with mains
// hum), one of the four drawn at random: the noise floor of a spoken take.
Signal anyNoise(SynthesisRandom &random, int length);

