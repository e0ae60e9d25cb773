#pragma once

#include "dataset/DatasetProgress.h"
#include "dataset/SampleRecord.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Copies PCM16 WAV files byte for byte into guided/ as new samples of one class and one new session,
// each with its sidecar. A file whose PCM is already in the dataset (or earlier in the batch) is skipped.

inline const QString kImportTitle = QStringLiteral("Dataset import");
inline const QString kGuidedUnusable = QStringLiteral("Cannot create/use guided directory.");

// The pcm_sha256 of every record whose metadata is valid and whose WAV exists, excluded ones included.
QSet<QString> knownPcmHashes(const QVector<SampleRecord> &records);

// Creates guided/ when needed. Empty when it can be used; kGuidedUnusable when it cannot be created
// or is a symbolic link.
QString prepareGuidedDirectory(const QString &datasetDir);

struct ImportRequest {
    QString datasetDir;
    QStringList files;        // in the order the user chose them
    ClassRecord entry;        // the vocabulary class of every imported sample
    QSet<QString> knownHashes;
    // Source of new sample and session ids; a fresh UUID without braces when unset.
    std::function<QString()> newId;
};

struct ImportSummary {
    int imported = 0;
    int duplicates = 0;
    int failed = 0;
    QString sessionId;
    QStringList errorLines;    // file path + ": " + error, per failed file
    QStringList importedStems;

    QString summaryText() const; // "Imported … | Duplicate PCM skipped … | Failed …\nSession: …"
    QString logText() const;     // the summary, a line break and the error lines
    QString messageText() const; // the summary, plus "\nSee log for errors." when a file failed
};

// Imports the files in order; the progress callback runs after each file and can stop the batch
// there. Expects prepareGuidedDirectory to have succeeded.
ImportSummary importWavFiles(const ImportRequest &request, const DatasetProgress &progress = {});
