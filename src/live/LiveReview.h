#pragma once

#include <QByteArray>
#include <QString>

// The last single clip recorded from the microphone, kept for review with what was in force when it was
// captured and how it was decided.
struct LiveReview {
    QByteArray pcm;             // 64,000 bytes of 16 kHz mono PCM16
    QString projectFilePath;
    QString datasetPath;        // the datasetPath text
    QString microphone;
    QString capturedUtc;        // ISO 8601 with milliseconds
    QString modelSha256;        // of the held clip-model bytes
    QString predictedClassId;
    float score = 0.0f;
    double rms = 0.0;
    bool accepted = false;
    float threshold = 0.0f;

    // A decided clip waits for Correct, Discard or a correction.
    bool isPending() const { return pcm.size() == 64000 && !predictedClassId.isEmpty(); }
};
