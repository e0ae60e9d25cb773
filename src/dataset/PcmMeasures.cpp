/*
 * Computes what the dataset records about raw PCM16: a hex SHA-256 and the RMS, peak and
 * clipped-sample count. measurePcmLevels sends the bulk of the samples through an SSE2 path eight
 * at a time on little-endian builds. The tail, or everything without SSE2, goes through
 * SampleSums::add, and both paths accumulate into the same SampleSums.
 */
#include "dataset/PcmMeasures.h"

#include <QtEndian>

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each digest byte becomes two characters, high nibble first, giving 64 lower-case hex digits.
QString pcmSha256Hex(const char *data, qint64 bytes)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data), size_t(bytes), digest);
    static const char hex[] = "0123456789abcdef";
    QString text(2 * SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    for (int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        text[2 * i] = QLatin1Char(hex[digest[i] >> 4]);
        text[2 * i + 1] = QLatin1Char(hex[digest[i] & 15]);
    }
    return text;
}

namespace {

// Sums over whole samples: squares, largest and smallest value, and samples at either rail. Integer sums
// are exact (at most 2^30 per sample, 2^25 samples), so their order does not matter.
struct SampleSums {
    std::uint64_t squares = 0;
    std::int32_t largest = 0;
    std::int32_t smallest = 0;
    qint64 railHits = 0;

    void add(std::int32_t value)
    {
        // The product fits in 32 bits: at most 32768² = 2^30.
        squares += std::uint64_t(value * value);
        largest = value > largest ? value : largest;
        smallest = value < smallest ? value : smallest;
        // The two comparisons are combined bitwise, adding 1 for a sample at either rail.
        railHits += (value == -32768) | (value == 32767);
    }
};

#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// Eight samples at a time; returns the number of samples summed (a multiple of 8).
qint64 addSampleBlocks(const char *data, qint64 count, SampleSums &sums)
{
    // Each block is 16 bytes, eight interleaved 16-bit samples.
    const qint64 blocks = count / 8;
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi16(32767);
    const __m128i bottom = _mm_set1_epi16(-32768);
    __m128i squares = zero; // two 64-bit lanes
    // Like the scalar path, both extremes start at zero, so an all-positive clip keeps smallest at
    // 0.
    __m128i largest = zero;
    __m128i smallest = zero;
    qint64 railHits = 0;
    // Rail hits are counted per 16-bit lane and flushed before a lane can overflow.
    constexpr qint64 kFlushBlocks = 16384;
    for (qint64 start = 0; start < blocks; start += kFlushBlocks) {
        const qint64 end = std::min(blocks, start + kFlushBlocks);
        __m128i hits = zero;
        for (qint64 b = start; b < end; ++b) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * b));
            // Pairs of squares, each pair at most 2^31: exact as unsigned 32-bit values.
            const __m128i pairs = _mm_madd_epi16(v, v);
            // The 32-bit pair sums are zero-extended into the two 64-bit accumulators, keeping the
            // total exact.
            squares = _mm_add_epi64(squares, _mm_unpacklo_epi32(pairs, zero));
            squares = _mm_add_epi64(squares, _mm_unpackhi_epi32(pairs, zero));
            largest = _mm_max_epi16(largest, v);
            smallest = _mm_min_epi16(smallest, v);
            // A matching compare is all ones (-1), so subtracting it adds 1 to that lane's count.
            hits = _mm_sub_epi16(hits, _mm_or_si128(_mm_cmpeq_epi16(v, top), _mm_cmpeq_epi16(v, bottom)));
        }
        alignas(16) quint16 lanes[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(lanes), hits);
        for (quint16 lane : lanes)
            railHits += lane;
    }
    alignas(16) std::uint64_t squareLanes[2];
    alignas(16) qint16 largestLanes[8];
    alignas(16) qint16 smallestLanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(squareLanes), squares);
    _mm_store_si128(reinterpret_cast<__m128i *>(largestLanes), largest);
    _mm_store_si128(reinterpret_cast<__m128i *>(smallestLanes), smallest);
    sums.squares += squareLanes[0] + squareLanes[1];
    for (int i = 0; i < 8; ++i) {
        sums.largest = std::max<std::int32_t>(sums.largest, largestLanes[i]);
        sums.smallest = std::min<std::int32_t>(sums.smallest, smallestLanes[i]);
    }
    sums.railHits += railHits;
    // The count % 8 remaining samples are left to the caller's scalar loop.
    return blocks * 8;
}
#else
// Without SSE2 on a little-endian build nothing is summed here, and the scalar loop handles every
// sample.
qint64 addSampleBlocks(const char *, qint64, SampleSums &)
{
    return 0;
}
#endif

} // namespace

PcmLevels measurePcmLevels(const char *data, qint64 bytes)
{
    const qint64 count = bytes / 2;
    SampleSums sums;
    // The scalar loop resumes where the block path stopped, reading each sample as little-endian.
    for (qint64 i = addSampleBlocks(data, count, sums); i < count; ++i)
        sums.add(qFromLittleEndian<qint16>(data + 2 * i));
    PcmLevels levels;
    // No whole sample (0 or 1 byte) leaves all levels at zero.
    if (count > 0) {
        levels.rms = std::sqrt(double(sums.squares) / double(count)) / 32768.0;
        // The sums are 32-bit, so a -32768 sample negates to 32768 and yields peak 1.0.
        levels.peak = double(std::max(sums.largest, -sums.smallest)) / 32768.0;
        levels.clipped = sums.railHits;
    }
    return levels;
}
