#pragma once

#include "EvalSet.h"
#include "engine/snx.h"

#include <QJsonObject>

#include <cstdint>
#include <functional>
#include <vector>

// What a stream evaluation counts, added up over the recordings of a set.
struct StreamTally {
    std::uint64_t samples = 0;
    int decisions = 0;
    int commands = 0;
    int misses = 0;
    int falseAccepts = 0;
};

// Where result lines go as they are made.
using LineSink = std::function<void(const QJsonObject &)>;

// Opens every recording of the set and checks its format and its words; throws SetError.
void checkStreams(const std::vector<LabelledStream> &streams);

// Runs one recording through the detector from a fresh stream and adds its counts to the tally. With a
// sink, its events go there as they happen and its missed words at the end (and progress shows on a
// terminal); without, only the counts are kept. Throws SetError.
void evaluateStream(snx::Recognizer &recognizer, const LabelledStream &stream, StreamTally *tally,
                    const LineSink &sink);

// Every recording checked first (so a refused set emits nothing), then each evaluated, then the summary.
void evaluateStreams(snx::Recognizer &recognizer, const std::vector<LabelledStream> &streams, const LineSink &sink);

// The summary line of a stream set at the recognizer's threshold.
QJsonObject streamSummary(const snx::Recognizer &recognizer, std::size_t streams, const StreamTally &tally);
