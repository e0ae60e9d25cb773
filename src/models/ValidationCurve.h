#pragma once

#include "models/LoadedModel.h"
#include "models/ThresholdCurve.h"

#include <optional>
#include <vector>

// The threshold curve of a model's VALIDATION clips, from the per-clip results its training report holds.
struct ValidationCurve {
    std::vector<CurvePoint> points;  // at every threshold of the sweep
    CurvePoint atDefault;            // at the recognizer's default threshold
    std::optional<CurvePoint> suggested; // the point at suggestedThreshold() of the points
};

// None when the report holds no per-clip results, they are malformed, or a class type is not known.
std::optional<ValidationCurve> validationCurve(const LoadedModel &model);
