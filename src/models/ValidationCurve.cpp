/*
 * Builds a model's ValidationCurve by mapping its class type names to snx::ClassType, reading the
 * per-clip validation results from its training report, and counting at the sweep, at the default
 * threshold and at the suggested threshold.
 */
#include "models/ValidationCurve.h"

std::optional<ValidationCurve> validationCurve(const LoadedModel &model)
{
    std::vector<snx::ClassType> types;
    for (const ClassRecord &record : model.classRecords()) {
        // The list position is cast straight to the enum, so this list and snx::ClassType must
        // keep the same order.
        const int type = classTypes().indexOf(record.type); // same order as snx::ClassType
        if (type < 0)
            return std::nullopt;
        types.push_back(static_cast<snx::ClassType>(type));
    }
    // Every record must map, and their number must equal classCount, or the clip class indices
    // could not be trusted.
    if (types.empty() || static_cast<int>(types.size()) != model.classCount)
        return std::nullopt;
    const std::optional<std::vector<CurveClip>> clips = validationCurveClips(model.trainingReport, types);
    if (!clips)
        return std::nullopt;
    ValidationCurve curve;
    curve.points = thresholdCurve(*clips);
    curve.atDefault = countAt(*clips, snx::StreamConfig{}.threshold);
    if (const std::optional<float> suggested = suggestedThreshold(curve.points))
        curve.suggested = countAt(*clips, *suggested);
    return curve;
}
