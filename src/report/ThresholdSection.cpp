/*
 * Adds the validation threshold curve to the report: the plot, the counts at the stream's default
 * threshold and a sentence about the suggested threshold. Nothing is added when the model has no
 * training report. When no curve can be built from the report, the section holds only a short
 * note.
 */
#include "report/ThresholdSection.h"

#include "models/ValidationCurve.h"
#include "report/ReportFigures.h"

namespace {

QString countsAt(const CurvePoint &point)
{
    // The seven counts fill %1 to %7 in the order of the arg calls.
    return QStringLiteral("commands accepted-correct %1 / %2, wrong accepts %3, UNKNOWN accepted %4 / %5, "
                          "background accepted %6 / %7")
        .arg(point.acceptedCorrect)
        .arg(point.commands)
        .arg(point.wrongAccepts)
        .arg(point.unknownAccepted)
        .arg(point.unknownClips)
        .arg(point.backgroundAccepted)
        .arg(point.backgroundClips);
}

QString suggestionText(const ValidationCurve &curve)
{
    // One share, shown as a percent, fills both %1 places, since the same limit applies to wrong
    // accepts and to UNKNOWN/background accepts.
    const QString target = QStringLiteral("at most %1% of the validation commands accepted as another class and at "
                                          "most %1% of the UNKNOWN and background clips accepted")
                               .arg(kSuggestionFalseAcceptShare * 100.0);
    // Without a suggested point, no swept threshold met the target, so the text asks for more data
    // instead of naming a threshold.
    if (!curve.suggested)
        return QStringLiteral("No threshold from 0.50 to 0.999 keeps %1; record more varied UNKNOWN and background "
                              "samples, then TRAIN again.")
            .arg(target);
    return QStringLiteral("Suggested threshold: %1, the lowest that keeps %2; there %3.")
        .arg(thresholdText(curve.suggested->threshold), target, countsAt(*curve.suggested));
}

} // namespace

void thresholdCurveSection(ReportDocument &doc, const LoadedModel &model)
{
    if (model.trainingReport.isEmpty())
        return;
    doc.heading(3, QStringLiteral("Validation threshold curve"));
    const std::optional<ValidationCurve> curve = validationCurve(model);
    if (!curve) {
        doc.paragraph(QStringLiteral("This package has no per-clip validation results; retrain to see the threshold "
                                     "curve."));
        return;
    }
    // A default-constructed StreamConfig supplies the default threshold. The same value feeds the
    // dashed marker, the caption and the counts paragraph, so all three agree.
    const float defaultThreshold = snx::StreamConfig{}.threshold;
    const ReportFigure plot =
        thresholdPlot(curve->points, defaultThreshold,
                      curve->suggested ? std::optional<float>(curve->suggested->threshold) : std::nullopt);
    doc.figure(plot.png, plot.width, plot.height, QStringLiteral("Validation threshold curve"),
               QStringLiteral("Validation clips accepted at each threshold: commands accepted-correct (blue), wrong "
                              "accepts (orange) and UNKNOWN/background accepted (purple); the dashed line marks the "
                              "%1 default, the green line the suggested threshold.")
                   .arg(thresholdText(defaultThreshold)));
    doc.paragraph(QStringLiteral("At the %1 default: %2.").arg(thresholdText(defaultThreshold), countsAt(curve->atDefault)));
    doc.paragraph(suggestionText(*curve));
}
