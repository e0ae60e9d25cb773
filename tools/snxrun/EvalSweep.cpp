/*
 * Sweeps decision thresholds over an evaluation set and makes one JSON result line per threshold.
 * Clip sets are classified once at threshold 0 and the curve is derived from those stored
 * decisions. Stream sets are run through the detector again for every threshold, spread over
 * worker threads that each claim the next unclaimed threshold. Each threshold works on its own
 * copy of the recognizer with only the stream threshold changed.
 */
#include "EvalSweep.h"

#include "ClipDecisions.h"
#include "ProgressLine.h"
#include "ResultJson.h"
#include "StreamEvaluation.h"

#include <QJsonValue>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

// Returns a copy whose stream configuration differs only in its threshold; the argument itself
// stays untouched.
snx::Recognizer withThreshold(const snx::Recognizer &recognizer, float threshold)
{
    snx::Recognizer copy = recognizer;
    snx::StreamConfig config = copy.streamConfig();
    config.threshold = threshold;
    copy.setStreamConfig(config);
    return copy;
}

QJsonObject clipLine(const CurvePoint &point)
{
    // Shares are null when their denominator is zero; for example, a set with no background clips
    // gives null for background_accepted.
    return QJsonObject{{"set", "clips"},
                       {"threshold", static_cast<double>(point.threshold)},
                       {"commands", point.commands},
                       {"accepted_correct", share(point.acceptedCorrect, point.commands)},
                       {"wrong_accepts", share(point.wrongAccepts, point.commands)},
                       {"unknown_clips", point.unknownClips},
                       {"unknown_accepted", share(point.unknownAccepted, point.unknownClips)},
                       {"background_clips", point.backgroundClips},
                       {"background_accepted", share(point.backgroundAccepted, point.backgroundClips)}};
}

// Picks the first line, in sweep order, whose false_accepts_per_hour is a number at or below the
// target, and skips lines where that rate is null. With rates 2.0 then 0.4 and a target of 0.5,
// the second line is named. When no line qualifies, every field but the target is null.
QJsonObject targetLine(double target, const std::vector<QJsonObject> &lines)
{
    for (const QJsonObject &line : lines) {
        const QJsonValue rate = line.value("false_accepts_per_hour");
        if (rate.isDouble() && rate.toDouble() <= target)
            return QJsonObject{{"target_false_accepts_per_hour", target},
                               {"threshold", line.value("threshold")},
                               {"miss_rate", line.value("miss_rate")},
                               {"false_accepts_per_hour", rate}};
    }
    return QJsonObject{{"target_false_accepts_per_hour", target},
                       {"threshold", QJsonValue()},
                       {"miss_rate", QJsonValue()},
                       {"false_accepts_per_hour", QJsonValue()}};
}

}  // namespace

std::vector<QJsonObject> sweepClips(const snx::Recognizer &recognizer, const std::vector<LabelledClip> &clips,
                                    int jobs)
{
    // Deciding at threshold 0 lets thresholdCurve reapply each higher threshold to the stored
    // scores without classifying again.
    const std::vector<snx::VoiceCommandResult> results = decideClips(withThreshold(recognizer, 0.0f), clips, jobs);
    std::vector<CurveClip> decided;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        // The clip's label indexes the model's class records to give its type; the result counts
        // as correct only when the decided class equals that label.
        const auto label = static_cast<std::size_t>(clips[i].classIndex);
        decided.push_back({recognizer.classRecords()[label].type, results[i].accepted, results[i].score,
                           results[i].classIndex == label});
    }
    std::vector<QJsonObject> lines;
    for (const CurvePoint &point : thresholdCurve(decided))
        lines.push_back(clipLine(point));
    return lines;
}

std::vector<QJsonObject> sweepStreams(const snx::Recognizer &recognizer, const std::vector<LabelledStream> &streams,
                                      int jobs, std::optional<double> targetFalseAcceptsPerHour)
{
    checkStreams(streams);
    const std::vector<float> thresholds = sweepThresholds();
    std::vector<QJsonObject> lines(thresholds.size());
    std::vector<QString> errors(thresholds.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    ProgressLine progress(QStringLiteral("thresholds"), static_cast<double>(thresholds.size()), "thresholds");
    // Workers claim indices through the atomic counter, so each threshold is evaluated exactly
    // once whatever the thread count, and each worker writes only its own slot of lines and
    // errors. Exceptions are caught inside the loop so none leaves a thread.
    const auto work = [&](bool reports) {
        for (std::size_t i = next++; i < thresholds.size(); i = next++) {
            try {
                snx::Recognizer copy = withThreshold(recognizer, thresholds[i]);
                StreamTally tally;
                for (const LabelledStream &stream : streams)
                    evaluateStream(copy, stream, &tally, LineSink());
                lines[i] = streamSummary(copy, streams.size(), tally);
            } catch (const SetError &error) {
                errors[i] = error.message;
            } catch (const std::exception &error) {
                errors[i] = QString::fromUtf8(error.what());
            }
            // Only the worker started with reports set draws progress, using the shared count of
            // finished thresholds.
            const std::size_t finished = ++done;
            if (reports)
                progress.update(static_cast<double>(finished));
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread is itself a worker, so jobs 4 with 10 thresholds starts 3 helpers, and
    // jobs of 1 or less starts none.
    for (int i = 1; i < std::min<int>(jobs, static_cast<int>(thresholds.size())); ++i)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread &helper : helpers)
        helper.join();
    // Errors are raised only after every helper has joined, and the first one in threshold order
    // is the one thrown.
    for (const QString &error : errors)
        if (!error.isEmpty())
            throw SetError{error};
    if (targetFalseAcceptsPerHour)
        lines.push_back(targetLine(*targetFalseAcceptsPerHour, lines));
    return lines;
}
