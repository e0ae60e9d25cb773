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

// Counts of a clip set at one threshold, by the labelled class's type.
struct SweepCounts {
    int commands = 0;
    int acceptedCorrect = 0;
    int acceptedWrong = 0;
    int typeClips[3] = {0, 0, 0};
    int typeAccepted[3] = {0, 0, 0};
};

snx::Recognizer withThreshold(const snx::Recognizer &recognizer, float threshold)
{
    snx::Recognizer copy = recognizer;
    snx::StreamConfig config = copy.streamConfig();
    config.threshold = threshold;
    copy.setStreamConfig(config);
    return copy;
}

QJsonObject clipLine(float threshold, const SweepCounts &counts)
{
    const int unknown = static_cast<int>(snx::ClassType::Unknown);
    const int background = static_cast<int>(snx::ClassType::Background);
    return QJsonObject{{"set", "clips"},
                       {"threshold", static_cast<double>(threshold)},
                       {"commands", counts.commands},
                       {"accepted_correct", share(counts.acceptedCorrect, counts.commands)},
                       {"wrong_accepts", share(counts.acceptedWrong, counts.commands)},
                       {"unknown_clips", counts.typeClips[unknown]},
                       {"unknown_accepted", share(counts.typeAccepted[unknown], counts.typeClips[unknown])},
                       {"background_clips", counts.typeClips[background]},
                       {"background_accepted", share(counts.typeAccepted[background], counts.typeClips[background])}};
}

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

std::vector<float> sweepThresholds()
{
    std::vector<float> thresholds;
    for (int step = 50; step <= 90; step += 5)
        thresholds.push_back(static_cast<float>(step / 100.0));
    for (int step = 91; step <= 99; ++step)
        thresholds.push_back(static_cast<float>(step / 100.0));
    thresholds.push_back(0.995f);
    thresholds.push_back(0.999f);
    return thresholds;
}

std::vector<QJsonObject> sweepClips(const snx::Recognizer &recognizer, const std::vector<LabelledClip> &clips,
                                    int jobs)
{
    const std::vector<snx::VoiceCommandResult> results = decideClips(withThreshold(recognizer, 0.0f), clips, jobs);
    std::vector<QJsonObject> lines;
    for (float threshold : sweepThresholds()) {
        SweepCounts counts;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const snx::VoiceCommandResult &result = results[i];
            const int type = static_cast<int>(recognizer.classRecords()[static_cast<std::size_t>(clips[i].classIndex)].type);
            const bool accepted = result.accepted && result.score >= threshold;
            const bool correct = result.classIndex == static_cast<std::size_t>(clips[i].classIndex);
            ++counts.typeClips[type];
            counts.typeAccepted[type] += accepted;
            if (type != static_cast<int>(snx::ClassType::Command))
                continue;
            ++counts.commands;
            counts.acceptedCorrect += accepted && correct;
            counts.acceptedWrong += accepted && !correct;
        }
        lines.push_back(clipLine(threshold, counts));
    }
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
            const std::size_t finished = ++done;
            if (reports)
                progress.update(static_cast<double>(finished));
        }
    };
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min<int>(jobs, static_cast<int>(thresholds.size())); ++i)
        helpers.emplace_back(work, false);
    work(true);
    for (std::thread &helper : helpers)
        helper.join();
    for (const QString &error : errors)
        if (!error.isEmpty())
            throw SetError{error};
    if (targetFalseAcceptsPerHour)
        lines.push_back(targetLine(*targetFalseAcceptsPerHour, lines));
    return lines;
}
