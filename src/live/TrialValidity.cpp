/*
 * Measures one guided-test clip. It decodes the PCM16 bytes and counts full-scale samples on the
 * raw data. It then runs a copy of the model's band-pass filter over the clip and hands the float
 * result to the frame-activity measure.
 */
#include "live/TrialValidity.h"

#include "audio/WavCodec.h"
#include "dataset/EdgeActivity.h"

#include <algorithm>
#include <vector>

TrialValidity checkTrialValidity(const QByteArray &pcm, const snx::BandPassFilter &modelFilter)
{
    const std::vector<std::int16_t> samples = decodePcm16(pcm.constData(), pcm.size());
    TrialValidity validity;
    // A clip of any length other than 200 × 160 samples returns all-zero measures, which valid()
    // rejects as too little activity.
    if (samples.size() != std::size_t(kActivityFrames * kActivityFrameSamples))
        return validity;
    validity.fullScaleSamples =
        int(std::count_if(samples.begin(), samples.end(), [](std::int16_t s) { return s == 32767 || s == -32768; }));
    // The copy's state is cleared so that audio filtered earlier cannot colour this clip.
    snx::BandPassFilter filter = modelFilter;
    filter.state = {};
    std::vector<float> filtered(samples.size());
    snx::filterPcm16(samples.data(), samples.size(), filter, filtered.data());
    const FrameActivity activity = frameActivity(filtered.data(), filtered.size());
    validity.activeFrames = activity.activeFrames;
    validity.activeAtStart = activity.atStart;
    validity.activeAtEnd = activity.atEnd;
    return validity;
}
