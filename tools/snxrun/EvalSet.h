#pragma once

#include "engine/snx.h"

#include <QString>

#include <cstdint>
#include <vector>

// An evaluation set is a folder in one of two forms:
// - clip set: labels.tsv with one "FILE<TAB>CLASS" line per 2 s clip, FILE a WAV in the folder;
// - stream: stream.wav and words.tsv with one "START<TAB>END<TAB>CLASS" line per spoken word, in seconds;
// - several streams: streams.tsv with one "WAV<TAB>WORDS" line per recording, both files in the folder,
//   WORDS a words list as above for that recording.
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

struct LabelledStream {
    QString wavPath;
    QString wordsPath;
    std::vector<LabelledWord> words;  // in file order
};

struct EvalSet {
    bool stream = false;
    std::vector<LabelledClip> clips;      // clip set
    std::vector<LabelledStream> streams;  // stream set, in list order
};

// Raised for a set that cannot be evaluated; the message names the file and line.
struct SetError {
    QString message;
};

// Reads the set's list files (not the audio); throws SetError.
EvalSet readEvalSet(const QString &folder, const std::vector<snx::ClassRecord> &classes);
