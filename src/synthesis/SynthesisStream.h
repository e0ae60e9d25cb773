#pragma once

#include "project/Vocabulary.h"
#include "synthesis/SynthesisPlan.h"
#include "synthesis/SynthesisRun.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// A labelled test stream spoken by the speakers synthesis makes: after 2 s of a faint noise floor, again
// and again a speaker says a command of the vocabulary (labelled) or one to three other words (not
// labelled), each utterance one varied take, with a pause of 0.6 to 3 s after it, until the stream is
// full. Written into an empty folder as stream.wav (16 kHz mono PCM16) and words.tsv, the labelled
// stream that `snxrun eval` measures a model on.

inline constexpr double kMaxStreamMinutes = 30.0; // stream.wav stays under the 64 MiB of PCM a WAV may hold
inline constexpr int kStreamRate = 16000;
inline constexpr int kStreamLeadIn = 2 * kStreamRate; // noise floor alone before the first utterance
inline constexpr int kStreamTail = kStreamRate;       // room left after the last utterance

struct StreamRequest {
    // The speakers (voices and profiles, as synthesis makes them for the same seed) and what they say:
    // the command classes and one unknown-type class for the other words (see streamClasses()).
    SynthesisRequest speech;
    QString outDir;
    double minutes = 0.0;
};

// What a stream says: every command class of the vocabulary with its text (`texts` by class name, else the
// name in lower case) in languages[0], and the other words of `languages` as one unknown-type class.
QVector<ClassSpeech> streamClasses(const QVector<ClassRecord> &vocabulary, const QMap<QString, QString> &texts,
                                   const QStringList &languages);

// A labelled command of the stream, in samples.
struct StreamLabel {
    qint64 start = 0;
    qint64 end = 0; // one past the last sample
    QString className;
};

// words.tsv: a comment line naming the columns, then "start<TAB>end<TAB>class" in seconds with four decimals.
QByteArray wordsTsv(const QVector<StreamLabel> &labels);

// Where the utterances go: each starts where the last one's pause ended, and one that would run into
// the last second of the stream ends it.
class StreamCursor
{
public:
    explicit StreamCursor(qint64 length) : m_length(length) {}
    qint64 position() const { return m_position; }
    bool fits(qint64 samples) const { return m_position + samples + kStreamTail <= m_length; }
    // The utterance at the position; the next starts after it and the pause.
    StreamLabel place(qint64 samples, qint64 pause, const QString &className);

private:
    qint64 m_length;
    qint64 m_position = kStreamLeadIn;
};

struct StreamOutcome {
    QString refusal;  // nothing was written, and why
    QString failure;  // an engine or a write failed while the stream was made; nothing was written
    bool cancelled = false;
    QString wavPath;
    QString wordsPath;
    double seconds = 0.0;
    int commands = 0;
    int otherWords = 0;
    int speakers = 0;
    QVector<UnsaidWord> unsaid; // other words a voice could not say; another word of the pool took their place
};

class StreamObserver
{
public:
    virtual ~StreamObserver() = default;
    // Called often while the voices are checked (no seconds made yet) and after every utterance; false
    // cancels, and nothing is written then.
    virtual bool progress(double seconds, double totalSeconds) = 0;
};

// Checks the request (minutes, the folder, a command class, the voices and words as synthesis checks
// them, every voice saying every command text), then makes the stream in memory and writes both files,
// each a new file created whole. The folder is made when missing, and removed again when nothing was
// written into it.
StreamOutcome makeStream(const StreamRequest &request, const QVector<EngineVoices> &detected, StreamObserver &observer);
