/*
 * Turns a pending live review into a new TRAIN sample in the dataset's guided folder.
 * canSaveFeedback decides whether saving is allowed at all. saveCorrection validates the chosen
 * class and the folder, reserves a fresh session as train in the roles file, then writes the WAV
 * and the sidecar built by feedbackSidecar as one pair. When the pair fails, the roles file is put
 * back to its remembered bytes, or removed if it did not exist before. correctionWriteMessage
 * turns the write outcome into user text.
 */
#include "live/CorrectionSave.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/BoundedRead.h"
#include "common/Json.h"
#include "dataset/DatasetLayout.h"
#include "dataset/PcmMeasures.h"
#include "common/SamplePairWrite.h"
#include "dataset/SampleRecord.h"
#include "dataset/SessionRoles.h"
#include "dataset/Sidecar.h"
#include "dataset/WavImport.h"
#include "engine/snx.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace {

// Feedback clips are recorded as a fixed 32000 frames of 16-bit mono, which is the frame count the
// sidecar stores.
constexpr int kClipFrames = 32000;
const QString kWavNotSaved = QStringLiteral("Could not save WAV. Nothing added.");

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

CorrectionSave refusal(const QString &message, bool information = false)
{
    CorrectionSave save;
    save.outcome = CorrectionSave::Outcome::Refused;
    save.information = information;
    save.message = message;
    return save;
}

// The first sidecar of guided/ that stops a save of PCM with this hash, as the refusal text; empty when none.
QString guidedFolderConflict(const QString &guidedDir, const QString &pcmSha256)
{
    // Every *.json file, hidden and system ones included, is checked in name order; the first
    // symlink or unreadable sidecar refuses the save, so one bad file blocks all corrections.
    const QFileInfoList entries = QDir(guidedDir).entryInfoList(
        {QStringLiteral("*.json")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            return QStringLiteral("Symbolic link in dataset: ") + entry.fileName();
        const BoundedRead read = readFileBounded(entry.filePath(), kMaxSidecarBytes);
        Sidecar sidecar;
        if (!read.ok() || !parseSidecar(read.bytes, &sidecar))
            return QStringLiteral("Invalid dataset metadata: ") + entry.fileName();
        if (sidecarText(sidecar.pcmSha256) == pcmSha256)
            return QStringLiteral("Identical PCM already exists in the dataset. Nothing added.");
    }
    return QString();
}

} // namespace

bool canSaveFeedback(const LiveReview &review, const FeedbackContext &now)
{
    // Every identity the review captured must still match: the same saved, clean project file and
    // dataset path, a known model with the same hash, and saved classes equal to the model's.
    return review.isPending() && now.projectSavedAndClean && review.projectFilePath == now.projectFilePath
        && review.datasetPath == now.datasetPathText && !now.modelSha256.isEmpty()
        && review.modelSha256 == now.modelSha256 && now.savedClasses == now.modelClasses;
}

Sidecar feedbackSidecar(const LiveReview &review, const CorrectionSample &sample)
{
    const PcmLevels levels = measurePcmLevels(review.pcm.constData(), review.pcm.size());
    SidecarFeedback feedback;
    feedback.guidedPrompt = sample.guidedPrompt;
    feedback.predictedClassId = review.predictedClassId;
    feedback.score = double(review.score);
    feedback.accepted = review.accepted;
    feedback.threshold = double(review.threshold);
    feedback.modelSha256 = review.modelSha256;
    Sidecar sidecar;
    sidecar.schema = kSidecarSchema;
    sidecar.sampleId = sample.sampleId;
    sidecar.setClass(sample.actual);
    sidecar.sessionId = sample.sessionId;
    sidecar.speaker = sample.speaker.trimmed();
    sidecar.conditions = sample.conditions.trimmed();
    sidecar.device = review.microphone;
    sidecar.source = SampleSource::LiveFeedback;
    sidecar.split = QStringLiteral("train");
    sidecar.excluded = false;
    sidecar.utc = review.capturedUtc;
    sidecar.wav = wavFileName(sample.sampleId);
    sidecar.sampleRate = snx::kSampleRate;
    sidecar.channels = 1;
    sidecar.bitsPerSample = 16;
    sidecar.frames = kClipFrames;
    // Two bytes per 16-bit mono frame: 32000 frames give 64000 bytes.
    sidecar.pcmBytes = 2 * kClipFrames;
    sidecar.durationS = 2;
    sidecar.pcmSha256 = pcmSha256Hex(review.pcm.constData(), review.pcm.size());
    sidecar.rmsLinear = levels.rms;
    sidecar.peakLinear = levels.peak;
    sidecar.clippedSamples = double(levels.clipped);
    sidecar.feedback = feedback;
    return sidecar;
}

