// Any byte string fed to the WAV parser: it must answer with a description or a message, never read
// outside the buffer. An accepted description must lie inside the buffer and obey the layout rule.
#include "audio/WavCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const auto info = parsePcm16Wav(reinterpret_cast<const char *>(data), qint64(size), &error);
    if (info) {
        if (info->dataOffset + info->dataSize > size
            || !isValidPcm16Layout(info->sampleRate, info->channels, info->dataSize))
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
