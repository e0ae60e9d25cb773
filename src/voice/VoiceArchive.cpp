/*
 * Keeps the archive folder of WAV and JSON pairs. saveCapture names a pair from the start time and
 * id, hashes header plus PCM into the record, and writes both files through writeSamplePair. load
 * collects the readable records of this schema. analyze re-checks a vowel record's WAV against
 * what the view showed, optionally prepares an Ambient reference, runs analyzeInterval, and
 * rewrites only the JSON with the resulting analysis object.
 */
#include "voice/VoiceArchive.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "common/SamplePairWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A record that cannot be read within this bound is left out by load.
constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;

bool sameFormat(const QJsonObject &a, const QJsonObject &b)
{
    // The Ambient reference must match the vowel in these capture fields. A key absent from both
    // records compares equal, because two undefined QJsonValues are equal.
    for (const char *key : {"device", "sample_rate_hz", "channels", "analysis_channel", "bits_per_sample"}) {
        if (a.value(key) != b.value(key))
            return false;
    }
    return true;
}

// The failed step, its reason, and what the folder holds of the pair afterwards.
QString captureFailureText(const SamplePairWrite &write, const QString &wavPath, const QString &jsonPath)
{
    using Outcome = SamplePairWrite::Outcome;
    // An existing record path is reported by name; every other outcome passes on the writer's own
    // error text.
    const QString reason = write.outcome == Outcome::SidecarExists
        ? QStringLiteral("Destination already exists: ") + jsonPath
        : write.error;
    // Any outcome other than WavFailed is reported as the JSON step.
    const QString step = write.outcome == Outcome::WavFailed ? QStringLiteral("WAV write failed")
                                                             : QStringLiteral("JSON write failed; WAV rollback attempted");
    QString left = QStringLiteral("Nothing was saved.");
    // If the WAV could not be removed and the record also exists, the whole pair stays; otherwise
    // only the WAV is left over.
    if (write.orphanWavLeft && QFileInfo::exists(jsonPath))
        left = QStringLiteral("Could not remove the pair, which stays: ") + jsonPath;
    else if (write.orphanWavLeft)
        left = QStringLiteral("Could not remove orphan WAV: ") + wavPath;
    return QStringLiteral("%1: %2. %3").arg(step, reason, left);
}

}  // namespace

VoiceArchive::VoiceArchive(const QString &folder)
    : m_folder(folder)
{
}

bool VoiceArchive::ensureFolder(QString *message) const
{
    // mkpath also succeeds when the folder already exists.
    if (QDir().mkpath(m_folder))
        return true;
    *message = QStringLiteral("Cannot create ./grab; check working directory permissions.");
    return false;
}

bool VoiceArchive::saveCapture(const CaptureDetails &details, const PcmClip &clip, const QUuid &id, QString *stem,
                               QString *message) const
{
    const QString name = captureStem(details.startedUtc, id);
    const QString wavPath = QDir(m_folder).filePath(name + QStringLiteral(".wav"));
    const QString jsonPath = QDir(m_folder).filePath(name + QStringLiteral(".json"));
    // An empty header means the clip cannot be a PCM16 WAV. This is reported as a WAV failure
    // without writing anything.
    const QByteArray header = buildPcm16WavHeader(clip.sampleRate, clip.channels, quint64(clip.pcm.size()));
    SamplePairWrite write;
    if (header.isEmpty()) {
        write.outcome = SamplePairWrite::Outcome::WavFailed;
        write.error = QStringLiteral("no PCM16 WAV holds this clip");
    } else {
        // The stored hash covers the complete WAV bytes, header included.
        const QJsonObject record = captureRecord(name, details, clip, sha256Hex(header + clip.pcm));
        write = writeSamplePair(wavPath, header, clip.pcm, jsonPath, indentedJson(record));
    }
    if (!write.ok()) {
        *message = captureFailureText(write, wavPath, jsonPath);
        return false;
    }
    *stem = name;
    *message = QStringLiteral("Saved: ") + name;
    return true;
}

QVector<ArchiveEntry> VoiceArchive::load() const
{
    QVector<ArchiveEntry> entries;
    const QDir dir(m_folder);
    // Files that cannot be read, do not parse or carry another schema are skipped without a
    // message.
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        ArchiveEntry entry{dir.filePath(name), {}};
        const BoundedRead read = readFileBounded(entry.jsonPath, kMaxRecordBytes);
        if (read.ok() && parseJsonObject(read.bytes, &entry.record)
            && entry.record.value("schema").toString() == kVoiceGrabSchema)
            entries.append(entry);
    }
    return entries;
}

bool VoiceArchive::analyze(const ArchiveEntry &entry, const AnalyzeRequest &request, QString *message) const
{
    if (entry.record.value("stimulus").toString() != kStimulusVowel) {
        *message = QStringLiteral("Select a Vowel A recording.");
        return false;
    }
    WavChannel wav;
    if (!checkRecordWav(entry.jsonPath, entry.record, &wav, message))
        return false;
    // The interval was chosen on the waveform as shown. A different rate or length means the WAV
    // changed since, and the frame numbers would no longer mean the same thing.
    if (wav.rate != request.shownRate || wav.frames != request.shownFrames) {
        *message = QStringLiteral("Recording changed. Refresh the archive and select the interval again.");
        return false;
    }
    AmbientReference reference;
    if (request.ambient && !ambientReference(entry, *request.ambient, wav.rate, &reference)) {
        *message = QStringLiteral("Ambient reference unavailable or incompatible. Refresh the archive.");
        return false;
    }
    // The total comes from the WAV just read, so selected() and the bounds refer to the current
    // recording.
    const VoiceInterval interval{request.startFrame, request.endFrame, wav.frames, wav.rate};
    IntervalAnalysis result;
    if (!analyzeInterval(wav.samples, interval, request.ambient ? &reference : nullptr, request.computedUtc, &result,
                         message))
        return false;
    // Any earlier analysis object in the record is replaced.
    if (!storeAnalysis(entry, result.analysis)) {
        *message = QStringLiteral("Cannot update JSON; WAV unchanged");
        return false;
    }
    *message = analysisStatusText(result, interval);
    return true;
}

bool VoiceArchive::ambientReference(const ArchiveEntry &vowel, const ArchiveEntry &ambient, int rate,
                                    AmbientReference *reference) const
{
    WavChannel wav;
    QString error;
    // The reference is rejected if it is a symbolic link, is not an Ambient record, differs in
    // capture format, fails its WAV check, or has another rate than the vowel.
    if (isSymbolicLink(ambient.jsonPath) || ambient.record.value("stimulus").toString() != kStimulusAmbient
        || !sameFormat(vowel.record, ambient.record) || !checkRecordWav(ambient.jsonPath, ambient.record, &wav, &error)
        || wav.rate != rate)
        return false;
    *reference = {ambient.record.value("wav").toString(), sha256Hex(wav.bytes), wav.rate, std::move(wav.samples)};
    return true;
}

bool VoiceArchive::storeAnalysis(const ArchiveEntry &entry, const QJsonObject &analysis) const
{
    // The loaded copy is written back whole, so record fields changed on disk after load are
    // overwritten.
    QJsonObject record = entry.record;
    record.insert("analysis", analysis);
    QString error;
    // The error text is dropped; the caller reports a fixed message.
    return writeFileAtomically(entry.jsonPath, indentedJson(record), &error);
}
