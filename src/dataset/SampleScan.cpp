/*
 * Turns the files of guided/ into index records in stages. A GuidedListing takes one snapshot of
 * the folder, and readSampleRecord builds each stem's record from that snapshot and its sidecar
 * alone. verifySampleRecord then reads the WAVs of valid records for integrity and flags,
 * completeSampleRecord adds the vocabulary check, and markDuplicatePcm compares hashes across all
 * records.
 */
#include "dataset/SampleScan.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/SampleVerification.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <dirent.h>

#include <algorithm>

namespace {

bool isSampleFileName(const QString &name)
{
    return name.endsWith(QLatin1String(".json")) || name.endsWith(QLatin1String(".wav"));
}

// The stems of the sample file names in directory whose bytes are not UTF-8. The Qt listing decodes such
// a name with replacement characters, and the decoded path names no file, so the names are read here.
QSet<QString> undecodableStems(const QString &directory)
{
    QSet<QString> stems;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir)
        return stems;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QString decoded = QString::fromUtf8(name);
        // A name whose bytes change on a round trip through UTF-8 cannot be represented by Qt, so
        // only its stem is kept, cut at the last dot.
        if (decoded.toUtf8() != name && isSampleFileName(decoded))
            stems.insert(decoded.left(decoded.lastIndexOf(QLatin1Char('.'))));
    }
    ::closedir(dir);
    return stems;
}

void appendIssue(SampleRecord &record, const QString &issue)
{
    // Issues accumulate, so a hash failure followed by the class check reads "PCM SHA256 mismatch;
    // Class missing from vocabulary".
    record.issue = record.issue.isEmpty() ? issue : record.issue + QStringLiteral("; ") + issue;
}

} // namespace

GuidedListing::GuidedListing(const QString &guidedDir)
    : m_directory(guidedDir)
{
    // A missing path, or a guided folder that is itself a link, leaves both maps empty, so stems()
    // is empty and every lookup returns false.
    if (guidedDir.isEmpty() || ::isSymbolicLink(guidedDir))
        return;
    const QFileInfoList entries =
        QDir(guidedDir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries)
        m_entries.insert(entry.fileName(), entry);
    m_undecodableStems = undecodableStems(guidedDir);
}

QStringList GuidedListing::stems() const
{
    QSet<QString> unique;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const QString &name = it.key();
        // Only regular files or links to them give a stem, so a folder named x.json adds none;
        // undecodable stems are added afterwards without a type check.
        if (isSampleFileName(name) && it.value().isFile())
            unique.insert(name.left(name.lastIndexOf(QLatin1Char('.'))));
    }
    unique.unite(m_undecodableStems);
    QStringList stems(unique.begin(), unique.end());
    std::sort(stems.begin(), stems.end());
    return stems;
}

bool GuidedListing::isSymbolicLink(const QString &fileName) const
{
    const auto it = m_entries.constFind(fileName);
    return it != m_entries.cend() && it.value().isSymLink();
}

bool GuidedListing::isFile(const QString &fileName) const
{
    const auto it = m_entries.constFind(fileName);
    return it != m_entries.cend() && it.value().isFile();
}

SampleRecord readSampleRecord(const GuidedListing &listing, const QString &stem)
{
    SampleRecord record;
    record.stem = stem;
    record.jsonPath = listing.directory() + QLatin1Char('/') + sidecarFileName(stem);
    record.wavPath = listing.directory() + QLatin1Char('/') + wavFileName(stem);
    // Returns before any file is read. An undecodable stem's paths name no file, and an empty stem
    // comes from a file named just .json or .wav.
    if (listing.isUndecodable(stem) || stem.isEmpty()) {
        record.issue = stem.isEmpty() ? kEmptyStemIssue : kUndecodableNameIssue;
        return record;
    }
    if (listing.isSymbolicLink(sidecarFileName(stem)) || listing.isSymbolicLink(wavFileName(stem))) {
        record.issue = kSymbolicLinkIssue;
        return record;
    }
    BoundedRead read = readFileBounded(record.jsonPath, kMaxSidecarBytes);
    if (!read.ok()) {
        record.issue = kUnreadableSidecarIssue;
        return record;
    }
    record.sidecarBytes = std::move(read.bytes);
    // The order of the checks picks the one issue: unparsable JSON or a stem mismatch wins over a
    // missing WAV, and valid is set only when neither applies.
    if (!parseSidecar(record.sidecarBytes, &record.sidecar) || !record.sidecar.matchesStem(stem))
        record.issue = kInvalidMetadataIssue;
    else if (!listing.isFile(wavFileName(stem)))
        record.issue = kMissingWavIssue;
    else
        record.valid = true;
    return record;
}

void verifySampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary)
{
    QByteArray bytes;
    WavInfo info;
    QString message;
    // The sidecar comparison runs only when the WAV decoded, so message holds either the reader's
    // error or the first disagreement; empty means both passed.
    if (readPcm16WavFile(record.wavPath, &bytes, &info, &message))
        message = verifySamplePcm(record.sidecar, bytes, info);
    if (!message.isEmpty()) {
        appendIssue(record, message);
        record.integrity = Integrity::Failed;
        return;
    }
    record.integrity = Integrity::Ok;
    const PcmLevels levels = measurePcmLevels(bytes.constData() + info.dataOffset, qint64(info.dataSize));
    const bool clip = info.sampleRate == 16000 && info.channels == 1;
    const FrameActivity edges = clip ? pcmFrameActivity(bytes.mid(int(info.dataOffset), int(info.dataSize))) : FrameActivity{};
    const bool background = isBackgroundClass(vocabulary, sidecarText(record.sidecar.classId));
    record.qualityFlags = qualityFlags(info, levels, background, sidecarText(record.sidecar.sessionId), edges)
                              .join(QStringLiteral("; "));
}

void completeSampleRecord(SampleRecord &record, const QVector<ClassRecord> &vocabulary)
{
    if (!record.valid) {
        record.integrity = Integrity::Failed;
        return;
    }
    // The issue makes recordState Invalid while valid stays true, so the record still counts in
    // markDuplicatePcm.
    if (!findVocabularyClass(vocabulary, sidecarText(record.sidecar.classId)))
        appendIssue(record, kClassMissingIssue);
}

void markDuplicatePcm(QVector<SampleRecord> &records)
{
    // Two passes. The first counts each non-empty hash over valid records, and the second marks
    // every valid record whose hash has a count of at least two. Three records sharing one hash
    // are all marked, the first included, and records that are not valid are reset to false.
    QHash<QString, int> occurrences;
    for (const SampleRecord &record : records) {
        if (record.valid && !sidecarText(record.sidecar.pcmSha256).isEmpty())
            ++occurrences[*record.sidecar.pcmSha256];
    }
    for (SampleRecord &record : records) {
        const QString hash = sidecarText(record.sidecar.pcmSha256);
        record.duplicatePcm = record.valid && !hash.isEmpty() && occurrences.value(hash) >= 2;
    }
}
