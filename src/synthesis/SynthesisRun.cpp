/*
 * Runs synthesis jobs in parallel while keeping every side effect on the calling thread and in
 * order. runOrdered hands indexes to worker threads and passes each finished result to a consumer
 * in index order. checkVoices uses it to test each voice. runSynthesis calls checkVoices first,
 * then uses runOrdered to synthesize each speaker, whose takes it writes as samples under a
 * freshly reserved session. The stop flag, the finished count and the record of unsayable words
 * are shared with the jobs.
 */
#include "synthesis/SynthesisRun.h"

#include "dataset/GuidedSample.h"
#include "dataset/PcmMeasures.h"
#include "dataset/SessionRoles.h"
#include "dataset/Sidecar.h"
#include "synthesis/SpeakerTakes.h"
#include "synthesis/TakeVariation.h"
#include "synthesis/UnsayableWords.h"

#include <QUuid>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr int kPollMs = 100;
// Bounds how many finished results wait in memory: a worker takes index i only while i < consumed
// + 4.
constexpr int kAheadLimit = 4; // speakers synthesized ahead of the writer at most

// Runs job(i) for i = 0..count-1 on worker threads and hands the results to consume in order on the
// calling thread, polling between results. consume or poll returning false stops the workers.
template <typename Result>
void runOrdered(int count, int workers, const std::function<Result(int)> &job,
                const std::function<bool(int, Result &)> &consume, const std::function<bool()> &poll,
                std::atomic<bool> &stop)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<Result>> results(static_cast<size_t>(count));
    int next = 0, consumed = 0;
    auto work = [&]() {
        for (;;) {
            int index;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Workers block here until they may claim an index, so a slow consumer holds back
                // synthesis instead of letting results pile up.
                changed.wait(lock, [&] { return stop || next >= count || next < consumed + kAheadLimit; });
                if (stop || next >= count)
                    return;
                index = next++;
            }
            Result result = job(index);
            std::lock_guard<std::mutex> lock(mutex);
            results[size_t(index)] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < std::max(1, workers); ++w)
        threads.emplace_back(work);
    while (consumed < count && !stop) {
        std::optional<Result> ready;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // The wait times out every kPollMs so that poll runs, and a cancel is noticed, even
            // while no result is ready.
            changed.wait_for(lock, std::chrono::milliseconds(kPollMs), [&] { return results[size_t(consumed)].has_value(); });
            if (results[size_t(consumed)])
                ready.swap(results[size_t(consumed)]);
        }
        // Poll is asked before consuming, so a cancel stops the run before the ready result is
        // written.
        if (!poll())
            stop = true;
        else if (ready && !consume(consumed, *ready))
            stop = true;
        std::lock_guard<std::mutex> lock(mutex);
        // consumed advances only past a result that was taken. After a timeout the same index is
        // awaited again, which keeps the consumer in index order.
        if (ready)
            ++consumed;
        changed.notify_all();
    }
    {
        // Setting stop under the lock and waking all workers lets those blocked in wait return
        // before the joins.
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        changed.notify_all();
    }
    for (std::thread &thread : threads)
        thread.join();
}

Sidecar synthesizedSidecar(const ClassRecord &entry, const QString &sessionId, const SynthesisSpeaker &speaker,
                           const QString &conditions)
{
    Sidecar sidecar;
    sidecar.schema = kSidecarSchema;
    // Each sample gets its own random id. The split stays unassigned, since the role is reserved
    // for the session instead.
    sidecar.sampleId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    sidecar.setClass(entry);
    sidecar.sessionId = sessionId;
    sidecar.speaker = speaker.name();
    sidecar.conditions = conditions;
    sidecar.device = speaker.engine;
    sidecar.source = SampleSource::Synthesis;
    sidecar.split = QStringLiteral("unassigned");
    sidecar.requestedMs = kGuidedDurationMs;
    sidecar.utc = utcTimestamp();
    return sidecar;
}

QString reserveRole(const QString &datasetDir, const QString &sessionId, int role)
{
    // Reads the dataset's session roles, adds this session with its role and writes them back. It
    // returns the refusal text or the write warning, and an empty string on success.
    const SessionReservation reservation = reserveSession(readSessionRoles(datasetDir), sessionId, role);
    if (!reservation.refusal.isEmpty())
        return reservation.refusal.text;
    const DatasetFileWrite write = writeSessionRoles(reservation.roles, datasetDir);
    return write.ok ? QString() : write.warning;
}

} // namespace

