/*
 * Reads, checks and writes uncompressed RIFF/WAVE data with signed 16-bit samples.
 * parsePcm16WavChunks walks the chunks through a caller-supplied byte reader and reads only
 * headers and the format, so it works without holding the whole file. parsePcm16Wav feeds that
 * walk from a memory buffer and adds the 64 MiB PCM cap the walk leaves out. readPcm16WavFile
 * loads a size-bounded file and parses it, readPcmClipFile copies the data chunk into a clip, and
 * writing builds the 44-byte header and hands it with the PCM to an atomic file write.
 */
#include "audio/WavCodec.h"

#include "common/AtomicFile.h"
#include "common/BoundedRead.h"

#include <algorithm>
#include <cstring>

namespace {

quint16 le16(const unsigned char *p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const unsigned char *p)
{
    // Each byte is widened to quint32 before shifting, so the top byte shifted by 24 never lands
    // in a signed int's sign bit.
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void putLe16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putLe32(QByteArray &out, quint32 value)
{
    // Low half first gives little-endian order: 0x12345678 becomes the bytes 78 56 34 12.
    putLe16(out, value & 0xffff);
    putLe16(out, value >> 16);
}

std::optional<WavInfo> fail(QString *error, const char *message)
{
    if (error)
        *error = QString::fromLatin1(message);
    return std::nullopt;
}

// Checks one "fmt " chunk; returns the failure message or nullptr.
const char *checkFormatChunk(const unsigned char *chunk, quint32 size, WavInfo *info)
{
    // Only the first 16 bytes (tag through bits per sample) are inspected; any extension bytes in
    // a longer chunk are skipped by the caller's walk.
    if (size < 16)
        return "Invalid or duplicate fmt chunk";
    const quint16 tag = le16(chunk);
    const quint16 bits = le16(chunk + 14);
    if (tag != 1 || bits != 16)
        return "Only uncompressed integer PCM16 WAV is supported";
    const quint32 channels = le16(chunk + 2);
    const quint32 rate = le32(chunk + 4);
    const quint32 byteRate = le32(chunk + 8);
    const quint32 blockAlign = le16(chunk + 12);
    // For 2 channels at 48000 Hz the block align must be 4 and the byte rate 192000; the product
    // is taken in 64 bits so it cannot wrap.
    if (channels < 1 || channels > 32 || rate < 1000 || rate > 384000 || blockAlign != channels * 2
        || quint64(byteRate) != quint64(channels) * rate * 2)
        return "Invalid PCM format";
    info->channels = channels;
    info->sampleRate = rate;
    return nullptr;
}

} // namespace

bool isValidPcm16Layout(quint64 sampleRate, quint64 channels, quint64 pcmBytes)
{
    return isValidPcm16StreamLayout(sampleRate, channels, pcmBytes) && pcmBytes <= quint64(kMaxPcmBytes);
}

bool isValidPcm16StreamLayout(quint64 sampleRate, quint64 channels, quint64 pcmBytes)
{
    // The channel bounds are tested before the modulo, so it never divides by zero; stereo with 6
    // bytes fails because 6 % 4 is 2.
    return sampleRate >= 1000 && sampleRate <= 384000 && channels >= 1 && channels <= 32 && pcmBytes >= 1
        && pcmBytes % (channels * 2) == 0;
}

std::optional<WavInfo> parsePcm16WavChunks(quint64 size, const WavByteReader &readAt, QString *error)
{
    unsigned char head[16];
    if (size < 12 || !readAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0
        || std::memcmp(head + 8, "WAVE", 4) != 0)
        return fail(error, "Not a RIFF/WAVE file");
    // The RIFF size field excludes the 8 bytes of the "RIFF" id and the field itself; bytes after
    // riffEnd are ignored.
    const quint64 riffEnd = quint64(le32(head + 4)) + 8;
    if (size < riffEnd || riffEnd < 12)
        return fail(error, "Invalid or truncated RIFF size");

    WavInfo info;
    bool haveFormat = false;
    bool haveData = false;
    quint64 pos = 12;
    while (pos < riffEnd) {
        // Each chunk header is a 4-byte id followed by a 4-byte little-endian body size.
        if (riffEnd - pos < 8 || !readAt(pos, head, 8))
            return fail(error, "Truncated chunk header");
        const quint32 chunkSize = le32(head + 4);
        const quint64 body = pos + 8;
        // An odd-sized body is followed by one pad byte, which must also fit inside riffEnd; the
        // sums are 64-bit, so a huge size field cannot wrap.
        if (body + chunkSize > riffEnd || (chunkSize % 2 == 1 && body + chunkSize + 1 > riffEnd))
            return fail(error, "Truncated chunk or padding");
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (haveFormat || chunkSize < 16)
                return fail(error, "Invalid or duplicate fmt chunk");
            // head holds exactly 16 bytes, so only that much of the format body is read.
            if (!readAt(body, head, 16))
                return fail(error, "Truncated chunk or padding");
            if (const char *message = checkFormatChunk(head, chunkSize, &info))
                return fail(error, message);
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (haveData)
                return fail(error, "Duplicate data chunk");
            info.dataOffset = body;
            info.dataSize = chunkSize;
            haveData = true;
        }
        // A chunk at 12 with size 17 has its body at 20 and the next header at 20 + 17 + 1 = 38.
        pos = body + chunkSize + (chunkSize % 2);
    }
    // The data size is checked for whole frames here but not capped, which lets stream readers
    // accept any length.
    if (!haveFormat || !haveData || !isValidPcm16StreamLayout(info.sampleRate, info.channels, info.dataSize))
        return fail(error, "Missing, empty, oversized or unaligned PCM data");
    return info;
}

