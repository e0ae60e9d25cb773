/*
 * Exercises the WAV codec. parsePcm16Wav checks an in-memory RIFF/WAVE image and locates its data
 * chunk, buildPcm16WavHeader makes a 44-byte header, the file writer and readers do a round trip,
 * and extractChannel pulls one channel out as floats. The helpers assemble byte-exact images from
 * little-endian fields, so each case can break a single field. parseError reduces a parse to "ok"
 * or its message, which lets a table of cases pin the exact wording of every refusal.
 */
#include "audio/WavCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Only the low 16 bits of v are written, low byte first; putLe32 relies on this when it passes v &
// 0xffff and v >> 16.
void putLe16(QByteArray &out, quint32 v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void putLe32(QByteArray &out, quint32 v)
{
    putLe16(out, v & 0xffff);
    putLe16(out, v >> 16);
}

// Builds a chunk as a four-byte id, the body length, the body, then a zero pad byte when the
// length is odd. The recorded length leaves the pad out, and pad = false omits it so a test can
// build a truncated file.
QByteArray chunk(const char *id, const QByteArray &body, bool pad = true)
{
    QByteArray out(id, 4);
    putLe32(out, quint32(body.size()));
    out += body;
    if (pad && body.size() % 2)
        out.append('\0');
    return out;
}

// Byte rate and block align are derived from the other fields: mono 16000 Hz 16-bit gives 32000
// and 2. extra appends zero bytes to make the chunk longer than 16 bytes.
QByteArray fmtBody(quint32 tag, quint32 channels, quint32 rate, quint32 bits = 16, int extra = 0)
{
    QByteArray b;
    putLe16(b, tag);
    putLe16(b, channels);
    putLe32(b, rate);
    putLe32(b, rate * channels * bits / 8);
    putLe16(b, channels * bits / 8);
    putLe16(b, bits);
    b += QByteArray(extra, '\0');
    return b;
}

// The RIFF size counts "WAVE" plus all chunks, which is the whole image minus its first 8 bytes.
QByteArray riff(const QByteArray &chunks)
{
    QByteArray out("RIFF");
    putLe32(out, quint32(chunks.size() + 4));
    out += "WAVE";
    out += chunks;
    return out;
}

QByteArray monoWav(quint32 rate, int dataBytes)
{
    return riff(chunk("fmt ", fmtBody(1, 1, rate)) + chunk("data", QByteArray(dataBytes, '\x01')));
}

std::string parseError(const QByteArray &bytes)
{
    QString error;
    const auto info = parsePcm16Wav(bytes.constData(), bytes.size(), &error);
    return info ? std::string("ok") : error.toStdString();
}

struct ParseCase {
    const char *name;
    QByteArray bytes;
    const char *expected; // "ok" or the exact message
};

// Overwrites the size field at offset 4, so the declared RIFF end moves while every other byte
// stays the same.
QByteArray withRiffSize(QByteArray bytes, quint32 size)
{
    QByteArray le;
    putLe32(le, size);
    bytes.replace(4, 4, le);
    return bytes;
}

std::vector<ParseCase> parseCases()
{
    // good is 12 header bytes, a 24-byte fmt chunk and 8 + 64 data bytes, 108 in all, with a RIFF
    // size of 100.
    const QByteArray good = monoWav(16000, 64);
    const QByteArray oddList = riff(chunk("fmt ", fmtBody(1, 1, 16000)) + chunk("LIST", QByteArray(3, 'x'))
                                    + chunk("data", QByteArray(4, '\0')));
    QByteArray fmt18 = fmtBody(1, 2, 44100, 16, 2);
    QByteArray badBlock = fmtBody(1, 1, 16000);
    // Offset 12 in the fmt body is the low byte of block align; 4 breaks channels × 2 for mono
    // 16-bit.
    badBlock[12] = 4;
    QByteArray badRate = fmtBody(1, 1, 16000);
    // Offset 9 is the second byte of the byte rate; 32000 is 0x7D00, so clearing it leaves a byte
    // rate of 0.
    badRate[9] = 0;
    // The 3-byte LIST chunk comes last and has no pad byte, so the file ends one byte short of
    // where its padding belongs.
    const QByteArray listLast = riff(chunk("fmt ", fmtBody(1, 1, 16000)) + chunk("data", QByteArray(4, '\0'))
                                     + chunk("LIST", QByteArray(3, 'x'), false));
    // Notes on the table: bytes past the declared RIFF end are ignored, and chunks may come in any
    // order. A RIFF size of 2 puts the end at 10, below the 12-byte header. A size of 4 leaves
    // only "WAVE", so no chunk is read and the data counts as missing. Growing the file and its
    // size by 4 leaves half a chunk header. The limits on rate are 1000 to 384000, and channels
    // run from 1 to 32. An empty data chunk followed by a second one is reported as a duplicate,
    // not as empty.
    return {
        {"valid mono", good, "ok"},
        {"trailing garbage after RIFF end", good + QByteArray(10, 'z'), "ok"},
        {"data before fmt", riff(chunk("data", QByteArray(8, '\0')) + chunk("fmt ", fmtBody(1, 1, 8000))), "ok"},
        {"odd LIST chunk then data", oddList, "ok"},
        {"fmt chunk of 18 bytes", riff(chunk("fmt ", fmt18) + chunk("data", QByteArray(8, '\0'))), "ok"},
        {"rate 1000", monoWav(1000, 2), "ok"},
        {"rate 384000", monoWav(384000, 2), "ok"},
        {"empty buffer", QByteArray(), "Not a RIFF/WAVE file"},
        {"11 bytes", good.left(11), "Not a RIFF/WAVE file"},
        {"RIFX", QByteArray("RIFX") + good.mid(4), "Not a RIFF/WAVE file"},
        {"not WAVE", good.left(8) + "AVI " + good.mid(12), "Not a RIFF/WAVE file"},
        {"RIFF size beyond file", good.left(good.size() - 1), "Invalid or truncated RIFF size"},
        {"RIFF end below 12", withRiffSize(good, 2), "Invalid or truncated RIFF size"},
        {"RIFF end 12, no chunks", withRiffSize(good, 4), "Missing, empty, oversized or unaligned PCM data"},
        {"short chunk header", withRiffSize(good + QByteArray(4, 'q'), quint32(good.size() - 8 + 4)),
         "Truncated chunk header"},
        {"odd chunk missing pad byte", listLast.left(listLast.size()), "Truncated chunk or padding"},
        {"chunk passes RIFF end", riff(chunk("fmt ", fmtBody(1, 1, 16000))).left(30).leftJustified(30, '\0'),
         "Invalid or truncated RIFF size"},
        {"fmt below 16 bytes", riff(chunk("fmt ", fmtBody(1, 1, 16000).left(14)) + chunk("data", QByteArray(2, 0))),
         "Invalid or duplicate fmt chunk"},
        {"duplicate fmt", riff(chunk("fmt ", fmtBody(1, 1, 16000)) + chunk("fmt ", fmtBody(1, 1, 16000))),
         "Invalid or duplicate fmt chunk"},
        {"extensible tag", riff(chunk("fmt ", fmtBody(0xFFFE, 1, 16000)) + chunk("data", QByteArray(2, 0))),
         "Only uncompressed integer PCM16 WAV is supported"},
        {"float tag", riff(chunk("fmt ", fmtBody(3, 1, 16000, 32)) + chunk("data", QByteArray(4, 0))),
         "Only uncompressed integer PCM16 WAV is supported"},
        {"24-bit PCM", riff(chunk("fmt ", fmtBody(1, 1, 16000, 24)) + chunk("data", QByteArray(6, 0))),
         "Only uncompressed integer PCM16 WAV is supported"},
        {"rate 999", monoWav(999, 2), "Invalid PCM format"},
        {"rate 384001", monoWav(384001, 2), "Invalid PCM format"},
        {"33 channels", riff(chunk("fmt ", fmtBody(1, 33, 16000)) + chunk("data", QByteArray(66, 0))),
         "Invalid PCM format"},
        {"0 channels", riff(chunk("fmt ", fmtBody(1, 0, 16000)) + chunk("data", QByteArray(2, 0))),
         "Invalid PCM format"},
        {"wrong block alignment", riff(chunk("fmt ", badBlock) + chunk("data", QByteArray(2, 0))),
         "Invalid PCM format"},
        {"wrong byte rate", riff(chunk("fmt ", badRate) + chunk("data", QByteArray(2, 0))), "Invalid PCM format"},
        {"data of 0 bytes", monoWav(16000, 0), "Missing, empty, oversized or unaligned PCM data"},
        {"data of 3 bytes mono", monoWav(16000, 3), "Missing, empty, oversized or unaligned PCM data"},
        {"stereo data not multiple of 4",
         riff(chunk("fmt ", fmtBody(1, 2, 16000)) + chunk("data", QByteArray(6, 0))),
         "Missing, empty, oversized or unaligned PCM data"},
        {"no data chunk", riff(chunk("fmt ", fmtBody(1, 1, 16000))), "Missing, empty, oversized or unaligned PCM data"},
        {"no fmt chunk", riff(chunk("data", QByteArray(2, 0))), "Missing, empty, oversized or unaligned PCM data"},
        {"two data chunks, first empty",
         riff(chunk("fmt ", fmtBody(1, 1, 16000)) + chunk("data", QByteArray()) + chunk("data", QByteArray(2, 0))),
         "Duplicate data chunk"},
    };
}

TEST(WavCodecTest, ParserAcceptsAndRejectsExactly)
{
    // The case name is streamed into each failure, so a broken row can be told apart within the
    // single test.
    for (const ParseCase &c : parseCases())
        EXPECT_EQ(parseError(c.bytes), c.expected) << c.name;
}

TEST(WavCodecTest, ParserReportsFormatAndDataPosition)
{
    const QByteArray oddList = riff(chunk("fmt ", fmtBody(1, 2, 22050)) + chunk("LIST", QByteArray(3, 'x'))
                                    + chunk("data", QByteArray(8, '\0')));
    QString error;
    const auto info = parsePcm16Wav(oddList.constData(), oddList.size(), &error);
    ASSERT_TRUE(info.has_value()) << error.toStdString();
    EXPECT_EQ(info->sampleRate, 22050u);
    EXPECT_EQ(info->channels, 2u);
    // The data starts after the 12-byte RIFF header, the 24-byte fmt chunk, the LIST chunk (8 + 3
    // bytes plus its pad) and the 8-byte data header: 56. This shows that the parser steps over
    // the pad byte.
    EXPECT_EQ(info->dataOffset, quint64(12 + 24 + 12 + 8));
    EXPECT_EQ(info->dataSize, 8u);
}

TEST(WavCodecTest, DataChunkOverSixtyFourMebibytesIsRefusedEvenWhenPresent)
{
    // Adding 2 keeps the length a whole mono frame, so only the size limit can reject the chunk.
    const QByteArray big = monoWav(16000, int(kMaxPcmBytes) + 2);
    EXPECT_EQ(parseError(big), "Missing, empty, oversized or unaligned PCM data");
}

TEST(WavCodecTest, HeaderFor2sMono16kHz)
{
    // Two seconds of mono 16 kHz 16-bit audio is 64000 bytes. The RIFF size is 64000 + 36, the
    // byte rate is 32000 and the block align is 2.
    const QByteArray h = buildPcm16WavHeader(16000, 1, 64000);
    ASSERT_EQ(h.size(), 44);
    // Reads a little-endian 32-bit field; the 16-bit pairs at offsets 20 and 32 are checked as the
    // low and high halves of one word.
    const auto u32 = [&](int at) {
        return quint32(quint8(h[at])) | quint32(quint8(h[at + 1])) << 8 | quint32(quint8(h[at + 2])) << 16
            | quint32(quint8(h[at + 3])) << 24;
    };
    EXPECT_EQ(h.left(4), QByteArray("RIFF"));
    EXPECT_EQ(u32(4), 64036u);
    EXPECT_EQ(h.mid(8, 8), QByteArray("WAVEfmt "));
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(20) & 0xffff, 1u);
    EXPECT_EQ(u32(20) >> 16, 1u);
    EXPECT_EQ(u32(24), 16000u);
    EXPECT_EQ(u32(28), 32000u);
    EXPECT_EQ(u32(32) & 0xffff, 2u);
    EXPECT_EQ(u32(32) >> 16, 16u);
    EXPECT_EQ(h.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(u32(40), 64000u);
}

TEST(WavCodecTest, HeaderRefusesInvalidLayouts)
{
    // Each row breaks one limit the parser also enforces: rate below 1000 or above 384000, zero or
    // 33 channels, empty data, data that is not whole frames, or data above kMaxPcmBytes.
    struct Case { quint64 rate, channels, bytes; } cases[] = {
        {999, 1, 2}, {384001, 1, 2}, {16000, 0, 2}, {16000, 33, 66}, {16000, 1, 0}, {16000, 1, 3},
        {16000, 2, 6}, {16000, 1, quint64(kMaxPcmBytes) + 2},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(buildPcm16WavHeader(c.rate, c.channels, c.bytes).isEmpty())
            << c.rate << " " << c.channels << " " << c.bytes;
    // The upper limits are inclusive: 384000 Hz, 32 channels and exactly kMaxPcmBytes still give a
    // full header.
    EXPECT_EQ(buildPcm16WavHeader(384000, 32, quint64(kMaxPcmBytes)).size(), 44);
}

TEST(WavCodecTest, WrittenFileReadsBackByteForByte)
{
    QTemporaryDir dir;
    PcmClip clip;
    clip.sampleRate = 48000;
    clip.channels = 2;
    // 400 bytes are 100 stereo 16-bit frames, so the file must be the 44-byte header plus 400
    // bytes, which is 444.
    for (int i = 0; i < 400; ++i)
        clip.pcm.append(char(i * 7));
    const QString path = dir.filePath("clip.wav");
    QString error;
    ASSERT_TRUE(writePcm16WavFile(path, clip, &error)) << error.toStdString();
    PcmClip back;
    ASSERT_TRUE(readPcmClipFile(path, &back, &error)) << error.toStdString();
    EXPECT_EQ(back.sampleRate, 48000u);
    EXPECT_EQ(back.channels, 2u);
    EXPECT_EQ(back.pcm, clip.pcm);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), 444);
}

