/*
 * Formats the guided and review counters as status lines and steps the counters back when an
 * automatic correction is undone.
 */
#include "live/LiveCounters.h"

#include "live/LiveTexts.h"

#include <algorithm>

QString GuidedCounters::accuracyText() const
{
    // Example: 7 correct of 9 valid gives "77.8"; the zero check keeps the division from running
    // without valid trials.
    return valid > 0 ? QString::number(double(correct) * 100.0 / double(valid), 'f', 1) : QStringLiteral("0");
}

QString GuidedCounters::text() const
{
    return QStringLiteral("Valid trials %1 | Correct %2 (%3%) | Errors %4 | Saved %5 | Invalid %6")
        .arg(valid)
        .arg(correct)
        .arg(accuracyText())
        .arg(errors())
        .arg(saved)
        .arg(invalid);
}

QString LiveCounters::reviewText() const
{
    return QStringLiteral("Current model: reviewed %1 | correct %2 | errors added to TRAIN %3")
        .arg(reviewed())
        .arg(reviewCorrect)
        .arg(errorsAdded);
}

QString LiveCounters::continuousRunSummary() const
{
    return livetext::runSummary(events, monitoredSamples, runThreshold);
}

void LiveCounters::undoGuidedSave()
{
    // The undone trial is not dropped but recounted as invalid, so valid falls as invalid rises.
    guided.saved = std::max(0, guided.saved - 1);
    guided.valid = std::max(0, guided.valid - 1);
    errorsAdded = std::max(0, errorsAdded - 1);
    ++guided.invalid;
}