std::optional<WavInfo> parsePcm16Wav(const char *data, qint64 size, QString *error)
{
    if (!data || size < 0)
        return fail(error, "Not a RIFF/WAVE file");
    const auto readAt = [data, size](quint64 pos, unsigned char *out, quint32 count) {
        if (pos + count > quint64(size))
            return false;
        std::memcpy(out, data + pos, count);
        return true;
    };
    std::optional<WavInfo> info = parsePcm16WavChunks(quint64(size), readAt, error);
    // The cap applies only to buffers held whole in memory.
    if (info && info->dataSize > quint64(kMaxPcmBytes))
        return fail(error, "Missing, empty, oversized or unaligned PCM data");
    return info;
}

bool readPcm16WavFile(const QString &path, QByteArray *bytes, WavInfo *info, QString *error)
{
    BoundedRead read = readFileBounded(path, kMaxWavFileBytes);
    switch (read.status) {
    case BoundedReadStatus::OpenFailed:
        *error = read.error;
        return false;
    case BoundedReadStatus::TooLarge:
        *error = QStringLiteral("WAV exceeds memory limit");
        return false;
    case BoundedReadStatus::ReadFailed:
        *error = QStringLiteral("WAV read/size error");
        return false;
    case BoundedReadStatus::Ok:
        break;
    }
    // On a parse failure the outputs stay untouched and the error text comes from the parser.
    const std::optional<WavInfo> parsed = parsePcm16Wav(read.bytes.constData(), read.bytes.size(), error);
    if (!parsed)
        return false;
    *bytes = std::move(read.bytes);
    *info = *parsed;
    return true;
}

bool readPcmClipFile(const QString &path, PcmClip *clip, QString *error)
{
    QByteArray bytes;
    WavInfo info;
    if (!readPcm16WavFile(path, &bytes, &info, error))
        return false;
    clip->sampleRate = info.sampleRate;
    clip->channels = info.channels;
    // The offset and size fit in int because both lie inside a file of at most kMaxWavFileBytes.
    clip->pcm = bytes.mid(int(info.dataOffset), int(info.dataSize));
    return true;
}

QByteArray buildPcm16WavHeader(quint64 sampleRate, quint64 channels, quint64 pcmBytes)
{
    if (!isValidPcm16Layout(sampleRate, channels, pcmBytes))
        return QByteArray();
    QByteArray header;
    header.reserve(44);
    header.append("RIFF", 4);
    // 36 covers the bytes after the RIFF size: 4 for "WAVE", 24 for the fmt chunk, 8 for the data
    // header.
    putLe32(header, quint32(pcmBytes + 36));
    header.append("WAVE", 4);
    header.append("fmt ", 4);
    putLe32(header, 16);
    putLe16(header, 1);
    putLe16(header, quint32(channels));
    putLe32(header, quint32(sampleRate));
    putLe32(header, quint32(sampleRate * channels * 2));
    putLe16(header, quint32(channels * 2));
    putLe16(header, 16);
    header.append("data", 4);
    putLe32(header, quint32(pcmBytes));
    return header;
}

bool writePcm16WavFile(const QString &path, const PcmClip &clip, QString *error)
{
    const QByteArray header = buildPcm16WavHeader(clip.sampleRate, clip.channels, quint64(clip.pcm.size()));
    if (header.isEmpty()) {
        *error = QStringLiteral("Invalid PCM clip.");
        return false;
    }
    // The header and PCM are passed separately, so the PCM is not joined into one buffer here.
    return writeFileAtomically(path, header, clip.pcm, error);
}

bool extractChannel(const char *pcm, qint64 bytes, quint32 channels, quint32 channel, qint64 maxFrames,
                    std::vector<float> *out, QString *error)
{
    if (!pcm || channels < 1 || channels > 32 || channel >= channels || bytes <= 0
        || bytes % (qint64(channels) * 2) != 0 || maxFrames <= 0) {
        if (error)
            *error = QStringLiteral("Invalid PCM16 data/channel");
        return false;
    }
    // 4800 stereo bytes hold 1200 frames; maxFrames may shorten that.
    const qint64 frames = std::min(bytes / (qint64(channels) * 2), maxFrames);
    // The walk starts at the chosen channel's sample and steps one frame: channel 1 of 3 starts at
    // byte 2 with a stride of 6.
    const char *p = pcm + qint64(channel) * 2;
    const qint64 stride = qint64(channels) * 2;
    out->resize(size_t(frames));
    for (qint64 i = 0; i < frames; ++i, p += stride)
        (*out)[size_t(i)] = float(pcm16Sample(p)) * (1.0f / 32768.0f);
    return true;
}

std::vector<std::int16_t> decodePcm16(const char *pcm, qint64 bytes)
{
    // Negative byte counts give an empty vector; 5 bytes yield 2 samples.
    std::vector<std::int16_t> samples(size_t(std::max<qint64>(bytes, 0) / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = pcm16Sample(pcm + 2 * i);
    return samples;
}
