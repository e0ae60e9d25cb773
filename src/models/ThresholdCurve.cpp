/*
 * Turns per-clip validation decisions into acceptance counts at a fixed sweep of thresholds, and
 * picks a threshold from those counts. validationCurveClips reads the clips from a training
 * report's JSON. thresholdCurve runs countAt once per sweep threshold. suggestedThreshold then
 * scans the resulting points in sweep order. thresholdText formats a threshold for display.
 */
#include "models/ThresholdCurve.h"

#include <QJsonArray>

#include <cmath>

std::vector<float> sweepThresholds()
{
    std::vector<float> thresholds;
    // Each value is computed as step / 100.0 before the cast, so 0.55 is the float nearest 0.55
    // rather than a sum of repeated 0.05 steps; the sweep is ascending (9 + 9 + 2 = 20
    // thresholds), which suggestedThreshold relies on.
    for (int step = 50; step <= 90; step += 5)
        thresholds.push_back(static_cast<float>(step / 100.0));
    for (int step = 91; step <= 99; ++step)
        thresholds.push_back(static_cast<float>(step / 100.0));
    thresholds.push_back(0.995f);
    thresholds.push_back(0.999f);
    return thresholds;
}

CurvePoint countAt(const std::vector<CurveClip> &clips, float threshold)
{
    CurvePoint point;
    point.threshold = threshold;
    for (const CurveClip &clip : clips) {
        // A clip that is not a candidate is never accepted, even at threshold 0, and a score equal
        // to the threshold counts as accepted.
        const bool accepted = clip.candidate && clip.score >= threshold;
        switch (clip.labelType) {
        case snx::ClassType::Command:
            ++point.commands;
            // The bool adds as 0 or 1, so each command clip lands in at most one of the two
            // accepted counters, or in neither when refused.
            point.acceptedCorrect += accepted && clip.correct;
            point.wrongAccepts += accepted && !clip.correct;
            break;
        // UNKNOWN and background clips have no correct class to be accepted as, so any acceptance
        // of them counts against the model.
        case snx::ClassType::Unknown:
            ++point.unknownClips;
            point.unknownAccepted += accepted;
            break;
        case snx::ClassType::Background:
            ++point.backgroundClips;
            point.backgroundAccepted += accepted;
            break;
        }
    }
    return point;
}

std::vector<CurvePoint> thresholdCurve(const std::vector<CurveClip> &clips)
{
    std::vector<CurvePoint> curve;
    for (float threshold : sweepThresholds())
        curve.push_back(countAt(clips, threshold));
    return curve;
}

std::optional<float> suggestedThreshold(const std::vector<CurvePoint> &curve, double share)
{
    for (const CurvePoint &point : curve) {
        // commands is the same at every point because it counts clips regardless of threshold, so
        // a zero at the first point means the whole curve has none.
        if (point.commands == 0)
            return std::nullopt;
        const int others = point.unknownClips + point.backgroundClips;
        const int othersAccepted = point.unknownAccepted + point.backgroundAccepted;
        // Limits are compared in double. Example with share 0.01, 200 commands and 100 others: at
        // most 2 wrong accepts and 1 other accepted. With 50 commands the limit is 0.5, so no
        // wrong accept is allowed. The first match in the ascending sweep is the lowest threshold
        // that passes.
        if (point.wrongAccepts <= share * point.commands && othersAccepted <= share * others)
            return point.threshold;
    }
    return std::nullopt;
}

namespace {

// Accepts only JSON numbers that are whole and in [0, classes): with 3 classes, 2.0 gives 2, while
// 2.5, 3 or a missing key (not a double) give none.
std::optional<int> classIndex(const QJsonValue &value, std::size_t classes)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0.0 || number >= static_cast<double>(classes) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<int>(number);
}

} // namespace

std::optional<std::vector<CurveClip>> validationCurveClips(const QJsonObject &trainingReport,
                                                           const std::vector<snx::ClassType> &classTypes)
{
    const QJsonValue entries = trainingReport.value(QStringLiteral("validation_clips"));
    if (!entries.isArray())
        return std::nullopt;
    std::vector<CurveClip> clips;
    for (const QJsonValue &entry : entries.toArray()) {
        const QJsonObject clip = entry.toObject();
        const std::optional<int> label = classIndex(clip.value(QStringLiteral("label")), classTypes.size());
        const std::optional<int> top = classIndex(clip.value(QStringLiteral("top")), classTypes.size());
        const QJsonValue score = clip.value(QStringLiteral("score"));
        const QJsonValue candidate = clip.value(QStringLiteral("candidate"));
        // The negated range test also rejects a NaN score. One malformed entry discards the whole
        // list instead of being skipped.
        if (!label || !top || !score.isDouble() || !(score.toDouble() >= 0.0 && score.toDouble() <= 1.0)
            || !candidate.isBool())
            return std::nullopt;
        // correct compares label and top only, independent of candidate and score; countAt
        // combines it with acceptance.
        clips.push_back({classTypes[static_cast<std::size_t>(*label)], candidate.toBool(),
                         static_cast<float>(score.toDouble()), *label == *top});
    }
    return clips;
}

QString thresholdText(float threshold)
{
    // Rounds to thousandths first, which hides float error: 0.97f gives 970, a multiple of 10, so
    // "0.97"; 0.995f gives 995, so "0.995".
    const long thousandths = std::lround(static_cast<double>(threshold) * 1000.0);
    return QString::number(thousandths / 1000.0, 'f', thousandths % 10 != 0 ? 3 : 2);
}
