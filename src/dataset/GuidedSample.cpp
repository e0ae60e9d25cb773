/*
 * Carries one guided capture from reservation to disk. reserveSession decides whether the session
 * must first be added to the roles. pendingGuidedSidecar builds the metadata before recording.
 * guidedExpectedBytes sizes the capture, and addCaptureLevels stores its levels. acceptRoleRefusal
 * re-checks the reservation before accepting, and writeGuidedSample completes the sidecar and
 * writes the WAV and JSON pair. Two helpers pick the class to record next from the counts.
 */
#include "dataset/GuidedSample.h"

#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/Json.h"
#include "dataset/DatasetEditGate.h"
#include "dataset/DatasetLayout.h"
#include "common/SamplePairWrite.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kRoleChangedText =
    QStringLiteral("Session role changed during recording. Reject and record again after refresh.");

GuidedMessage datasetWarning(const QString &text)
{
    return {kDatasetTitle, text};
}

// Creates guided/ when needed; false when the dataset directory is missing or guided/ cannot be used.
bool makeGuidedDirectory(const QString &datasetDir)
{
    const QString guided = guidedDirectory(datasetDir);
    // The dataset directory must already exist, and guided/ must not be a symbolic link. Only
    // guided/ itself is created, one level deep.
    if (!QFileInfo(datasetDir).isDir() || isSymbolicLink(guided))
        return false;
    return QFileInfo(guided).isDir() || QDir().mkdir(guided);
}

} // namespace

QString guidedStageName(int stage)
{
    return splitRoleNames().value(stage).toUpper();
}

SessionReservation reserveSession(const SessionRoles &roles, const QString &sessionId, int stage)
{
    SessionReservation reservation;
    const QString title = QString::fromLatin1(kSessionRoleTitle);
    // An empty session id is refused like unreadable roles, so no session is ever reserved under
    // an empty key.
    if (!roles.valid || sessionId.isEmpty()) {
        reservation.refusal = {title, QStringLiteral("Cannot read session roles.")};
        return reservation;
    }
    const auto reserved = roles.roles.constFind(sessionId);
    // Only an unknown session is reserved: the whole map is copied with the session added, and
    // write tells the caller to store it. A session already on this stage returns an empty refusal
    // and write false.
    if (reserved == roles.roles.cend()) {
        reservation.write = true;
        reservation.roles = roles.roles;
        reservation.roles.insert(sessionId, splitRoleNames().value(stage));
    } else if (splitRoleIndex(reserved.value()) != stage) {
        reservation.refusal = {title, QStringLiteral("Session already reserved for another role. Start a new session.")};
    }
    return reservation;
}

Sidecar pendingGuidedSidecar(const GuidedSampleFields &fields, const QString &sampleId)
{
    Sidecar sidecar;
    sidecar.schema = kSidecarSchema;
    sidecar.sampleId = sampleId;
    sidecar.setClass(fields.entry);
    sidecar.sessionId = fields.sessionId;
    sidecar.speaker = fields.speaker.trimmed();
    sidecar.conditions = fields.conditions.trimmed();
    sidecar.device = fields.device;
    sidecar.source = SampleSource::GuidedRecording;
    // Guided samples are stored with split "unassigned"; their role comes from the session.
    sidecar.split = QStringLiteral("unassigned");
    sidecar.requestedMs = fields.requestedMs;
    return sidecar;
}

qint64 guidedExpectedBytes(int requestedMs, quint32 sampleRate, quint32 channels)
{
    if (requestedMs <= 0)
        return 0;
    // The product is computed in 64 bits. For example, 2000 ms at 16000 Hz gives 32000 frames, and
    // with one channel 64000 bytes.
    const quint64 frames = quint64(requestedMs) * sampleRate / 1000;
    const quint64 bytes = quint64(channels) * frames * 2;
    // Any format that isValidPcm16Layout rejects yields 0 rather than a partial size.
    return isValidPcm16Layout(sampleRate, channels, bytes) ? qint64(bytes) : 0;
}

PcmLevels addCaptureLevels(Sidecar &sidecar, const QByteArray &pcm)
{
    const PcmLevels levels = measurePcmLevels(pcm.constData(), pcm.size());
    sidecar.rmsLinear = levels.rms;
    sidecar.peakLinear = levels.peak;
    sidecar.clippedSamples = double(levels.clipped);
    return levels;
}