QString checkVoices(const SynthesisRequest &request, SynthesisObserver &observer, int workers)
{
    std::atomic<bool> stop{false};
    QString failure;
    int checked = 0;
    const int total = int(request.voices.size());
    runOrdered<QString>(
        total, workers, [&request](int i) { return checkVoiceSpeaks(request, request.voices[i]); },
        [&](int, QString &error) {
            // Results arrive in voice order, so the first failing voice's message is kept and
            // stops the rest. With no voices the loop never runs and the result is empty.
            failure = error;
            ++checked;
            return error.isEmpty();
        },
        [&]() {
            if (observer.progress(checked, total, QStringLiteral("Checking voices")))
                return true;
            failure = QStringLiteral("Cancelled");
            return false;
        },
        stop);
    return failure;
}

SynthesisOutcome runSynthesis(const SynthesisRequest &request, const SynthesisPlan &plan, SynthesisObserver &observer, int workers)
{
    SynthesisOutcome outcome;
    // A refusal from the plan wins; the voices are checked only when the plan can run.
    outcome.refusal = plan.refusal.isEmpty() ? checkVoices(request, observer, workers) : plan.refusal;
    if (!outcome.refusal.isEmpty())
        return outcome;
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    const int total = plan.total();
    UnsayableWords unsayable;
    // The jobs share the stop flag, the finished counter shown as progress, and one record of
    // unsayable words.
    auto job = [&](int s) { return synthesizeSpeaker(request, plan, plan.speakers[s], stop, finished, unsayable); };
    auto consume = [&](int s, SpeakerTakes &takes) {
        const SynthesisSpeaker &speaker = plan.speakers[s];
        if (!takes.error.isEmpty()) {
            outcome.stopReason = QStringLiteral("%1: %2").arg(speaker.name(), takes.error);
            return false;
        }
        // Each speaker becomes a new session. A speaker with no takes reserves no role, so no
        // empty session is recorded.
        const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString roleError = takes.takes.isEmpty() ? QString() : reserveRole(request.datasetDir, sessionId, speaker.role);
        if (!roleError.isEmpty()) {
            outcome.stopReason = roleError;
            return false;
        }
        for (const SynthesizedTake &take : qAsConst(takes.takes)) {
            // Asked before every take, so a cancel stops between sample pairs and is reported as
            // cancelled rather than as a failure.
            if (!observer.progress(finished, total, QStringLiteral("Writing"))) {
                outcome.cancelled = true;
                return false;
            }
            const ClassRecord &entry = request.classes[take.classIndex].entry;
            const Sidecar sidecar = synthesizedSidecar(entry, sessionId, speaker, take.conditions);
            const GuidedAccept accept = writeGuidedSample(request.datasetDir, sidecar, take.pcm, 16000, 1);
            if (!accept.refusal.isEmpty()) {
                outcome.stopReason = accept.refusal.text;
                return false;
            }
            const SynthesizedSample sample{sidecarText(sidecar.sampleId), accept.wavPath, entry.name,
                                           sessionId, speaker.name(), splitRoleNames().value(speaker.role),
                                           pcmSha256Hex(take.pcm.constData(), take.pcm.size()), take.conditions};
            outcome.written << sample;
            observer.written(sample);
        }
        for (const QString &word : qAsConst(takes.unsaid)) {
            const UnsaidWord unsaid{speaker.engine + QLatin1Char(':') + speaker.voice, word};
            // UnsaidWord compares both voice and word, so each pair is listed once across all
            // speakers.
            if (!outcome.unsaid.contains(unsaid))
                outcome.unsaid << unsaid;
        }
        return true;
    };
    auto poll = [&]() {
        if (observer.progress(finished, total, QStringLiteral("Synthesizing")))
            return true;
        outcome.cancelled = true;
        return false;
    };
    runOrdered<SpeakerTakes>(int(plan.speakers.size()), workers, job, consume, poll, stop);
    if (outcome.cancelled)
        outcome.stopReason = QStringLiteral("Cancelled");
    return outcome;
}