namespace {

// The roles file as it was before the correction reserved its session, to put back when the pair fails
// (a new role without its sample would only make a saved split plan stale).
struct RolesFileBefore {
    bool existed = false;
    QByteArray bytes;
};

RolesFileBefore rememberRolesFile(const QString &datasetDir)
{
    const BoundedRead read = readFileBounded(sessionRolesPath(datasetDir), kMaxSessionRolesBytes);
    // The file counts as existing only when the bounded read succeeds.
    return {read.ok(), read.bytes};
}

// Empty, or the log line of a roles file that could not be put back.
QString restoreRolesFile(const QString &datasetDir, const RolesFileBefore &before)
{
    const QString path = sessionRolesPath(datasetDir);
    QString error;
    // With no earlier file, restoring means removing the new one; a file that is already absent
    // counts as restored.
    if (before.existed ? writeFileAtomically(path, before.bytes, &error) : (QFile::remove(path) || !QFile::exists(path)))
        return QString();
    return QStringLiteral("Could not restore %1: %2").arg(path, error);
}

} // namespace

QString correctionWriteMessage(const SamplePairWrite &write, const QString &wavPath)
{
    switch (write.outcome) {
    case SamplePairWrite::Outcome::Written:
        return QString();
    // An existing sidecar and a failed WAV both report that nothing was saved; only a sidecar
    // failure reports whether an orphan WAV remains.
    case SamplePairWrite::Outcome::SidecarExists:
    case SamplePairWrite::Outcome::WavFailed:
        return kWavNotSaved;
    case SamplePairWrite::Outcome::SidecarFailed:
        break;
    }
    return write.orphanWavLeft ? QStringLiteral("Could not save metadata or remove orphan WAV: ") + wavPath
                               : QStringLiteral("Could not save metadata. WAV rolled back.");
}

CorrectionSave saveCorrection(const LiveReview &review, const CorrectionRequest &request)
{
    const ClassRecord *actual = findVocabularyClass(request.savedClasses, request.classId);
    // An unknown class, or a review that is no longer pending, yields a default CorrectionSave.
    if (!actual || !review.isPending())
        return {};
    // Choosing the predicted class is refused unless that class is a command whose decision was
    // not accepted; that case is saved as a correction.
    if (actual->id == review.predictedClassId && (review.accepted || actual->type != snx::ClassType::Command))
        return refusal(QStringLiteral("This decision matches the selected class. Use Correct instead."), true);
    if (!prepareGuidedDirectory(request.datasetDir).isEmpty())
        return refusal(QStringLiteral("Cannot create/open dataset guided directory."));
    SessionRoles roles = readSessionRoles(request.datasetDir);
    if (!roles.valid)
        return refusal(QStringLiteral("Invalid session role file."));
    const QString guided = guidedDirectory(request.datasetDir);
    const QString conflict = guidedFolderConflict(guided, pcmSha256Hex(review.pcm.constData(), review.pcm.size()));
    if (!conflict.isEmpty())
        return refusal(conflict);

    const std::function<QString()> newId = request.newId ? request.newId : freshId;
    // Braced initialisation evaluates newId() left to right, so the first id becomes the sample id
    // and the second the session id.
    CorrectionSample sample{*actual, newId(), newId(), request.speaker, request.conditions, request.guidedPrompt};
    const QByteArray sidecar = indentedJson(feedbackSidecar(review, sample).toJson());
    // The roles file is remembered before the new session is inserted, so a failed pair write can
    // restore it.
    const RolesFileBefore rolesBefore = rememberRolesFile(request.datasetDir);
    roles.roles.insert(sample.sessionId, QStringLiteral("train"));
    const DatasetFileWrite rolesWrite = writeSessionRoles(roles.roles, request.datasetDir);
    // If the roles file cannot be written, nothing else has been written yet and the save is
    // refused.
    if (!rolesWrite.ok) {
        CorrectionSave save = refusal(kWavNotSaved);
        save.logLines << rolesWrite.warning;
        return save;
    }
    CorrectionSave save;
    save.logLines << rolesWrite.log;
    const QString wavPath = guided + QLatin1Char('/') + wavFileName(sample.sampleId);
    const QString jsonPath = guided + QLatin1Char('/') + sidecarFileName(sample.sampleId);
    const SamplePairWrite write = writeSamplePair(wavPath, buildPcm16WavHeader(snx::kSampleRate, 1, quint64(review.pcm.size())),
                                                  review.pcm, jsonPath, sidecar);
    if (!write.ok()) {
        save.outcome = CorrectionSave::Outcome::Refused;
        save.message = correctionWriteMessage(write, wavPath);
        if (!write.error.isEmpty())
            save.logLines << write.error;
        // The roles file is restored only after the pair has failed; a failed restore is logged
        // but does not change the refusal.
        const QString restored = restoreRolesFile(request.datasetDir, rolesBefore);
        if (!restored.isEmpty())
            save.logLines << restored;
        return save;
    }
    save.outcome = CorrectionSave::Outcome::Saved;
    save.sidecarPath = jsonPath;
    save.logLines << QStringLiteral("Feedback saved: ") + jsonPath;
    return save;
}
