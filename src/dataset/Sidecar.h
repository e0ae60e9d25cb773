#pragma once

#include "project/Vocabulary.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The JSON sidecar beside every dataset WAV: the sample's label, session, origin and PCM description.
// The WAV is written once; everything that can change about a sample changes here.

inline constexpr int kSidecarSchema = 1;
inline constexpr qint64 kMaxSidecarBytes = 65536;

// The file names of the pair of a sample id.
QString sidecarFileName(const QString &stem);
QString wavFileName(const QString &stem);

// Where a sample came from (`source`).
enum class SampleSource { GuidedRecording, WavImport, LiveFeedback, Synthesis };

// "guided_recording", "wav_import", "live_feedback" or "synthesis".
QString sampleSourceText(SampleSource source);
std::optional<SampleSource> sampleSourceFromText(const QString &text);

// The `feedback` block of a sample saved from the live test: what the model said when it was captured.
struct SidecarFeedback {
    std::optional<bool> guidedPrompt;
    std::optional<QString> predictedClassId;
    std::optional<double> score;
    std::optional<bool> accepted;
    std::optional<double> threshold;
    std::optional<QString> modelSha256;

    static SidecarFeedback fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

private:
    QJsonObject m_unmodelled;
};

// A sidecar read once: every key the program reads or writes, typed. A key that is absent, or whose value
// is not of its type (a text where a number belongs, a class type that is none of the three names), is
// empty here. Such values and the keys the program does not know are kept aside as read, so that toJson()
// gives back the object it was built from, key for key and number for number, with the fields changed
// since then written over it.
struct Sidecar {
    std::optional<int> schema;
    std::optional<QString> sampleId;
    std::optional<QString> wav;
    std::optional<QString> classId;
    std::optional<QString> className;
    std::optional<snx::ClassType> classType;
    std::optional<QString> sessionId;
    std::optional<QString> speaker;
    std::optional<QString> conditions;
    std::optional<QString> device;
    std::optional<SampleSource> source;
    std::optional<QString> sourceFile;
    std::optional<QString> split;
    std::optional<bool> excluded;
    std::optional<int> requestedMs;
    std::optional<QString> utc;
    std::optional<QString> labelModifiedUtc;
    std::optional<int> sampleRate;
    std::optional<int> channels;
    std::optional<int> bitsPerSample;
    std::optional<double> frames;
    std::optional<double> pcmBytes;
    std::optional<double> durationS;
    std::optional<QString> pcmSha256;
    std::optional<double> rmsLinear;
    std::optional<double> peakLinear;
    std::optional<double> clippedSamples;
    std::optional<SidecarFeedback> feedback;

    static Sidecar fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // Absent means not excluded.
    bool isExcluded() const { return excluded.value_or(false); }

    // True when the sidecar may describe the pair named stem: schema 1, sample_id equal to the stem,
    // wav equal to stem + ".wav" and a non-empty class_id.
    bool matchesStem(const QString &stem) const;

    // class_id, class_name and class_type of the vocabulary entry.
    void setClass(const ClassRecord &entry);

private:
    QJsonObject m_unmodelled;
};

// The text of a sidecar field; empty when the field is.
inline QString sidecarText(const std::optional<QString> &field)
{
    return field.value_or(QString());
}

// Parses sidecar bytes with the program's one JSON reader; false for anything that is not a JSON object.
bool parseSidecar(const QByteArray &bytes, Sidecar *sidecar);

// The current UTC time in ISO 8601 form with milliseconds.
QString utcTimestamp();
