#pragma once

#include "synthesis/SynthesisSignal.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The speech engines synthesis drives as processes, their voices as found on this machine, and the
// plain (unvaried) speech of a text. A new engine is one more entry in speechEngines().

struct SpeechEngine {
    QString id;      // espeak-ng, flite, festival: as named in voice choices and sidecars
    QString program; // the executable looked up on PATH
    QString package; // the Debian package that brings it
};

const QVector<SpeechEngine> &speechEngines();
const SpeechEngine *findSpeechEngine(const QString &id);

// What one engine offers here: installed or not, and its voices in the engine's order.
struct EngineVoices {
    SpeechEngine engine;
    bool installed = false;
    QStringList voices;
    QStringList languages; // the languages it speaks, where the engine lists them (espeak-ng)
};

// Every engine with the voices it lists now (runs each installed engine once).
QVector<EngineVoices> detectVoices();

// How a take is spoken before the variation: espeak-ng draws its rate and pitch per take; the other
// engines always speak a text the same way.
struct SpeakingStyle {
    int rate = 150;  // espeak-ng words per minute
    int pitch = 50;  // espeak-ng pitch 0-99
};

// The texts spoken by one voice, at 16 kHz mono. `language` is the espeak-ng language of the texts:
// espeak-ng speaks with it; flite and festival's US English voices say texts of a language other than
// English with a lexicon of that language's phonemes (EnglishLexicon.h); festival's other voices read them
// with their own language. Returns false with a message when the engine fails or a text comes out silent;
// `workDir` holds temporary files.
struct PlainSpeech {
    bool ok = false;
    QString error;
    QVector<Signal> speech; // one per text, silence at both ends cut away
};
PlainSpeech speakTexts(const QString &engine, const QString &voice, const QString &language,
                       const QStringList &texts, const SpeakingStyle &style, const QString &workDir);

// The phonemes of words as espeak-ng writes them with -x in `language`, each word a list of phoneme
// names without stress marks (empty when espeak-ng says nothing for it). One espeak-ng process for all
// words; on failure no phonemes and a message.
struct PhonemeReading {
    QString error;
    QVector<QStringList> phonemes; // one per word, in order
};
PhonemeReading readPhonemes(const QStringList &words, const QString &language);

// The same with espeak-ng's stress marks kept: a stressed phoneme's name starts with ' (primary) or ,
// (secondary).
PhonemeReading readStressedPhonemes(const QStringList &words, const QString &language);

// A sound file sox reads (WAV, OGG, ...) as 16 kHz mono samples; empty with a message on failure.
Signal soundFileTo16k(const QString &path, QString *error);

// Runs sox (repeatable random numbers) on 16 kHz mono samples with the effects and returns the
// result at 16 kHz mono; empty with a message on failure.
Signal soxEffects(const Signal &input, const QStringList &effects, QString *error);
