/*
 * Decides a list of clips in parallel. The calling thread and up to jobs-1 helpers share one
 * ClipJob, and each claims the next unclaimed index from an atomic counter and writes only its own
 * slot of results and errors, so those vectors need no lock. firstFailure keeps the smallest
 * failing index seen; threads stop claiming indexes at or past it. Once all threads are joined,
 * the message stored at that index is thrown as SetError. Only the calling thread drives the
 * progress line.
 */
#include "ClipDecisions.h"

#include "CommandSupport.h"
#include "ProgressLine.h"


#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace {

struct ClipJob {
    const snx::Recognizer &recognizer;
    const std::vector<LabelledClip> &clips;
    std::vector<snx::VoiceCommandResult> results;
    std::vector<QString> errors;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    // Starts at clips.size(), meaning no failure, and fail() only ever lowers it.
    std::atomic<std::size_t> firstFailure;

    ClipJob(const snx::Recognizer &r, const std::vector<LabelledClip> &c)
        : recognizer(r), clips(c), results(c.size()), errors(c.size()), firstFailure(c.size())
    {
    }

    void fail(std::size_t index, const QString &message)
    {
        errors[index] = message;
        std::size_t earliest = firstFailure.load();
        // Retries while another thread changed the value in between, and stops once the stored
        // index is already at or below this one. The smallest index therefore wins whatever order
        // threads fail in.
        while (index < earliest && !firstFailure.compare_exchange_weak(earliest, index)) {
        }
    }

    void decide(std::size_t index)
    {
        const LabelledClip &clip = clips[index];
        std::vector<std::int16_t> pcm;
        QString error;
        if (!readRecognizerWav(clip.path, true, &pcm, &error)) {
            fail(index, clip.path + ": " + error);
            return;
        }
        try {
            results[index] = recognizer.classifyPcm16(pcm.data(), pcm.size());
        } catch (const std::exception &exception) {
            fail(index, clip.path + ": " + QString::fromUtf8(exception.what()));
        }
    }

    // Takes clips until none is left; clips after a failed one are no longer needed.
    void work(ProgressLine *progress)
    {
        // next++ hands each index to exactly one thread. Every index below the final firstFailure
        // is still decided, so the error thrown is the earliest failing clip in list order.
        for (std::size_t index = next++; index < clips.size() && index < firstFailure.load(); index = next++) {
            decide(index);
            const std::size_t finished = ++done;
            if (progress)
                progress->update(static_cast<double>(finished));
        }
    }
};

}  // namespace

std::vector<snx::VoiceCommandResult> decideClips(const snx::Recognizer &recognizer,
                                                 const std::vector<LabelledClip> &clips, int jobs)
{
    ClipJob job(recognizer, clips);
    ProgressLine progress(QStringLiteral("clips"), static_cast<double>(clips.size()), "clips");
    std::vector<std::thread> helpers;
    // jobs is clamped to at least 1 and at most the clip count. For example, jobs 8 with 3 clips
    // gives the caller plus 2 helpers. With no clips no helper starts, work returns at once and an
    // empty result is returned.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), clips.size());
    for (std::size_t i = 1; i < count; ++i)
        helpers.emplace_back([&job] { job.work(nullptr); });
    job.work(&progress);
    for (std::thread &helper : helpers)
        helper.join();
    if (job.firstFailure.load() < clips.size())
        throw SetError{job.errors[job.firstFailure.load()]};
    return std::move(job.results);
}
