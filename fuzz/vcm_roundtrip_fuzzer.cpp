// Any byte string read as a VCM file: a model that parses must write back byte for byte, and every
// refusal is an exception (never a crash or an out-of-bounds read).
#include "engine/snx.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    snx::VcmModel model;
    try {
        model = snx::parseVcm(bytes);
    } catch (const std::runtime_error &) {
        return 0;
    }
    if (snx::writeVcm(model) != bytes)
        std::abort();
    return 0;
}
