#pragma once

#include "project/Vocabulary.h"
#include "synthesis/BackgroundKinds.h"
#include "synthesis/HumanSpeech.h"
#include "synthesis/SpeechEngines.h"
#include "synthesis/WordLists.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

// What to synthesize and who speaks it: the request as the dialog or the command line gives it, checked
// against the engines and voices of this machine and turned into speakers with their roles.

inline const QString kSynthesisTitle = QStringLiteral("Synthesize samples");

// One class of the vocabulary: what its takes say. Command classes speak `text` in languages[0];
// unknown-type classes say words of the word lists of `languages`; background-type classes are clips of
// the request's background kinds. A class with no takes is left out.
struct ClassSpeech {
    ClassRecord entry;
    QString text;
    QStringList languages{QStringLiteral("en")};
    int takes = 4; // per speaker
};

// A voice of an engine, spoken with `profiles` speaker profiles; role -1 leaves its role to the spread.
struct VoiceChoice {
    QString engine;
    QString voice;
    int profiles = 1;
    int role = -1;
};

struct SynthesisRequest {
    QString datasetDir;
    bool projectSaved = true;
    QVector<ClassSpeech> classes;
    QStringList backgroundKinds = defaultBackgroundKindIds();
    QVector<VoiceChoice> voices;
    bool variation = true;
    // Unknown-type classes also say words of every installed word list, half of them in the other
    // languages espeak-ng speaks.
    bool otherSpeech = false;
    // A quarter of each speaker's unknown-type takes (at least one) are near-miss words: a letter or
    // two away from a command text.
    bool nearMiss = false;
    // Every installed collection of human recordings that is not held out is one more speaker, who says
    // only the unknown-type takes (as many as its recordings allow), with a role of the spread.
    bool humanSpeech = false;
    QString humanSpeechRoot = QStringLiteral("/"); // where the packages are installed
    // Percent of each engine's voices for TRAIN, VALIDATION and TEST. With disjoint voices every profile
    // of a voice has the voice's role; otherwise every speaker (voice and profile) is spread on its own.
    std::array<int, 3> spread{{70, 15, 15}};
    bool disjointVoices = true;
    quint64 seed = 1;
};

// One speaker: one voice of one engine with one profile, one session, one role.
struct SynthesisSpeaker {
    QString engine;
    QString voice;
    int profile = 0;
    int role = 0;
    QString name() const; // engine, voice and profile, as the sidecar's speaker
};

// The unknown-type takes of `takes` that are near-miss words.
int nearMissTakes(const SynthesisRequest &request, int takes);

struct SynthesisPlan {
    QString refusal; // why nothing can be written; empty when the plan can run
    QVector<SynthesisSpeaker> speakers;
    QMap<int, UnknownWords> words; // per class index of an unknown-type class
    QVector<HumanCollection> human; // the collections of the human speakers, by their voice
    int samplesPerSpeaker = 0;
    QVector<int> unknownTakes; // of each unknown-type class: what a human speaker says, as far as it can

    int total() const;
    const HumanCollection *humanCollection(const QString &id) const;
    QString nearMissBy() const; // how the near-miss words were chosen; empty when none were asked for
};

// Checks the request against the voices found here and the dataset directory, reads the word lists and
// spreads the speakers over the roles. Every refusal is a message for the user.
SynthesisPlan planSynthesis(const SynthesisRequest &request, const QVector<EngineVoices> &detected);
// The same without the dataset: the speakers and words of the request for speech written elsewhere.
SynthesisPlan planSpeech(const SynthesisRequest &request, const QVector<EngineVoices> &detected);

// The samples the request writes (with human speech: the installed collections that are not held out), and
// about how long that takes with both cores, before any check.
int synthesisSampleCount(const SynthesisRequest &request);
double synthesisEstimateSeconds(const SynthesisRequest &request);

// "engine:voice[:profiles]" as the command line writes a voice; false for another form.
bool parseVoiceChoice(const QString &text, VoiceChoice *choice);
