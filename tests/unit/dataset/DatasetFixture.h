#pragma once

// Datasets written by the tests: PCM16 WAVs with their sidecars in guided/, and a digest of a whole
// directory tree (names, bytes and link targets) to prove that a refused action changed nothing.

#include "audio/WavCodec.h"
#include "common/Json.h"
#include "project/Vocabulary.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>

#include <cmath>
#include <ostream>

// Failure messages show QString values as text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace fixture {

inline const ClassRecord kStop{"c-stop", "STOP", snx::ClassType::Command};
inline const ClassRecord kGo{"c-go", "AVANTI", snx::ClassType::Command};
inline const ClassRecord kSilence{"c-silence", "SILENCE", snx::ClassType::Background};
inline const QVector<ClassRecord> kVocabulary{kStop, kGo, kSilence};

// A sine of the given peak amplitude (0 gives silence); `seed` shifts its frequency so clips differ.
inline QByteArray tone(int frames, int channels = 1, int amplitude = 8000, int seed = 0)
{
    QByteArray pcm(frames * channels * 2, '\0');
    for (int i = 0; i < frames; ++i) {
        const qint16 value = qint16(std::lround(amplitude * std::sin(0.05 * (seed + 1) * i)));
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<qint16>(value, pcm.data() + 2 * (i * channels + c));
    }
    return pcm;
}

inline QByteArray wavFile(const QByteArray &pcm, int rate = 16000, int channels = 1)
{
    return buildPcm16WavHeader(quint64(rate), quint64(channels), quint64(pcm.size())) + pcm;
}

// The sidecar a writer of the dataset produces for the PCM (hash from Qt's own SHA-256).
inline QJsonObject sidecarFor(const QString &stem, const ClassRecord &entry, const QString &session,
                              const QByteArray &pcm, int rate = 16000, int channels = 1)
{
    const int frames = pcm.size() / (2 * channels);
    return {{"schema", 1},
            {"sample_id", stem},
            {"class_id", entry.id},
            {"class_name", entry.name},
            {"class_type", classTypeString(entry.type)},
            {"session_id", session},
            {"speaker", ""},
            {"conditions", ""},
            {"device", "Test microphone"},
            {"source", "guided_recording"},
            {"split", "unassigned"},
            {"requested_ms", 2000},
            {"utc", "2026-01-02T03:04:05.678Z"},
            {"wav", stem + ".wav"},
            {"sample_rate", rate},
            {"channels", channels},
            {"bits_per_sample", 16},
            {"frames", frames},
            {"pcm_bytes", pcm.size()},
            {"duration_s", double(frames) / rate},
            {"pcm_sha256", QString::fromLatin1(QCryptographicHash::hash(pcm, QCryptographicHash::Sha256).toHex())},
            {"rms_linear", 0.1},
            {"peak_linear", 0.25},
            {"clipped_samples", 0}};
}

// The bytes with a little-endian field of `width` bytes at `offset` set to value.
inline QByteArray withField(QByteArray bytes, int offset, quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A dataset directory with an empty guided/ in a fresh temporary folder.
class Dataset {
public:
    Dataset() { QDir().mkpath(guided()); }

    QString root() const { return m_dir.path(); }
    QString dir() const { return m_dir.path() + "/dataset"; }
    QString guided() const { return dir() + "/guided"; }
    QString wavPath(const QString &stem) const { return guided() + "/" + stem + ".wav"; }
    QString jsonPath(const QString &stem) const { return guided() + "/" + stem + ".json"; }

    // Writes a pair; returns its stem (a new UUID unless given).
    QString add(const ClassRecord &entry, const QString &session, const QByteArray &pcm, int rate = 16000,
                int channels = 1, QString stem = QString())
    {
        if (stem.isEmpty())
            stem = QUuid::createUuid().toString(QUuid::WithoutBraces);
        writeBytes(wavPath(stem), wavFile(pcm, rate, channels));
        writeSidecar(stem, sidecarFor(stem, entry, session, pcm, rate, channels));
        return stem;
    }

    QJsonObject sidecar(const QString &stem) const
    {
        QJsonObject object;
        parseJsonObject(readBytes(jsonPath(stem)), &object);
        return object;
    }

    void writeSidecar(const QString &stem, const QJsonObject &object) const
    {
        writeBytes(jsonPath(stem), indentedJson(object));
    }

    void editSidecar(const QString &stem, const QString &key, const QJsonValue &value) const
    {
        QJsonObject object = sidecar(stem);
        object[key] = value;
        writeSidecar(stem, object);
    }

private:
    QTemporaryDir m_dir;
};

// SHA-256 over every entry below root in name order: relative path, kind, link target or file bytes.
inline QByteArray treeDigest(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : paths) {
        const QFileInfo info(path);
        hash.addData(QDir(root).relativeFilePath(path).toUtf8() + '\n');
        if (info.isSymLink())
            hash.addData("link:" + info.symLinkTarget().toUtf8() + '\n');
        else if (info.isDir())
            hash.addData("dir\n");
        else
            hash.addData(readBytes(path));
    }
    return hash.result().toHex();
}

} // namespace fixture