TEST(WavCodecTest, InvalidClipIsNotWrittenAndLeavesPreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("previous");
    f.close();
    PcmClip clip;
    clip.sampleRate = 16000;
    clip.channels = 1;
    clip.pcm = QByteArray(3, '\0');
    QString error;
    // Three bytes are not a whole mono frame, so the write is refused before the target is
    // touched, and the old contents must survive.
    EXPECT_FALSE(writePcm16WavFile(path, clip, &error));
    EXPECT_EQ(error, QStringLiteral("Invalid PCM clip."));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("previous"));
}

TEST(WavCodecTest, FileReaderMessages)
{
    QTemporaryDir dir;
    QString error;
    QByteArray bytes;
    WavInfo info;
    EXPECT_FALSE(readPcm16WavFile(dir.filePath("missing.wav"), &bytes, &info, &error));
    // The wording for a missing file is not pinned; any message is enough.
    EXPECT_FALSE(error.isEmpty());

    const QString huge = dir.filePath("huge.wav");
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // resize makes a file one byte over the limit without writing it, so the size check has to
    // reject it before any parsing.
    ASSERT_TRUE(f.resize(kMaxWavFileBytes + 1));
    f.close();
    EXPECT_FALSE(readPcm16WavFile(huge, &bytes, &info, &error));
    EXPECT_EQ(error, QStringLiteral("WAV exceeds memory limit"));

    const QString junk = dir.filePath("junk.wav");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write("definitely not a wave file");
    j.close();
    EXPECT_FALSE(readPcm16WavFile(junk, &bytes, &info, &error));
    EXPECT_EQ(error, QStringLiteral("Not a RIFF/WAVE file"));
}

