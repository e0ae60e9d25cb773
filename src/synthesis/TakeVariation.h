#pragma once

#include "synthesis/BackgroundKinds.h"
#include "synthesis/SynthesisRandom.h"

#include <QString>
#include <QStringList>

// The variation of spoken takes: a speaker's own profile (pitch, vocal-tract length, tempo) and per take
// tempo, pitch, formant, microphone colouring, room reverberation, level, placement in the 2 s clip and
// noise at one of several signal-to-noise ratios.

inline constexpr int kClipSamples = 32000;

struct SpeakerProfile {
    double cents = 0.0;   // pitch shift
    double formant = 1.0; // vocal-tract factor
    double tempo = 1.0;
};

// Profile 0 of a voice is the voice itself; others draw their own. espeak-ng varies its voices through
// rate and pitch per take instead.
SpeakerProfile speakerProfile(const QString &engine, int profile, SynthesisRandom &random);

// The sox effects of one take and the text that describes them. Filters come first, because sox runs
// the effects after a speed or pitch change at the shifted rate.
struct TakeEffects {
    QStringList effects;
    QString described;
};
TakeEffects takeEffects(SynthesisRandom &random, const SpeakerProfile &profile);

// The plain speech with the take's effects, the silence at its ends cut away, at a random peak level from
// -26 to -1 dBFS: a take before it is placed anywhere. Empty with a message when sox fails.
struct VariedSpeech {
    Signal speech;
    QString described;
    QString error;
};
VariedSpeech variedSpeech(const Signal &speech, SynthesisRandom &random, const SpeakerProfile &profile);

// A 2 s clip of the plain speech: with variation the take's effects, a random peak level, a random
// start and noise; without it the speech centred at -6 dBFS peak on digital silence. Empty with a
// message when sox fails.
struct SpokenTake {
    Signal clip;
    QString described;
    QString error;
};
SpokenTake spokenTake(const Signal &speech, SynthesisRandom &random, const SpeakerProfile &profile, bool variation);

