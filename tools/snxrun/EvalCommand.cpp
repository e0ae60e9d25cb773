// snxrun eval: accuracy of a model on a labelled clip set, misses and false accepts on a labelled stream.
#include "SnxrunCommands.h"

#include "ClipDecisions.h"
#include "CommandSupport.h"
#include "EvalSet.h"
#include "ResultJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr double kSecondsPerHour = 3600.0;

// count / total, or null when there is nothing to count.
QJsonValue share(int count, int total)
{
    return total > 0 ? QJsonValue(static_cast<double>(count) / total) : QJsonValue(QJsonValue::Null);
}

QString className(const snx::Recognizer &recognizer, int index)
{
    return QString::fromStdString(recognizer.classRecords().at(static_cast<std::size_t>(index)).name);
}

// Counts per actual class of a clip set.
struct ClassTally {
    int clips = 0;
    int correct = 0;
    int accepted = 0;          // accepted as some command
    int acceptedCorrect = 0;   // accepted as its own class
    std::vector<int> predicted;  // confusion row
};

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

QJsonObject clipSummary(const snx::Recognizer &recognizer, const std::vector<ClassTally> &tallies)
{
    int clips = 0, correct = 0;
    int typeClips[3] = {0, 0, 0}, typeAccepted[3] = {0, 0, 0};
    QJsonArray classes, confusion, perClass;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        const ClassTally &tally = tallies[i];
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

// Opens a stream of the set and checks that its words lie within it.
void openStream(const LabelledStream &stream, WavFileStream *wav)
{
    QString error;
    if (!openRecognizerStream(stream.wavPath, wav, &error))
        throw SetError{stream.wavPath + ": " + error};
    for (const LabelledWord &word : stream.words)
        if (word.end > static_cast<std::int64_t>(wav->sampleCount()))
            throw SetError{QStringLiteral("%1 line %2: the word ends after the stream").arg(stream.wordsPath).arg(word.line)};
}

std::vector<snx::VoiceCommandResult> acceptedEvents(snx::Recognizer &recognizer, WavFileStream &wav, int *decisions)
{
    std::vector<snx::VoiceCommandResult> events;
    recognizer.resetStream();
    recognizer.onDecision = [decisions](const snx::VoiceCommandResult &) { ++*decisions; };
    recognizer.onAccepted = [&events](const snx::VoiceCommandResult &result) { events.push_back(result); };
    QString error;
    const bool read = feedWavStream(recognizer, wav, [] {}, &error);
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
    if (!read)
        throw SetError{wav.path() + ": " + error};
    return events;
}

// The stream samples an event was decided on: the detected segment in endpoint mode, the 2 s window
// that ended at the decision in periodic mode.
std::pair<std::int64_t, std::int64_t> eventSpan(const snx::Recognizer &recognizer, const snx::VoiceCommandResult &event)
{
    if (recognizer.streamConfig().endpointMode)
        return {event.segmentStart, event.segmentEnd};
    const auto end = static_cast<std::int64_t>(event.streamSample);
    return {end - snx::kClipSamples, end};
}

// Index of the first unmatched command word of the event's class that overlaps the event, or -1.
int matchWord(const snx::Recognizer &recognizer, const std::vector<LabelledWord> &words,
              const std::vector<bool> &matched, const snx::VoiceCommandResult &event)
{
    const auto span = eventSpan(recognizer, event);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const LabelledWord &word = words[i];
        if (!matched[i] && word.classIndex == static_cast<int>(event.classIndex) && word.start <= span.second
            && span.first < word.end)
            return static_cast<int>(i);
    }
    return -1;
}

struct StreamTally {
    std::uint64_t samples = 0;
    int decisions = 0;
    int commands = 0;
    int misses = 0;
    int falseAccepts = 0;
};

QJsonObject streamSummary(const snx::Recognizer &recognizer, std::size_t streams, const StreamTally &tally)
{
    const double hours = static_cast<double>(tally.samples) / snx::kSampleRate / kSecondsPerHour;
    return QJsonObject{{"set", "stream"},
                       {"streams", static_cast<double>(streams)},
                       {"threshold", static_cast<double>(recognizer.streamConfig().threshold)},
                       {"seconds", hours * kSecondsPerHour},
                       {"decisions", tally.decisions},
                       {"commands", tally.commands},
                       {"misses", tally.misses},
                       {"miss_rate", share(tally.misses, tally.commands)},
                       {"false_accepts", tally.falseAccepts},
                       {"false_accepts_per_hour",
                        hours > 0.0 ? QJsonValue(tally.falseAccepts / hours) : QJsonValue()}};
}

