#pragma once

#include "dataset/Sidecar.h"
#include "project/Vocabulary.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One entry of the dataset index: a sample pair as found on disk, whatever state it is in.

// Whether the WAV of a record was read and checked against its sidecar.
enum class Integrity { NotChecked, Ok, Failed };

// "Not checked", "OK" or "FAILED": the text the table, the details pane, snxdata and the manifest show.
QString integrityText(Integrity integrity);

struct SampleRecord {
    QString stem;             // base name shared by the pair
    QString jsonPath;         // absolute paths of the two files, whether or not they exist
    QString wavPath;
    QString issue;            // problem text; empty for a sound record
    Integrity integrity = Integrity::NotChecked;
    Sidecar sidecar;          // parsed sidecar; empty when unreadable
    QByteArray sidecarBytes;  // the exact bytes read, to detect edits on disk before a rewrite
    QString qualityFlags;     // joined by "; ", empty until verified
    bool valid = false;       // sidecar metadata valid and WAV file present
    bool duplicatePcm = false; // another valid record has the same pcm_sha256
};

enum class RecordState { Active, Excluded, Invalid };

// Invalid when the record has an issue, else Excluded when its sidecar says so, else Active.
RecordState recordState(const SampleRecord &record);

// "Active", "Excluded" or "Invalid".
QString recordStateText(RecordState state);

// The vocabulary entry with that id, or nullptr.
const ClassRecord *findVocabularyClass(const QVector<ClassRecord> &vocabulary, const QString &classId);
