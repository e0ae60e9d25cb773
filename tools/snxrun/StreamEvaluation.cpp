// Streams of an evaluation set run through the detector: accepted events matched against the labelled
// words, misses and false accepts.
#include "StreamEvaluation.h"

#include "CommandSupport.h"
#include "ResultJson.h"

namespace {

constexpr double kSecondsPerHour = 3600.0;

// Opens a stream of the set and checks that its words lie within it.
void openStream(const LabelledStream &stream, WavFileStream *wav)
{
    QString error;
    if (!openRecognizerStream(stream.wavPath, wav, &error))
        throw SetError{stream.wavPath + ": " + error};
    // Word bounds are in stream samples; a word may end exactly at the sample count but not beyond
    // it.
    for (const LabelledWord &word : stream.words)
        if (word.end > static_cast<std::int64_t>(wav->sampleCount()))
            throw SetError{QStringLiteral("%1 line %2: the word ends after the stream").arg(stream.wordsPath).arg(word.line)};
}

// The stream samples an event was decided on: the detected segment in endpoint mode, the 2 s window
// that ended at the decision in periodic mode.
std::pair<std::int64_t, std::int64_t> eventSpan(const snx::Recognizer &recognizer, const snx::VoiceCommandResult &event)
{
    // In periodic mode the span starts kClipSamples before the decision sample, so early in a
    // stream it can begin below 0.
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
        // The overlap test treats the span's end as inclusive: for span [100, 200], a word from
        // 200 to 300 matches, while one from 50 to 100 does not. The matched flags keep a word
        // from being claimed twice, so a second event over the same word becomes a false accept.
        if (!matched[i] && word.classIndex == static_cast<int>(event.classIndex) && word.start <= span.second
            && span.first < word.end)
            return static_cast<int>(i);
    }
    return -1;
}

QJsonObject eventLine(const LabelledStream &stream, const snx::VoiceCommandResult &event, bool detected)
{
    QJsonObject line = resultObject(event);
    line.insert("file", stream.wavPath);
    line.insert("event", detected ? "detected" : "false_accept");
    line.insert("stream_sample", static_cast<double>(event.streamSample));
    line.insert("segment_start", static_cast<double>(event.segmentStart));
    line.insert("segment_end", static_cast<double>(event.segmentEnd));
    return line;
}

}  // namespace

QJsonObject streamSummary(const snx::Recognizer &recognizer, std::size_t streams, const StreamTally &tally)
{
    // Two false accepts over 1800 s of audio give 0.5 hours, which is 4 false accepts per hour;
    // with no samples the rate is null.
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
                    const LineSink &sink)
{
    WavFileStream wav;
    openStream(stream, &wav);
    tally->samples += wav.sampleCount();
    // Each event is matched as it happens, so nothing grows with the length of the recording.
    std::vector<bool> matched(stream.words.size(), false);
    // Resetting first keeps state from a previous recording out of this one.
    recognizer.resetStream();
    // The callbacks capture locals and the tally by reference, so they are cleared right after
    // feeding and before any throw.
    recognizer.onDecision = [tally](const snx::VoiceCommandResult &) { ++tally->decisions; };
    recognizer.onAccepted = [&](const snx::VoiceCommandResult &event) {
        const int word = matchWord(recognizer, stream.words, matched, event);
        if (word >= 0)
            matched[static_cast<std::size_t>(word)] = true;
        // An acceptance that overlaps no free word of its class counts as a false accept.
        tally->falseAccepts += word < 0;
        if (sink)
            sink(eventLine(stream, event, word >= 0));
    };
    QString error;
    const bool read = feedWavStream(recognizer, wav, [] {}, &error, static_cast<bool>(sink));
    recognizer.onDecision = nullptr;
    recognizer.onAccepted = nullptr;
    if (!read)
        throw SetError{wav.path() + ": " + error};
    for (std::size_t i = 0; i < stream.words.size(); ++i) {
        const LabelledWord &word = stream.words[i];
        // Only command-type words count as commands or misses. Words of other types can still
        // absorb a matching event, which then is not a false accept.
        if (recognizer.classRecords()[static_cast<std::size_t>(word.classIndex)].type != snx::ClassType::Command)
            continue;
        ++tally->commands;
        if (matched[i])
            continue;
        ++tally->misses;
        // A missed word is reported with its start and end converted from samples to seconds.
        if (sink)
            sink(QJsonObject{{"event", "missed"}, {"file", stream.wavPath},
                             {"class_name", className(recognizer, word.classIndex)},
                             {"start", static_cast<double>(word.start) / snx::kSampleRate},
                             {"end", static_cast<double>(word.end) / snx::kSampleRate}});
    }
}

void checkStreams(const std::vector<LabelledStream> &streams)
{
    // Each recording is opened only to run openStream's checks and is then discarded; any failure
    // throws before evaluation begins.
    for (const LabelledStream &stream : streams) {
        WavFileStream wav;
        openStream(stream, &wav);
    }
}

void evaluateStreams(snx::Recognizer &recognizer, const std::vector<LabelledStream> &streams, const LineSink &sink)
{
    checkStreams(streams);
    StreamTally tally;
    for (const LabelledStream &stream : streams)
        evaluateStream(recognizer, stream, &tally, sink);
    // The sink is called unconditionally here, so it must be set.
    sink(streamSummary(recognizer, streams.size(), tally));
}

