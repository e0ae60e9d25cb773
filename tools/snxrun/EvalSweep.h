#pragma once

#include "EvalSet.h"
#include "engine/snx.h"
#include "models/ThresholdCurve.h"

#include <QJsonObject>

#include <optional>
#include <vector>

// A clip set at every threshold of the sweep, one line each: the share of command clips accepted as
// their own class and as another one, and the shares of UNKNOWN-type and background-type clips accepted.
// The clips are decided once; a clip is accepted at a threshold when the decision at threshold 0 was an
// acceptance and its score reaches the threshold (thresholdCurve()), which is the decision rule itself.
// Throws SetError.
std::vector<QJsonObject> sweepClips(const snx::Recognizer &recognizer, const std::vector<LabelledClip> &clips,
                                    int jobs);

// A stream set run through the detector at every threshold of the sweep (on `jobs` threads), one summary
// line each; with a target, a last line names the lowest threshold whose false accepts per hour stay at or
// under it (null when none does). Throws SetError.
std::vector<QJsonObject> sweepStreams(const snx::Recognizer &recognizer, const std::vector<LabelledStream> &streams,
                                      int jobs, std::optional<double> targetFalseAcceptsPerHour);