GuidedMessage acceptRoleRefusal(const SessionRoles &roles, const QString &sessionId, int stage)
{
    // The refusal also applies when the session is absent from the roles, since its role name is
    // then empty.
    if (roles.valid && splitRoleIndex(roles.roles.value(sessionId)) == stage)
        return {};
    return {QString::fromLatin1(kSessionRoleTitle), kRoleChangedText};
}

GuidedAccept writeGuidedSample(const QString &datasetDir, Sidecar sidecar, const QByteArray &pcm,
                               quint32 sampleRate, quint32 channels)
{
    GuidedAccept accept;
    // The directory is checked before the header. An empty header means the rate, channels and
    // size did not form a valid PCM16 clip.
    if (!makeGuidedDirectory(datasetDir)) {
        accept.refusal = datasetWarning(QStringLiteral("Cannot create guided directory in the configured dataset."));
        return accept;
    }
    const QByteArray header = buildPcm16WavHeader(sampleRate, channels, quint64(pcm.size()));
    if (header.isEmpty()) {
        accept.refusal = datasetWarning(QStringLiteral("Invalid PCM clip."));
        return accept;
    }
    const QString stem = sidecarText(sidecar.sampleId);
    const qint64 bytes = pcm.size();
    sidecar.wav = wavFileName(stem);
    sidecar.sampleRate = int(sampleRate);
    sidecar.channels = int(channels);
    sidecar.bitsPerSample = 16;
    // For example, 64000 bytes in mono gives 32000 frames and a duration of 64000 / (16000 × 1 ×
    // 2) = 2.0 s.
    sidecar.frames = double(bytes / (qint64(channels) * 2));
    sidecar.pcmBytes = double(bytes);
    sidecar.durationS = double(bytes) / (double(sampleRate) * double(channels) * 2.0);
    // The hash covers the PCM data only, not the WAV header.
    sidecar.pcmSha256 = pcmSha256Hex(pcm.constData(), bytes);

    const QString guided = guidedDirectory(datasetDir);
    // wavPath is filled in before writing, so it is also set when a refusal comes back.
    accept.wavPath = guided + QLatin1Char('/') + wavFileName(stem);
    const SamplePairWrite write = writeSamplePair(accept.wavPath, header, pcm,
                                                  guided + QLatin1Char('/') + sidecarFileName(stem),
                                                  indentedJson(sidecar.toJson()));
    switch (write.outcome) {
    case SamplePairWrite::Outcome::Written:
        break;
    case SamplePairWrite::Outcome::SidecarExists:
        accept.refusal = datasetWarning(QStringLiteral("Sample metadata already exists."));
        break;
    case SamplePairWrite::Outcome::WavFailed:
        accept.refusal = datasetWarning(write.error);
        break;
    case SamplePairWrite::Outcome::SidecarFailed:
        // When the sidecar write failed and the WAV could not be deleted, its path is appended so
        // the user can remove it.
        accept.refusal = datasetWarning(write.orphanWavLeft
                                            ? write.error + QStringLiteral("\nCould not remove orphan WAV: ") + accept.wavPath
                                            : write.error);
        break;
    }
    return accept;
}

int firstIncompleteClass(const QVector<ClassRecord> &classes, const ClassCounts &counts, int target)
{
    // For example, with target 20 and counts {a: 20, b: 7, c: 0}, this returns 1 (b). Classes
    // missing from the counts count as 0.
    for (int i = 0; i < classes.size(); ++i)
        if (counts.value(classes[i].id) < target)
            return i;
    // With an empty class list this evaluates to -1.
    return int(classes.size()) - 1;
}

int nextIncompleteClass(const QVector<ClassRecord> &classes, const ClassCounts &counts, int target, int current)
{
    // Starting at current + 1 and wrapping, current itself is tested last. With 4 classes and
    // current 2, the order is 3, 0, 1, 2. With no classes the loop never runs and current is
    // returned.
    const int n = int(classes.size());
    for (int step = 1; step <= n; ++step) {
        const int i = (current + step) % n;
        if (counts.value(classes[i].id) < target)
            return i;
    }
    return current;
}
