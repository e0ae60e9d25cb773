// Little-endian encoding of the integers and floats in model files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace snx::bytes {

inline std::uint32_t readU32(const unsigned char *p)
{
    // Byte 0 is the least significant, whatever the host order: bytes 01 02 03 04 read as
    // 0x04030201.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::uint64_t readU64(const unsigned char *p)
{
    return std::uint64_t(readU32(p)) | std::uint64_t(readU32(p + 4)) << 32;
}

inline float readF32(const unsigned char *p)
{
    const std::uint32_t bits = readU32(p);
    float value;
    // memcpy moves the 32 bits into the float unchanged, with no pointer cast between unrelated
    // types.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double readF64(const unsigned char *p)
{
    const std::uint64_t bits = readU64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void appendU32(std::string &out, std::uint32_t value)
{
    // Writes the lowest byte first, the inverse of readU32.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

}  // namespace snx::bytes
