// Any byte string read as a clip-model binary: a model or one of the documented messages, nothing else.
// An accepted model has a class count consistent with its weight count and only finite weights.
#include "engine/snx.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::set<std::string> messages = {
        "Invalid clip model", "Truncated filter",      "Invalid filter coefficient",
        "Unstable filter section", "Invalid weight length", "Nonfinite weights",
    };
    try {
        const snx::ClipModel model = snx::parseClipModel(std::string(reinterpret_cast<const char *>(data), size));
        if (model.weights.size() != size_t(32872 + 33 * model.classCount) || model.classCount < 2
            || model.classCount > 512)
            std::abort();
        for (float w : model.weights)
            if (!std::isfinite(w))
                std::abort();
    } catch (const std::runtime_error &e) {
        if (!messages.count(e.what()))
            std::abort();
    }
    return 0;
}