void evaluateStream(snx::Recognizer &recognizer, const LabelledStream &stream, StreamTally *tally,
                    std::vector<QJsonObject> *lines)
{
    WavFileStream wav;
    openStream(stream, &wav);
    tally->samples += wav.sampleCount();
    const std::vector<snx::VoiceCommandResult> events = acceptedEvents(recognizer, wav, &tally->decisions);
    std::vector<bool> matched(stream.words.size(), false);
    for (const snx::VoiceCommandResult &event : events) {
        const int word = matchWord(recognizer, stream.words, matched, event);
        if (word >= 0)
            matched[static_cast<std::size_t>(word)] = true;
        tally->falseAccepts += word < 0;
        QJsonObject line = resultObject(event);
        line.insert("file", stream.wavPath);
        line.insert("event", word >= 0 ? "detected" : "false_accept");
        line.insert("stream_sample", static_cast<double>(event.streamSample));
        line.insert("segment_start", static_cast<double>(event.segmentStart));
        line.insert("segment_end", static_cast<double>(event.segmentEnd));
        lines->push_back(line);
    }
    for (std::size_t i = 0; i < stream.words.size(); ++i) {
        const LabelledWord &word = stream.words[i];
        if (recognizer.classRecords()[static_cast<std::size_t>(word.classIndex)].type != snx::ClassType::Command)
            continue;
        ++tally->commands;
        if (matched[i])
            continue;
        ++tally->misses;
        lines->push_back(QJsonObject{{"event", "missed"}, {"file", stream.wavPath},
                                     {"class_name", className(recognizer, word.classIndex)},
                                     {"start", static_cast<double>(word.start) / snx::kSampleRate},
                                     {"end", static_cast<double>(word.end) / snx::kSampleRate}});
    }
}

// Every stream is checked before the first is evaluated, so a refused set costs no evaluation time.
void evaluateStreams(snx::Recognizer &recognizer, const std::vector<LabelledStream> &streams,
                     std::vector<QJsonObject> *lines)
{
    for (const LabelledStream &stream : streams) {
        WavFileStream wav;
        openStream(stream, &wav);
    }
    StreamTally tally;
    for (const LabelledStream &stream : streams)
        evaluateStream(recognizer, stream, &tally, lines);
    lines->push_back(streamSummary(recognizer, streams.size(), tally));
}

int jobCount(const Options &options)
{
    const double fallback = std::max(1u, std::thread::hardware_concurrency());
    const double jobs = numberOption(options, "--jobs", fallback);
    if (jobs < 1.0 || jobs > 1024.0 || jobs != static_cast<int>(jobs))
        throw UsageError{"--jobs needs a whole number from 1 to 1024"};
    return static_cast<int>(jobs);
}

}  // namespace

int runEval(const QStringList &args)
{
    const Options options =
        parseOptions(args, {"--periodic", "--no-calibration"}, {"--threshold", "--min-level", "--jobs"});
    if (options.positional.size() != 2)
        throw UsageError{"eval takes a model file and a set folder"};
    const int jobs = jobCount(options);
    snx::Recognizer recognizer;
    applyConfig(recognizer, recognizerConfig(options));
    if (!loadModel(options.positional.at(0), recognizer))
        return kExitModel;
    // Everything is checked before the first line is printed, so a refused set prints nothing on stdout.
    std::vector<QJsonObject> lines;
    try {
        const EvalSet set = readEvalSet(options.positional.at(1), recognizer.classRecords());
        if (set.stream) {
            evaluateStreams(recognizer, set.streams, &lines);
        } else {
            const std::vector<ClassTally> tallies = classifyClips(recognizer, set.clips, jobs, &lines);
            lines.push_back(clipSummary(recognizer, tallies));
        }
    } catch (const SetError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        return kExitRefusedSet;
    }
    for (const QJsonObject &line : lines)
        printJsonLine(line);
    return kExitOk;
}
