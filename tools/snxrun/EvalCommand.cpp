// snxrun eval: accuracy of a model on a labelled clip set, misses and false accepts on a labelled stream.
#include "SnxrunCommands.h"

#include "ClipDecisions.h"
#include "CommandSupport.h"
#include "EvalSet.h"
#include "EvalSweep.h"
#include "ResultJson.h"
#include "StreamEvaluation.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>
#include <cstdio>
#include <thread>

namespace {

// Counts per actual class of a clip set.
struct ClassTally {
    int clips = 0;
    int correct = 0;
    int accepted = 0;          // accepted as some command
    int acceptedCorrect = 0;   // accepted as its own class
    // Sized to the class count and indexed by predicted class, so tallies[a].predicted[p] counts
    // clips labelled a that were decided as p.
    std::vector<int> predicted;  // confusion row
};

// Decides all clips through decideClips, then counts each one under its labelled class and appends
// one JSON line per clip to lines, in list order. The predicted classIndex indexes the confusion
// row directly, so it must be below classCount().
std::vector<ClassTally> classifyClips(const snx::Recognizer &recognizer, const std::vector<LabelledClip> &clips,
                                      int jobs, std::vector<QJsonObject> *lines)
{
    std::vector<ClassTally> tallies(static_cast<std::size_t>(recognizer.classCount()));
    for (ClassTally &tally : tallies)
        tally.predicted.assign(tallies.size(), 0);
    const std::vector<snx::VoiceCommandResult> results = decideClips(recognizer, clips, jobs);
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const LabelledClip &clip = clips[i];
        const snx::VoiceCommandResult &result = results[i];
        // Top-1 compares only the predicted class; acceptance is counted separately, so a clip can
        // be correct without being accepted.
        const bool correct = result.classIndex == static_cast<std::size_t>(clip.classIndex);
        ClassTally &tally = tallies[static_cast<std::size_t>(clip.classIndex)];
        ++tally.clips;
        tally.correct += correct;
        tally.accepted += result.accepted;
        tally.acceptedCorrect += result.accepted && correct;
        ++tally.predicted[result.classIndex];
        QJsonObject line = resultObject(result);
        line.insert("file", clip.path);
        line.insert("label", className(recognizer, clip.classIndex));
        line.insert("correct", correct);
        lines->push_back(line);
    }
    return tallies;
}

// Folds the tallies into the summary line: overall top-1, class names, the confusion matrix with
// rows as actual classes, per-class shares, and the accepted share among clips whose actual class
// has the Unknown or Background type.
QJsonObject clipSummary(const snx::Recognizer &recognizer, const std::vector<ClassTally> &tallies)
{
    int clips = 0, correct = 0;
    // Indexed by the numeric ClassType of the actual class, summing clips and acceptances per
    // type.
    int typeClips[3] = {0, 0, 0}, typeAccepted[3] = {0, 0, 0};
    QJsonArray classes, confusion, perClass;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        const ClassTally &tally = tallies[i];
        // classRecords() is in the same class order as tallies, so record i gives the type of
        // tally i.
        const int type = static_cast<int>(recognizer.classRecords()[i].type);
        clips += tally.clips;
        correct += tally.correct;
        typeClips[type] += tally.clips;
        typeAccepted[type] += tally.accepted;
        classes.append(className(recognizer, static_cast<int>(i)));
        QJsonArray row;
        for (int count : tally.predicted)
            row.append(count);
        confusion.append(row);
        perClass.append(QJsonObject{{"class", className(recognizer, static_cast<int>(i))},
                                    {"clips", tally.clips},
                                    {"top1", share(tally.correct, tally.clips)},
                                    {"accepted", share(tally.accepted, tally.clips)},
                                    {"accepted_correct", share(tally.acceptedCorrect, tally.clips)}});
    }
    const int unknown = static_cast<int>(snx::ClassType::Unknown);
    const int background = static_cast<int>(snx::ClassType::Background);
    return QJsonObject{{"set", "clips"},
                       {"threshold", static_cast<double>(recognizer.streamConfig().threshold)},
                       {"clips", clips},
                       {"top1", share(correct, clips)},
                       {"classes", classes},
                       {"confusion", confusion},
                       {"per_class", perClass},
                       {"unknown_clips", typeClips[unknown]},
                       {"unknown_accepted", share(typeAccepted[unknown], typeClips[unknown])},
                       {"background_clips", typeClips[background]},
                       {"background_accepted", share(typeAccepted[background], typeClips[background])}};
}

