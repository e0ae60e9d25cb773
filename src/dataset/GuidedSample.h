#pragma once

#include "dataset/GuidedCounts.h"
#include "dataset/PcmMeasures.h"
#include "dataset/Sidecar.h"
#include "project/Vocabulary.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// One guided sample from Record to Accept: the pending sidecar, the capture's byte count, and the
// writing of the pair into guided/. Messages come back as a title and a text for a warning.

inline constexpr int kGuidedDurationMs = 2000;
inline const QString kGuidedTitle = QStringLiteral("Guided recording");

// The stage names as shown: TRAIN, VALIDATION, TEST.
QString guidedStageName(int stage);

struct GuidedMessage {
    QString title;
    QString text;
    bool isEmpty() const { return text.isEmpty(); }
};

// Reserves the session for the stage before its first capture: nothing to do when it already is,
// a refusal when the roles cannot be read or name another stage, else the roles with the session added
// (to be written).
struct SessionReservation {
    GuidedMessage refusal;
    bool write = false;
    SessionRoleMap roles;
};
SessionReservation reserveSession(const SessionRoles &roles, const QString &sessionId, int stage);

struct GuidedSampleFields {
    ClassRecord entry;
    QString sessionId;
    QString speaker;    // trimmed here
    QString conditions; // trimmed here
    QString device;
    int requestedMs = kGuidedDurationMs;
};

// The sidecar of a sample about to be recorded, under a new sample id.
Sidecar pendingGuidedSidecar(const GuidedSampleFields &fields, const QString &sampleId);

// channels × (ms × rate / 1000) × 2 bytes; 0 when the format breaks the PCM layout rule.
qint64 guidedExpectedBytes(int requestedMs, quint32 sampleRate, quint32 channels);

// Adds the levels of a complete capture to the pending sidecar and returns them.
PcmLevels addCaptureLevels(Sidecar &sidecar, const QByteArray &pcm);

// Accepting is allowed only while the session is still reserved for the stage.
GuidedMessage acceptRoleRefusal(const SessionRoles &roles, const QString &sessionId, int stage);

struct GuidedAccept {
    GuidedMessage refusal; // empty on success
    QString wavPath;
};

// Completes the sidecar from the captured PCM and writes the pair into datasetDir/guided (created when
// missing). A failed write leaves nothing behind but a WAV that could not be removed, which is named.
GuidedAccept writeGuidedSample(const QString &datasetDir, Sidecar sidecar, const QByteArray &pcm,
                               quint32 sampleRate, quint32 channels);

// The first class below the target (the last class when every class has reached it); -1 without classes.
int firstIncompleteClass(const QVector<ClassRecord> &classes, const ClassCounts &counts, int target);

// Auto next: from the class after `current`, cyclically, the first class below the target; `current`
// when there is none.
int nextIncompleteClass(const QVector<ClassRecord> &classes, const ClassCounts &counts, int target, int current);
