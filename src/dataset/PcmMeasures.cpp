#include "dataset/PcmMeasures.h"

#include <QtEndian>

#include <openssl/sha.h>

#include <cmath>
#include <cstdint>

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

PcmLevels measurePcmLevels(const char *data, qint64 bytes)
{
    // Integer sums are exact (at most 2^30 per sample, 2^25 samples), so the order of the additions does
    // not matter and the loop can run many samples at once; scaling happens once at the end.
    const qint64 count = bytes / 2;
    std::uint64_t sumSquares = 0;
    std::int32_t largest = 0;
    qint64 clipped = 0;
    for (qint64 i = 0; i < count; ++i) {
        const std::int32_t value = qFromLittleEndian<qint16>(data + 2 * i);
        sumSquares += std::uint64_t(value * value);
        const std::int32_t magnitude = value < 0 ? -value : value;
        largest = magnitude > largest ? magnitude : largest;
        clipped += (value == -32768) | (value == 32767);
    }
    PcmLevels levels;
    if (count > 0) {
        levels.rms = std::sqrt(double(sumSquares) / double(count)) / 32768.0;
        levels.peak = double(largest) / 32768.0;
        levels.clipped = clipped;
    }
    return levels;
}
