#pragma once

#include "engine/snx.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

// One decided clip as the threshold curve sees it.
struct CurveClip {
    snx::ClassType labelType = snx::ClassType::Command; // the type of the clip's true class
    bool candidate = false; // accepted at threshold 0: finite, top class a command, level reached
    float score = 0.0f;     // the top class's probability
    bool correct = false;   // the top class is the true class
};

// The counts of a clip set at one threshold. A clip is accepted when it is a candidate and its score
// reaches the threshold (score >= threshold), which is the recognizer's own rule.
struct CurvePoint {
    float threshold = 0.0f;
    int commands = 0;          // clips of command classes
    int acceptedCorrect = 0;   // of those, accepted as their own class
    int wrongAccepts = 0;      // of those, accepted as another class
    int unknownClips = 0;
    int unknownAccepted = 0;
    int backgroundClips = 0;
    int backgroundAccepted = 0;
};

// The thresholds of a sweep: 0.50 to 0.90 in steps of 0.05, 0.91 to 0.99 in steps of 0.01, 0.995, 0.999.
std::vector<float> sweepThresholds();

CurvePoint countAt(const std::vector<CurveClip> &clips, float threshold);

// countAt() at every threshold of the sweep, in sweep order.
std::vector<CurvePoint> thresholdCurve(const std::vector<CurveClip> &clips);

// The share of false accepts the suggestion allows, of command clips (accepted as another class) and of
// UNKNOWN and background clips together (accepted at all).
inline constexpr double kSuggestionFalseAcceptShare = 0.01;

// The lowest threshold of the curve whose wrong accepts and UNKNOWN/background accepts both stay at or
// under `share`; the lowest one keeps the most commands. None without command clips or when no threshold
// of the sweep meets it.
std::optional<float> suggestedThreshold(const std::vector<CurvePoint> &curve,
                                        double share = kSuggestionFalseAcceptShare);

// The per-clip VALIDATION results a training report carries under "validation_clips" (label and top as
// class indices, score, candidate), with the types of the model's classes. None when the key is absent or
// any entry is malformed or names a class outside `classTypes`.
std::optional<std::vector<CurveClip>> validationCurveClips(const QJsonObject &trainingReport,
                                                           const std::vector<snx::ClassType> &classTypes);

// "0.97" for a threshold of the sweep (two decimals, three for 0.995 and 0.999).
QString thresholdText(float threshold);
