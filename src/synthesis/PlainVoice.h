#pragma once

#include "synthesis/SynthesisPlan.h"
#include "synthesis/SynthesisRandom.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class UnsayableWords;

// The plain (unvaried) speech of one voice: espeak-ng speaks every take anew at a drawn rate and pitch;
// the other engines speak every text once (flite once per language it is said in) and the takes vary it
// afterwards.

// What one take says: a text in a language, or a background kind (with the words of a kind made of speech).
struct TakeScript {
    int classIndex = 0;
    QString text;
    QString language;
    QString backgroundKind;
    bool nearMiss = false;
    QVector<SpokenWord> babble;
};

// "engine:voice", as messages and unsaid words name a voice.
QString voiceName(const QString &engine, const QString &voice);

// The engine's failure on a text that cannot be replaced, naming the voice and the text unless it does.
QString cannotSay(const QString &voice, const QString &text, const QString &error);

class PlainVoice
{
public:
    // `unsayable` is shared with the other speakers of the run: a text one of them could not say with this
    // voice is not asked of the engine again.
    PlainVoice(const SynthesisSpeaker &speaker, const QString &workDir, UnsayableWords &unsayable)
        : m_speaker(speaker), m_workDir(workDir), m_unsayable(unsayable)
    {
    }

    bool varyingPerTake() const { return m_speaker.engine == QLatin1String("espeak-ng"); }

    // festival says every text of the takes in one process per language. A text the voice cannot say fails
    // its whole batch (so a batch with a text known to be unsayable is not tried); the texts are then said one
    // by one as the takes need them, as the other engines say them anyway.
    void prepare(const QVector<TakeScript> &script);

    // A command take: its text cannot be replaced, so a failure names the voice and the text.
    Signal speakFixed(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error);

    // An unknown-type word: when the voice cannot say it, another word of the same pool instead (the
    // words there are interchangeable), a few words at most; `take` ends with the word said.
    Signal speakReplaceable(TakeScript &take, const QVector<SpokenWord> &pool, SynthesisRandom &random, bool variation,
                            QString *described, QString *error);

    Signal speak(const TakeScript &take, SynthesisRandom &random, bool variation, QString *described, QString *error);

    // Words this voice could not say (or knew from another speaker to be unsayable), in the order found.
    QStringList unsaid() const { return m_unsaid; }

private:
    void prepareTexts(const QStringList &texts, const QString &language);
    QString name() const { return voiceName(m_speaker.engine, m_speaker.voice); }

    SynthesisSpeaker m_speaker;
    QString m_workDir;
    UnsayableWords &m_unsayable;
    QMap<QString, Signal> m_cache;
    QStringList m_unsaid;
};
