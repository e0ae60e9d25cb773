#include "engine/ClipMeasures.h"

namespace snx {

ClipMeasures measureClip(const float *samples)
{
    // Reads the 32000 filtered samples in order.
    return measureSamples([&samples] { return *samples++; });
}

}  // namespace snx
