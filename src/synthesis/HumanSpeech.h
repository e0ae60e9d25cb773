#pragma once

#include "synthesis/SynthesisRandom.h"
#include "synthesis/SynthesisSignal.h"
#include "synthesis/WordLists.h"

#include <QString>
#include <QVector>

// Recordings of people speaking that Debian packages bring, as UNKNOWN speech: each package folder splits
// into collections (one speaker or one language each) that synthesis treats as speakers of their own. A
// fixed quarter of the collections (by the hash of their id) is never written: it stays for the user's own
// held-out check. A new source is one more entry in humanSpeechSources().

inline const QString kHumanEngine = QStringLiteral("human"); // the engine of a human collection's speaker

struct HumanSpeechSource {
    QString name;        // the first part of its collections' ids
    QString package;     // the Debian package (a pattern where one per language exists)
    QString licence;     // of the recordings, as the package's copyright file gives it
    QString contributes; // what it brings, for the README and `snxdata voices`
    QString folder;      // where the package puts the recordings
    QString extension;   // of the recording files
    bool byFileName;     // collections by file name (one speaker each) instead of by the first sub-folder
};

const QVector<HumanSpeechSource> &humanSpeechSources();

struct HumanRecording {
    QString path;
    QString name; // what is said, from the file or folder name
};

struct HumanCollection {
    QString id;      // "<source name>/<collection>", the speaker's voice
    QString package;
    QString pattern; // a glob of its recordings below the root ("**" any folders), for tools that read them
    QVector<HumanRecording> recordings; // in path order, names within two edits of a command left out
    bool heldOut = false;
};

// The collections installed here, below `root` (the file-system root; tests pass another folder).
QVector<HumanCollection> installedHumanSpeech(const QVector<SpokenWord> &commands, const QString &root = QStringLiteral("/"));

// One 2 s take from a recording: its loudest 2 s when longer, else the whole recording at a random place,
// peak at -20 to -3 dBFS over a noise floor at -75 to -55 dBFS.
Signal humanTake(const Signal &recording, SynthesisRandom &random, QString *described);
