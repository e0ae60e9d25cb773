#pragma once

#include "engine/snx.h"

#include <QString>

#include <cstdint>
#include <vector>

// An evaluation set is a folder in one of two forms:
// - clip set: labels.tsv with one "FILE<TAB>CLASS" line per 2 s clip, FILE a WAV in the folder;
// - stream: stream.wav and words.tsv with one "START<TAB>END<TAB>CLASS" line per spoken word, in seconds.
// Blank lines and lines starting with '#' are skipped; CLASS is a class name of the model.

struct LabelledClip {
    QString path;
    int classIndex = 0;
};

struct LabelledWord {
    std::int64_t start = 0;  // first sample
    std::int64_t end = 0;    // one past the last sample
    int classIndex = 0;
    int line = 0;            // line number in words.tsv
};

struct EvalSet {
    bool stream = false;
    std::vector<LabelledClip> clips;  // clip set
    QString streamPath;               // stream
    QString wordsPath;                // stream
    std::vector<LabelledWord> words;  // stream, in file order
};

// Raised for a set that cannot be evaluated; the message names the file and line.
struct SetError {
    QString message;
};

// Reads the set's list files (not the audio); throws SetError.
EvalSet readEvalSet(const QString &folder, const std::vector<snx::ClassRecord> &classes);