TEST(WavCodecTest, ExtractChannel)
{
    QByteArray stereo;
    // The samples form stereo frames (-32768, 32767), (100, -1) and (0, 16384). Channel 1
    // therefore gives 32767, -1 and 16384 divided by 32768, and the last one is exactly 0.5.
    const qint16 samples[] = {-32768, 32767, 100, -1, 0, 16384};
    for (qint16 s : samples) {
        stereo.append(char(s & 0xff));
        stereo.append(char((s >> 8) & 0xff));
    }
    std::vector<float> out;
    QString error;
    ASSERT_TRUE(extractChannel(stereo.constData(), stereo.size(), 2, 1, 1000, &out, &error));
    EXPECT_EQ(out, (std::vector<float>{32767.0f / 32768.0f, -1.0f / 32768.0f, 0.5f}));
    // maxFrames = 2 cuts channel 0 to its first two frames; -32768 maps to exactly -1.
    ASSERT_TRUE(extractChannel(stereo.constData(), stereo.size(), 2, 0, 2, &out, &error));
    EXPECT_EQ(out, (std::vector<float>{-1.0f, 100.0f / 32768.0f}));

    // The rows are null data, 0 or 33 channels, a channel index equal to the channel count, no
    // bytes, 6 bytes that are not whole stereo frames, and maxFrames 0; every one gets the same
    // message.
    struct Bad { const char *data; qint64 bytes; quint32 channels, channel; qint64 maxFrames; } bad[] = {
        {nullptr, 4, 1, 0, 1}, {stereo.constData(), stereo.size(), 0, 0, 1},
        {stereo.constData(), stereo.size(), 33, 0, 1}, {stereo.constData(), stereo.size(), 2, 2, 1},
        {stereo.constData(), 0, 1, 0, 1}, {stereo.constData(), 6, 2, 0, 1},
        {stereo.constData(), stereo.size(), 2, 0, 0},
    };
    for (const Bad &b : bad) {
        error.clear();
        EXPECT_FALSE(extractChannel(b.data, b.bytes, b.channels, b.channel, b.maxFrames, &out, &error));
        EXPECT_EQ(error, QStringLiteral("Invalid PCM16 data/channel"));
    }
}

} // namespace
