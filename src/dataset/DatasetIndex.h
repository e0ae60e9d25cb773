#pragma once

#include "dataset/DatasetProgress.h"
#include "dataset/SampleRecord.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVector>

// The dataset path label's text while there is no saved project with an existing dataset directory.
inline const QString kNoDatasetDirectoryText = QStringLiteral("Open/save a project with an existing dataset directory.");

// The in-memory list of sample records of one dataset directory. Every scan replaces the whole list and
// announces it, so that every view of the index follows whoever scanned.
// The fast scan reads sidecars only; a full verification also reads every WAV of a valid record. A pair
// verified OK keeps that result through later fast scans of the same directory while neither of its files
// changed.
class DatasetIndex : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QVector<SampleRecord> &records() const { return m_records; }
    // The dataset directory the list was built from; empty when there was none to scan.
    const QString &indexDatasetDir() const { return m_datasetDir; }
    // True only after a full verification that was not cancelled.
    bool fullVerificationDone() const { return m_fullVerificationDone; }
    // True while a scan runs; a scan requested meanwhile (from the progress callback) is refused.
    bool refreshing() const { return m_refreshing; }
    // The non-empty session ids of the records, sorted.
    const QStringList &sessions() const { return m_sessions; }

    // Rebuilds the list from datasetDir/guided (an empty datasetDir gives an empty index). During a full
    // verification the progress callback runs after each record; cancelling leaves the remaining records
    // "Not checked". Returns false, changing nothing, when a scan is already running; otherwise
    // recordsChanged follows once the new list is complete.
    bool refresh(const QString &datasetDir, const QVector<ClassRecord> &vocabulary, bool fullVerification,
                 const DatasetProgress &progress = {});

    // The position of the record with that stem, or -1 (a hash lookup).
    int indexOfStem(const QString &stem) const { return m_positions.value(stem, -1); }

signals:
    // A scan replaced the list of records (once per scan, after refreshing() turned false).
    void recordsChanged();

private:
    // What a verification found about a pair, kept while its sidecar bytes and WAV size and time stay the
    // same, so that a fast scan still shows it.
    struct VerifiedPair {
        QByteArray sidecarBytes;
        qint64 wavSize = -1;
        qint64 wavModifiedMs = -1;
        QString qualityFlags;
    };
    void keepVerifiedPairs();
    void restoreVerifiedPair(SampleRecord &record) const;

    QVector<SampleRecord> m_records;
    QHash<QString, int> m_positions; // stem -> position in m_records
    QHash<QString, VerifiedPair> m_verified; // stem -> last OK verification
    QString m_datasetDir;
    QStringList m_sessions;
    bool m_fullVerificationDone = false;
    bool m_refreshing = false;
};
