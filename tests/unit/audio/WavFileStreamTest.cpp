/*
 * Compares WavFileStream, which opens a WAV file and hands out its samples in blocks, with the
 * whole-file reader from the codec. The stream must return the same samples and refuse the same
 * files with the same messages, but without the whole-file size limit. The helpers write real
 * files into a temporary directory, including one with a chunk after the data, so the stream has
 * to stop at the data end.
 */
#include "audio/WavFileStream.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void putLe32(QByteArray &out, quint32 v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((v >> shift) & 0xff));
}

// A mono 16 kHz WAV with a list chunk after the data, as some recorders write it.
QByteArray wavWithTrailingChunk(const QByteArray &pcm)
{
    // Drops the first 12 bytes of a generated header to keep the fmt and data chunk headers, then
    // adds a 12-byte LIST chunk after the PCM and recomputes the RIFF size to cover it.
    QByteArray chunks = buildPcm16WavHeader(16000, 1, quint64(pcm.size())).mid(12) + pcm;
    chunks += "LIST";
    putLe32(chunks, 4);
    chunks += "INFO";
    QByteArray out("RIFF");
    putLe32(out, quint32(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

// Uses EXPECT because gtest's ASSERT needs a void function; the QFile closes at return, so the
// bytes are on disk before the path is used.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("stream.wav");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray rampPcm(int samples)
{
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        // Each value is cast through qint16 to get its two's-complement bits, then written low
        // byte first.
        const auto value = static_cast<quint16>(static_cast<qint16>(i * 7 - 20000));
        pcm.append(char(value & 0xff));
        pcm.append(char(value >> 8));
    }
    return pcm;
}

TEST(WavFileStream, BlocksHoldTheSamplesOfTheWholeFileReader)
{
    QTemporaryDir dir;
    const QByteArray pcm = rampPcm(5001);
    const QString path = writeFile(dir, wavWithTrailingChunk(pcm));
    // Block sizes run from 1 up past the 5001 samples, and the loop stops on failure or on an
    // empty block. Every size must give the same samples, with none taken from the LIST chunk.
    for (std::size_t blockSize : {std::size_t(1), std::size_t(2048), std::size_t(5001), std::size_t(100000)}) {
        WavFileStream stream;
        QString error;
        ASSERT_TRUE(stream.open(path, &error)) << error.toStdString();
        EXPECT_EQ(stream.sampleCount(), 5001u);
        std::vector<std::int16_t> all, block;
        while (stream.read(blockSize, &block, &error) && !block.empty()) {
            EXPECT_LE(block.size(), blockSize);
            all.insert(all.end(), block.begin(), block.end());
        }
        EXPECT_EQ(all, decodePcm16(pcm.constData(), pcm.size())) << blockSize;
        EXPECT_EQ(stream.samplesRead(), 5001u);
    }
}

// The whole-file reader stops at 64 MiB of PCM; the block reader takes any length the RIFF sizes allow.
TEST(WavFileStream, ReadsAFileLargerThanTheWholeFileLimit)
{
    QTemporaryDir dir;
    const quint64 pcmBytes = quint64(kMaxWavFileBytes) + 4096;
    const QString path = dir.filePath("long.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Writes the first 40 header bytes, then the real data size, and lets resize fill the PCM with
    // zeros. The RIFF size at offset 4 is then patched to pcmBytes + 36.
    file.write(buildPcm16WavHeader(16000, 1, 2).left(40));
    QByteArray size;
    putLe32(size, quint32(pcmBytes));
    file.write(size);
    ASSERT_TRUE(file.resize(qint64(44 + pcmBytes)));   // sparse: reads as silence
    file.close();
    QByteArray riffSize;
    putLe32(riffSize, quint32(pcmBytes + 36));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(riffSize);
    file.close();

    QByteArray bytes;
    WavInfo info;
    QString error;
    EXPECT_FALSE(readPcm16WavFile(path, &bytes, &info, &error));
    EXPECT_EQ(error.toStdString(), "WAV exceeds memory limit");

    WavFileStream stream;
    ASSERT_TRUE(stream.open(path, &error)) << error.toStdString();
    EXPECT_EQ(stream.sampleCount(), pcmBytes / 2);
    std::vector<std::int16_t> block;
    quint64 read = 0;
    while (stream.read(1 << 20, &block, &error) && !block.empty())
        read += block.size();
    EXPECT_EQ(read, pcmBytes / 2);
}

TEST(WavFileStream, RefusesWhatTheWholeFileReaderRefuses)
{
    QTemporaryDir dir;
    const QByteArray good = wavWithTrailingChunk(rampPcm(100));
    // "no data" keeps only the RIFF header and fmt chunk and sets the RIFF size to 28, which is 36
    // - 8, so the file is well formed apart from the missing data chunk.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"not riff", QByteArray("RIFX") + good.mid(4), "Not a RIFF/WAVE file"},
        {"short", good.left(8), "Not a RIFF/WAVE file"},
        {"truncated", good.left(good.size() - 10), "Invalid or truncated RIFF size"},
        {"no data", buildPcm16WavHeader(16000, 1, 2).left(36).replace(4, 4, QByteArray("\x1c\0\0\0", 4)),
         "Missing, empty, oversized or unaligned PCM data"},
    };
    for (const auto &c : cases) {
        const QString path = writeFile(dir, c.bytes);
        WavFileStream stream;
        QString error;
        EXPECT_FALSE(stream.open(path, &error)) << c.name;
        EXPECT_EQ(error.toStdString(), c.message) << c.name;
    }
    WavFileStream stream;
    QString error;
    // A directory path gets its own message, separate from those for bad content.
    EXPECT_FALSE(stream.open(dir.path(), &error));
    EXPECT_EQ(error.toStdString(), "Not a regular file");
}

}  // namespace
