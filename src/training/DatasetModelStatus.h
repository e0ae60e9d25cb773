#pragma once

#include "dataset/SampleRecord.h"
#include "models/LoadedModel.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// Whether the loaded model was trained on the dataset as it is now: its TRAIN and VALIDATION sample
// metadata against the model's dataset_sha256_v1, and live-feedback samples the model has not seen.
struct DatasetModelStatus {
    QString text; // empty without a project file or a model
    int newFeedback = 0;
    bool retrainAdvised = false;
    bool valid = true;
};

DatasetModelStatus datasetModelStatus(const QString &projectFilePath, const QString &datasetDir,
                                      const LoadedModel &model);

// The ids of the live-feedback samples the model was trained on (its metadata's feedback_ids).
QSet<QString> modelFeedbackIds(const LoadedModel &model);
// A sidecar of a live-feedback sample (source live_feedback).
bool isFeedbackSample(const Sidecar &sidecar);
// A live-feedback sample whose id is not among `modelFeedbackIds`: the model has not learned from it.
bool isUnseenFeedback(const Sidecar &sidecar, const QSet<QString> &modelFeedbackIds);
// The active records of an index that the model has not learned from (the rule the status applies on disk).
int unseenFeedbackCount(const QVector<SampleRecord> &records, const LoadedModel &model);

// The training fingerprint of the dataset as it is now, the value the trainer writes as
// dataset_sha256_v1; empty when the dataset folder, its session roles or a sidecar cannot be verified.
QString currentTrainingFingerprint(const QString &datasetDir);

// One sample's row digest: SHA-256 over sample id, class id, role and checksum, each preceded by its UTF-8
// byte length as a 32-bit little-endian integer (lower-case hex).
QByteArray sampleRowDigest(const QString &sampleId, const QString &classId, const QString &role,
                           const QString &pcmSha256);
// The training fingerprint: SHA-256 (lower-case hex) of the sorted row digests, concatenated.
QString trainingFingerprint(QList<QByteArray> rowDigests);