// The default is hardware_concurrency(), or 1 when that reports 0. Only whole numbers from 1 to
// 1024 pass: "0", "2.5" and "2000" are usage errors. The range tests run first, so the int cast
// only sees in-range values.
int jobCount(const Options &options)
{
    const double fallback = std::max(1u, std::thread::hardware_concurrency());
    const double jobs = numberOption(options, "--jobs", fallback);
    if (jobs < 1.0 || jobs > 1024.0 || jobs != static_cast<int>(jobs))
        throw UsageError{"--jobs needs a whole number from 1 to 1024"};
    return static_cast<int>(jobs);
}

// The number is parsed before --sweep is checked, so a non-number reports "needs a number" first.
// Zero is allowed; negative or infinite targets are refused.
std::optional<double> targetOption(const Options &options, bool sweep)
{
    if (!options.values.contains("--target-fa-per-hour"))
        return std::nullopt;
    const double target = numberOption(options, "--target-fa-per-hour", 0.0);
    if (!sweep)
        throw UsageError{"--target-fa-per-hour needs --sweep"};
    if (!std::isfinite(target) || target < 0.0)
        throw UsageError{"--target-fa-per-hour needs a number of false accepts per hour, 0 or more"};
    return target;
}

}  // namespace

int runEval(const QStringList &args)
{
    // --sweep and --target-fa-per-hour are eval's own options; the others feed recognizerConfig.
    const Options options =
        parseOptions(args, {"--periodic", "--no-calibration", "--sweep"},
                     {"--threshold", "--min-level", "--jobs", "--target-fa-per-hour"});
    if (options.positional.size() != 2)
        throw UsageError{"eval takes a model file and a set folder"};
    const int jobs = jobCount(options);
    const bool sweep = options.flags.contains("--sweep");
    const std::optional<double> target = targetOption(options, sweep);
    snx::Recognizer recognizer;
    // The configuration is applied before the model loads, so a bad threshold is reported as a
    // usage error before any file is read.
    applyConfig(recognizer, recognizerConfig(options));
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    // Everything is checked before the first line is printed, so a refused set prints nothing on stdout
    // (a recording that fails to read part-way through stops the run where it is).
    std::vector<QJsonObject> lines;
    try {
        // Class names in the lists are resolved against the loaded model, which is why the model
        // must be loaded first.
        const EvalSet set = readEvalSet(options.positional.at(1), recognizer.classRecords());
        // A target is accepted only for a stream set with --sweep. Without --sweep, targetOption
        // has already refused it, so the SetError below covers a clip set with --sweep and a
        // target.
        if (set.stream && sweep) {
            lines = sweepStreams(recognizer, set.streams, jobs, target);
        } else if (target) {
            throw SetError{"--target-fa-per-hour needs a stream set"};
        } else if (sweep) {
            lines = sweepClips(recognizer, set.clips, jobs);
        } else if (set.stream) {
            // Checked first, then printed as it goes: hours of audio keep no list of lines.
            evaluateStreams(recognizer, set.streams, printJsonLine);
        } else {
            const std::vector<ClassTally> tallies = classifyClips(recognizer, set.clips, jobs, &lines);
            // The summary follows every per-clip line, so it is always the last line printed.
            lines.push_back(clipSummary(recognizer, tallies));
        }
    } catch (const SetError &error) {
        // The streaming branch may already have printed lines when a recording fails part-way;
        // every other branch prints only after this point.
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return kExitRefusedSet;
    }
    for (const QJsonObject &line : lines)
        printJsonLine(line);
    return kExitOk;
}
