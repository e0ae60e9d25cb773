/*
 * Imports WAV files into the dataset's guided directory as new samples of one class, all under one
 * new session id. importWavFiles reads each file, hashes its PCM, and skips hashes already known
 * or imported earlier in the batch. For the rest it builds a sidecar with importedSidecar and
 * writes the pair through importSamplePair. ImportSummary counts imported, duplicate and failed
 * files and formats them for a message and a log. knownPcmHashes and prepareGuidedDirectory supply
 * the starting hashes and the directory beforehand.
 */
#include "dataset/WavImport.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/Json.h"
#include "dataset/DatasetFiles.h"
#include "dataset/DatasetLayout.h"
#include "dataset/PcmMeasures.h"
#include "common/SamplePairWrite.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

Sidecar importedSidecar(const QString &stem, const ImportRequest &request, const QString &sessionId,
                        const QString &sourceFile, const WavInfo &info, const QString &hash, const PcmLevels &levels)
{
    Sidecar sidecar;
    sidecar.schema = kSidecarSchema;
    sidecar.sampleId = stem;
    sidecar.setClass(request.entry);
    sidecar.sessionId = sessionId;
    sidecar.speaker = QString();
    sidecar.conditions = QString();
    sidecar.device = QString();
    sidecar.source = SampleSource::WavImport;
    // Only the file name of the source is kept, not its path.
    sidecar.sourceFile = QFileInfo(sourceFile).fileName();
    sidecar.split = QStringLiteral("unassigned");
    sidecar.excluded = false;
    sidecar.utc = utcTimestamp();
    sidecar.wav = wavFileName(stem);
    sidecar.sampleRate = int(info.sampleRate);
    sidecar.channels = int(info.channels);
    sidecar.bitsPerSample = 16;
    // Two bytes per sample per channel. For example, 32000 data bytes in stereo give 8000 frames,
    // and at 16000 Hz a duration of 0.5 s.
    sidecar.frames = double(info.dataSize / (quint64(info.channels) * 2));
    sidecar.pcmBytes = double(info.dataSize);
    sidecar.durationS = double(info.dataSize) / (double(info.sampleRate) * double(info.channels) * 2.0);
    sidecar.pcmSha256 = hash;
    sidecar.rmsLinear = levels.rms;
    sidecar.peakLinear = levels.peak;
    sidecar.clippedSamples = double(levels.clipped);
    return sidecar;
}

// Writes the WAV and then the sidecar; a sidecar that cannot be written takes its WAV away again.
QString importSamplePair(const QString &wavPath, const QByteArray &wav, const QString &jsonPath,
                         const QByteArray &sidecar)
{
    const SamplePairWrite write = writeSamplePair(wavPath, wav, QByteArray(), jsonPath, sidecar);
    switch (write.outcome) {
    case SamplePairWrite::Outcome::Written:
        return QString();
    // An existing sidecar gets a fixed message, with no orphan path.
    case SamplePairWrite::Outcome::SidecarExists:
        return QStringLiteral("Metadata destination exists");
    case SamplePairWrite::Outcome::WavFailed:
    case SamplePairWrite::Outcome::SidecarFailed:
        break;
    }
    // When a failed sidecar write left the WAV behind, its path is added to the error.
    return write.orphanWavLeft ? write.error + QStringLiteral("; orphan WAV: ") + wavPath : write.error;
}

} // namespace

QSet<QString> knownPcmHashes(const QVector<SampleRecord> &records)
{
    QSet<QString> hashes;
    for (const SampleRecord &record : records) {
        // Only valid records contribute their hashes.
        if (record.valid)
            hashes.insert(sidecarText(record.sidecar.pcmSha256));
    }
    return hashes;
}

QString prepareGuidedDirectory(const QString &datasetDir)
{
    const QString guided = guidedDirectory(datasetDir);
    // A guided path that is a symbolic link, cannot be created, or is not a directory makes the
    // directory unusable.
    if (isSymbolicLink(guided) || !QDir().mkpath(guided) || !QFileInfo(guided).isDir())
        return kGuidedUnusable;
    return QString();
}

QString ImportSummary::summaryText() const
{
    return QStringLiteral("Imported %1 | Duplicate PCM skipped %2 | Failed %3\nSession: %4")
        .arg(imported)
        .arg(duplicates)
        .arg(failed)
        .arg(sessionId);
}

QString ImportSummary::logText() const
{
    return summaryText() + QLatin1Char('\n') + errorLines.join(QLatin1Char('\n'));
}

QString ImportSummary::messageText() const
{
    return failed > 0 ? summaryText() + QStringLiteral("\nSee log for errors.") : summaryText();
}

ImportSummary importWavFiles(const ImportRequest &request, const DatasetProgress &progress)
{
    // An id generator in the request replaces random UUIDs for both the session id and every stem.
    const std::function<QString()> newId = request.newId ? request.newId : freshId;
    const QString guided = guidedDirectory(request.datasetDir);
    ImportSummary summary;
    summary.sessionId = newId();
    // A local copy, grown only after a successful write, so duplicates within the batch are
    // skipped but a failed file's hash is not marked as known.
    QSet<QString> known = request.knownHashes;
    for (int i = 0; i < request.files.size(); ++i) {
        const QString &file = request.files.at(i);
        QByteArray bytes;
        WavInfo info;
        QString error;
        // On a failed read, the error left by the reader is counted below. A duplicate is neither
        // imported nor failed.
        if (readPcm16WavFile(file, &bytes, &info, &error)) {
            // The hash covers only the PCM data, while the whole file's bytes are written
            // unchanged.
            const char *pcm = bytes.constData() + info.dataOffset;
            const QString hash = pcmSha256Hex(pcm, qint64(info.dataSize));
            if (known.contains(hash)) {
                ++summary.duplicates;
            } else {
                const QString stem = newId();
                const Sidecar sidecar = importedSidecar(stem, request, summary.sessionId, file, info, hash,
                                                        measurePcmLevels(pcm, qint64(info.dataSize)));
                error = importSamplePair(guided + QLatin1Char('/') + wavFileName(stem), bytes,
                                         guided + QLatin1Char('/') + sidecarFileName(stem),
                                         indentedJson(sidecar.toJson()));
                if (error.isEmpty()) {
                    ++summary.imported;
                    summary.importedStems << stem;
                    known.insert(hash);
                }
            }
        }
        if (!error.isEmpty()) {
            ++summary.failed;
            summary.errorLines << file + QStringLiteral(": ") + error;
        }
        // A false from reportProgress stops after the current file, and the summary covers only
        // the files handled.
        if (!reportProgress(progress, i + 1, request.files.size()))
            break;
    }
    return summary;
}
