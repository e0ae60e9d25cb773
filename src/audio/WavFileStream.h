#pragma once

#include "audio/WavCodec.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

// A PCM16 WAV file of any length read block by block: the header is checked on open, then the samples of
// the data chunk come in blocks, so memory stays the same whatever the file's length.
class WavFileStream
{
public:
    // Opens and checks the file; on failure sets the same messages as the whole-file reader.
    bool open(const QString &path, QString *error);

    QString path() const { return m_path; }
    const WavInfo &info() const { return m_info; }
    quint64 sampleCount() const { return m_info.dataSize / 2; }   // all channels together
    quint64 samplesRead() const { return m_read / 2; }

    // The next samples, at most maxSamples of them; empty at the end. False (with the error) when the
    // file could not be read.
    bool read(std::size_t maxSamples, std::vector<std::int16_t> *samples, QString *error);

private:
    QString m_path;
    QFile m_file;
    WavInfo m_info;
    quint64 m_read = 0;   // bytes of the data chunk read so far
    QByteArray m_bytes;
};
