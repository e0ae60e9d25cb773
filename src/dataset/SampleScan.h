#pragma once

#include "dataset/SampleRecord.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

// Building index records from the files of guided/: the fast sidecar pass and the full WAV pass.

inline const QString kSymbolicLinkIssue = QStringLiteral("Symbolic link not supported");
inline const QString kInvalidMetadataIssue = QStringLiteral("Invalid metadata");
inline const QString kMissingWavIssue = QStringLiteral("Missing WAV");
inline const QString kUnreadableSidecarIssue = QStringLiteral("Missing/unreadable/oversized JSON");
inline const QString kClassMissingIssue = QStringLiteral("Class missing from vocabulary");
inline const QString kUndecodableNameIssue = QStringLiteral("File name is not valid UTF-8");
inline const QString kEmptyStemIssue = QStringLiteral("Empty sample id");

// The entries of guided/ as one directory listing saw them (their types come with the listing, so a
// scan does not ask the file system about each name again). Empty when the folder is missing or is
// itself a symbolic link.
class GuidedListing {
public:
    explicit GuidedListing(const QString &guidedDir);

    const QString &directory() const { return m_directory; }
    // The base names of the regular files (or links to them) named *.json or *.wav, each once, sorted
    // case-sensitively. A name whose bytes are not UTF-8 gives a stem too, with replacement characters.
    QStringList stems() const;
    // True for the stem of a name whose bytes are not UTF-8: no path names its files.
    bool isUndecodable(const QString &stem) const { return m_undecodableStems.contains(stem); }
    bool isSymbolicLink(const QString &fileName) const;
    bool isFile(const QString &fileName) const; // a regular file, or a link to one

private:
    QString m_directory;
    QHash<QString, QFileInfo> m_entries;
    QSet<QString> m_undecodableStems;
};

// The record of a stem from its sidecar alone ("Not checked"): valid, or with the issue that makes it Invalid.
SampleRecord readSampleRecord(const GuidedListing &listing, const QString &stem);

// Reads the WAV of a valid record and checks it against the sidecar: integrity "OK" with the quality
// flags, or "FAILED" with the reason as issue.
void verifySampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary);

// The last steps for every record: a valid record whose class is not in the vocabulary gets that issue
// added; a record that is not valid is "FAILED".
void completeSampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary);

// Marks each valid record whose non-empty pcm_sha256 occurs on another valid record.
void markDuplicatePcm(QVector<SampleRecord> &records);
