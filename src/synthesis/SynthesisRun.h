#pragma once

#include "synthesis/SynthesisPlan.h"

#include <QString>
#include <QVector>

// A synthesis run: checks that every voice speaks every command text, then synthesizes the speakers on
// worker threads and writes their takes in speaker order, each speaker one new session reserved for
// its role, each take one sample pair. Cancel or a failure stops it between pairs.

struct SynthesizedSample {
    QString sampleId;
    QString wavPath;
    QString className;
    QString sessionId;
    QString speaker;
    QString role;
    QString pcmSha256;
    QString conditions;
};

// An unknown-type word a voice could not say; another word of its pool was said instead.
struct UnsaidWord {
    QString voice; // engine:voice
    QString word;
    bool operator==(const UnsaidWord &other) const { return voice == other.voice && word == other.word; }
};

struct SynthesisOutcome {
    QString refusal;    // nothing was written, and why
    QString stopReason; // written only in part, and why (empty when complete or refused)
    bool cancelled = false;
    QVector<SynthesizedSample> written;
    QVector<UnsaidWord> unsaid; // of the speakers written, each voice and word once
};

class SynthesisObserver
{
public:
    virtual ~SynthesisObserver() = default;
    // Called often from the calling thread; false cancels the run.
    virtual bool progress(int done, int total, const QString &phase) = 0;
    virtual void written(const SynthesizedSample &) {}
};

inline constexpr int kSynthesisWorkers = 2;

// Checks every chosen voice on the command texts, `workers` voices at a time: the first failure's message
// ("Cancelled" when the observer cancels), empty when every voice says every text.
QString checkVoices(const SynthesisRequest &request, SynthesisObserver &observer, int workers = kSynthesisWorkers);

SynthesisOutcome runSynthesis(const SynthesisRequest &request, const SynthesisPlan &plan, SynthesisObserver &observer,
                              int workers = kSynthesisWorkers);
