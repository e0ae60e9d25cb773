#pragma once

#include "voice/AmbientTones.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <vector>

// An Ambient reference recording: channel 1 of its WAV with the identity stored with the result.
struct AmbientReference {
    QString file;        // WAV file name
    QString wavSha256;   // of the complete WAV file
    int rate = 0;
    std::vector<double> samples;
};

// The analysed stretch [startFrame, endFrame) of a recording of totalFrames frames.
struct VoiceInterval {
    qint64 startFrame = 0;
    qint64 endFrame = 0;
    qint64 totalFrames = 0;
    int rate = 0;

    bool selected() const { return startFrame > 0 || endFrame < totalFrames; }
    double startS() const { return double(startFrame) / rate; }
    double endS() const { return double(endFrame) / rate; }
    qint64 frames() const { return endFrame - startFrame; }
};

// At least 0.4 s, or 2 s when an Ambient reference is applied.
bool intervalLongEnough(const VoiceInterval &interval, bool withAmbient);

// "Drag on the waveform to select a stable interval." or "Select at least 0.4 s." ("... 2 s with Ambient.").
QString intervalHint(const VoiceInterval &interval, bool withAmbient);

struct IntervalAnalysis {
    QJsonObject analysis;            // the analysis object of a capture record
    bool stable = false;             // at least one block was accepted
    std::vector<AmbientTone> tones;  // empty without a reference
};

// Analyses an interval of channel 1 of a recording (after removing the reference's tones when one is
// given) and builds the analysis object: interval, method, computed_utc, metrics, settings, series and
// ambient. Fails with the interval hint, or with the message of the tone reduction or the analysis.
bool analyzeInterval(const std::vector<double> &channel, const VoiceInterval &interval,
                     const AmbientReference *ambient, const QDateTime &computedUtc, IntervalAnalysis *out,
                     QString *message);

// "Analysis saved; WAV unchanged | 0.500 to 3.000 | No Ambient tone removed" and its variants.
QString analysisStatusText(const IntervalAnalysis &result, const VoiceInterval &interval);

// Interval bounds as the status line and the report show them: seconds with three decimals.
QString intervalSecondsText(double seconds);
