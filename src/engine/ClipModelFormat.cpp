/*
 * Parses a clip model, all little-endian: an 8-byte tag, then, for the filtered tag only, ten
 * float64 filter coefficients. Next comes a uint32 weight count, followed by exactly that many
 * float32 weights and no further bytes. Each part is checked as it is read, and any short read,
 * bad value or trailing byte throws std::runtime_error. A returned model therefore has finite
 * weights and a count within the layout limits. When filtered, it also has finite, bounded
 * coefficients and stable sections. The class count is derived from the weight count.
 */
#include "engine/snx.h"

#include "engine/ByteIo.h"
#include "engine/ModelLayout.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace snx {
namespace {

constexpr char kMagicPlain[] = "KOVACLP1";
constexpr char kMagicFiltered[] = "KOVACLP2";
constexpr std::size_t kMagicSize = 8;
// Limit on the magnitude of any filter coefficient.
constexpr double kMaxCoefficient = 8.0;

// The message becomes what(), which the C interface hands back as the last error.
[[noreturn]] void fail(const char *message) { throw std::runtime_error(message); }

// Reads up to `size` bytes; returns how many arrived.
std::size_t readBytes(std::istream &in, unsigned char *out, std::size_t size)
{
    in.read(reinterpret_cast<char *>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount());
}

bool isStableSection(double a1, double a2)
{
    // Stability triangle for 1 + a1 z^-1 + a2 z^-2, whose poles lie inside the unit circle exactly
    // when all three hold; a1 = -1.8 and a2 = 0.81 (a double pole at 0.9) give 0.81 < 1, 0.01 > 0
    // and 3.61 > 0.
    return std::fabs(a2) < 1.0 && 1.0 + a1 + a2 > 0.0 && 1.0 - a1 + a2 > 0.0;
}

BandPassFilter readFilter(std::istream &in)
{
    // Ten float64 coefficients of 8 bytes each, b0 b1 b2 a1 a2 for each of the two sections.
    unsigned char raw[80];
    if (readBytes(in, raw, sizeof raw) != sizeof raw)
        fail("Truncated filter");
    BandPassFilter filter;
    filter.enabled = true;
    for (std::size_t i = 0; i < filter.coefficients.size(); ++i)
        filter.coefficients[i] = bytes::readF64(raw + 8 * i);
    for (double c : filter.coefficients)
        if (!std::isfinite(c) || std::fabs(c) > kMaxCoefficient)
            fail("Invalid filter coefficient");
    for (std::size_t section = 0; section < 2; ++section)
        if (!isStableSection(filter.coefficients[5 * section + 3], filter.coefficients[5 * section + 4]))
            fail("Unstable filter section");
    return filter;
}

std::size_t readWeightCount(std::istream &in)
{
    unsigned char raw[4];
    if (readBytes(in, raw, sizeof raw) != sizeof raw)
        fail("Invalid clip model");
    const std::size_t count = bytes::readU32(raw);
    // The count must be a fixed block plus a whole number of per-class blocks, within the layout's
    // bounds.
    if (count < layout::kMinWeights || count > layout::kMaxWeights
        || (count - layout::kFixedWeights) % layout::kWeightsPerClass != 0)
        fail("Invalid clip model");
    return count;
}

std::vector<float> readWeights(std::istream &in, std::size_t count)
{
    // The count is already bounded by kMaxWeights, which also bounds this allocation.
    std::vector<unsigned char> raw(4 * count);
    if (readBytes(in, raw.data(), raw.size()) != raw.size()
        || in.peek() != std::char_traits<char>::eof())
        fail("Invalid weight length");
    std::vector<float> weights(count);
    for (std::size_t i = 0; i < count; ++i)
        weights[i] = bytes::readF32(raw.data() + 4 * i);
    for (float w : weights)
        if (!std::isfinite(w))
            fail("Nonfinite weights");
    return weights;
}

}  // namespace

ClipModel parseClipModel(std::istream &in)
{
    char magic[kMagicSize];
    if (readBytes(in, reinterpret_cast<unsigned char *>(magic), kMagicSize) != kMagicSize)
        fail("Invalid clip model");
    const std::string tag(magic, kMagicSize);
    ClipModel model;
    // A plain model leaves filter at the ClipModel default, and only the filtered tag reads one.
    if (tag == kMagicFiltered)
        model.filter = readFilter(in);
    else if (tag != kMagicPlain)
        fail("Invalid clip model");
    const std::size_t count = readWeightCount(in);
    model.weights = readWeights(in, count);
    // Exact division, because readWeightCount checked that the per-class part divides evenly.
    model.classCount = static_cast<int>((count - layout::kFixedWeights) / layout::kWeightsPerClass);
    return model;
}

ClipModel parseClipModel(const std::string &bytes)
{
    // Because of the trailing-byte check, the whole string must be used up by the model.
    std::istringstream in(bytes);
    return parseClipModel(in);
}

}  // namespace snx
