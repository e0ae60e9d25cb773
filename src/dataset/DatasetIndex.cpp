/*
 * Rebuilds the record list of one dataset directory from its guided listing. Each stem is read,
 * then either fully verified or given back an earlier OK result, then completed against the
 * vocabulary. After the pass, duplicate PCM is marked and session ids are gathered and sorted. OK
 * pairs are then remembered in m_verified, which restoreVerifiedPair consults on the next fast
 * scan of the same directory.
 */
#include "dataset/DatasetIndex.h"

#include "dataset/DatasetLayout.h"
#include "dataset/SampleScan.h"
#include "dataset/Sidecar.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

bool DatasetIndex::refresh(const QString &datasetDir, const QVector<ClassRecord> &vocabulary,
                           bool fullVerification, const DatasetProgress &progress)
{
    // Refuses a nested refresh, such as one started from the progress callback, while m_records is
    // still being built.
    if (m_refreshing)
        return false;
    m_refreshing = true;
    // Remembered results belong to one directory, so switching drops them and a same-named stem
    // elsewhere is never restored.
    if (datasetDir != m_datasetDir)
        m_verified.clear();
    m_records.clear();
    m_positions.clear();
    m_sessions.clear();
    m_fullVerificationDone = false;
    m_datasetDir = datasetDir;

    const GuidedListing listing(datasetDir.isEmpty() ? QString() : guidedDirectory(datasetDir));
    const QStringList stems = listing.stems();
    m_records.reserve(stems.size());
    QSet<QString> sessions;
    bool cancelled = false;
    for (const QString &stem : stems) {
        SampleRecord record = readSampleRecord(listing, stem);
        // After a cancel, the remaining valid records skip verification. They also skip restoring,
        // since that branch runs only on fast scans.
        if (fullVerification && !cancelled && record.valid)
            verifySampleRecord(record, vocabulary);
        else if (!fullVerification && record.valid)
            restoreVerifiedPair(record);
        completeSampleRecord(record, vocabulary);
        const QString session = sidecarText(record.sidecar.sessionId);
        if (!session.isEmpty())
            sessions.insert(session);
        // The position is taken before the append, so it equals the record's index in m_records.
        m_positions.insert(record.stem, m_records.size());
        m_records.append(std::move(record));
        if (fullVerification && !cancelled)
            cancelled = !reportProgress(progress, m_records.size(), stems.size());
    }
    markDuplicatePcm(m_records);
    m_sessions = QStringList(sessions.begin(), sessions.end());
    std::sort(m_sessions.begin(), m_sessions.end());
    m_fullVerificationDone = fullVerification && !cancelled;
    // Rebuilds m_verified from scratch once the list is complete, so any pair no longer OK, or now
    // carrying an issue, is forgotten.
    keepVerifiedPairs();
    m_refreshing = false;
    emit recordsChanged();
    return true;
}

namespace {

std::pair<qint64, qint64> wavSizeAndTime(const QString &wavPath)
{
    const QFileInfo wav(wavPath);
    return {wav.size(), wav.lastModified().toMSecsSinceEpoch()};
}

} // namespace

void DatasetIndex::keepVerifiedPairs()
{
    m_verified.clear();
    for (const SampleRecord &record : m_records) {
        if (record.integrity != Integrity::Ok || !record.issue.isEmpty())
            continue;
        const auto [size, time] = wavSizeAndTime(record.wavPath);
        m_verified.insert(record.stem, {record.sidecarBytes, size, time, record.qualityFlags});
    }
}

void DatasetIndex::restoreVerifiedPair(SampleRecord &record) const
{
    const auto found = m_verified.constFind(record.stem);
    // Restores only when the sidecar bytes are identical and both the WAV size and its
    // modification time match; any change leaves the record as read.
    if (found == m_verified.cend() || found->sidecarBytes != record.sidecarBytes)
        return;
    if (wavSizeAndTime(record.wavPath) != std::make_pair(found->wavSize, found->wavModifiedMs))
        return;
    record.integrity = Integrity::Ok;
    record.qualityFlags = found->qualityFlags;
}

