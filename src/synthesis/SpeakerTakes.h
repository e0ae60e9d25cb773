#pragma once

#include "synthesis/SynthesisPlan.h"
#include "synthesis/TakeVariation.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class UnsayableWords;

// Every take of one speaker, computed in memory: the speaker's random source, profile, words and
// variation, from the run's seed and the speaker's name alone.

struct SynthesizedTake {
    int classIndex = 0;
    QByteArray pcm; // 32000 samples, 16 kHz mono s16le
    QString conditions;
};

struct SpeakerTakes {
    QString error; // the engine or sox failed; the takes are not used then
    QVector<SynthesizedTake> takes;
    QStringList unsaid; // unknown-type words the voice could not say; other words of their pool took their place
};

// A speaker's profile: the first draw of its random source (the run's seed and the speaker's name), so a
// speaker sounds the same in every run of that seed; the plain voice without variation.
SpeakerProfile profileOf(const SynthesisRequest &request, const SynthesisSpeaker &speaker, SynthesisRandom &random);

// Stops early (with an empty error and fewer takes) when `cancelled` is set; counts each finished take
// in `finished`. `unsayable` is shared by the speakers of one run.
SpeakerTakes synthesizeSpeaker(const SynthesisRequest &request, const SynthesisPlan &plan, const SynthesisSpeaker &speaker,
                               const std::atomic<bool> &cancelled, std::atomic<int> &finished, UnsayableWords &unsayable);

// One plain take of each command text by the voice, as a check that the voice can speak them; the
// first failure's message (naming the voice and the text), empty when all were spoken.
QString checkVoiceSpeaks(const SynthesisRequest &request, const VoiceChoice &voice);

// One take of the class by the voice (profile 0), with or without variation, for a preview.
SpeakerTakes previewTake(const SynthesisRequest &request, const SynthesisPlan &plan, int classIndex,
                         const VoiceChoice &voice);
