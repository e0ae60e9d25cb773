// The first four bytes choose channel count, channel index and frame limit; the rest is PCM.
// Extraction must either refuse or return exactly min(frames, limit) samples within [-1, 1).
#include "audio/WavCodec.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const quint32 channels = data[0] % 40;
    const quint32 channel = data[1] % 40;
    const qint64 maxFrames = qint64(data[2]) * 64 + data[3] - 1;
    const char *pcm = reinterpret_cast<const char *>(data + 4);
    const qint64 bytes = qint64(size - 4);
    std::vector<float> out;
    QString error;
    if (!extractChannel(pcm, bytes, channels, channel, maxFrames, &out, &error)) {
        if (error != QStringLiteral("Invalid PCM16 data/channel"))
            std::abort();
        return 0;
    }
    const qint64 frames = bytes / (qint64(channels) * 2);
    if (qint64(out.size()) != std::min(frames, maxFrames))
        std::abort();
    for (float v : out)
        if (!(v >= -1.0f && v < 1.0f))
            std::abort();
    return 0;
}
