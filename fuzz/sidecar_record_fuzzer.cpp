// Any byte string as the sidecar of a pair beside a fixed valid WAV, indexed with full verification.
// The record must come out in exactly one consistent state: sound only when the sidecar names the pair
// and its PCM hash matches the WAV, with an issue otherwise, never a crash. The typed sidecar of the
// record writes back the bytes of the object it was read from.
#include "audio/WavCodec.h"
#include "common/Json.h"
#include "dataset/DatasetIndex.h"
#include "dataset/Sidecar.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdlib>

namespace {

// The stem "s" with 400 samples of (i * 977) mod 65536 - 32768 at 16 kHz mono (also written by the
// seed generator, which knows its hash).
QString makeDataset(const QTemporaryDir &dir)
{
    const QString guided = dir.filePath(QStringLiteral("guided"));
    QDir().mkpath(guided);
    QByteArray pcm(800, '\0');
    for (int i = 0; i < 400; ++i)
        qToLittleEndian<qint16>(qint16((i * 977) % 65536 - 32768), pcm.data() + 2 * i);
    QFile wav(guided + QStringLiteral("/s.wav"));
    if (!wav.open(QIODevice::WriteOnly) || wav.write(buildPcm16WavHeader(16000, 1, 800) + pcm) != 844)
        std::abort();
    return dir.path();
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString dataset = makeDataset(dir);
    static const QVector<ClassRecord> vocabulary = {{QStringLiteral("c1"), QStringLiteral("STOP"),
                                                     snx::ClassType::Command},
                                                    {QStringLiteral("c2"), QStringLiteral("SILENCE"),
                                                     snx::ClassType::Background}};
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QFile sidecar(dataset + QStringLiteral("/guided/s.json"));
    if (!sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate) || sidecar.write(bytes) != bytes.size())
        std::abort();
    sidecar.close();

    DatasetIndex index;
    check(index.refresh(dataset, vocabulary, true));
    check(index.fullVerificationDone() && index.records().size() == 1);
    const SampleRecord &record = index.records().front();
    check(record.stem == QLatin1String("s"));
    check(record.integrity == Integrity::Ok || record.integrity == Integrity::Failed);
    check((recordState(record) == RecordState::Invalid) == !record.issue.isEmpty());
    if (qint64(size) > kMaxSidecarBytes) {
        check(!record.valid && record.sidecarBytes.isEmpty());
        return 0;
    }
    check(record.sidecarBytes == bytes);
    QJsonObject object;
    if (parseJsonObject(bytes, &object))
        check(indentedJson(record.sidecar.toJson()) == indentedJson(object));
    check(record.valid == record.sidecar.matchesStem(QStringLiteral("s")));
    if (record.integrity == Integrity::Ok)
        check(record.valid && sidecarText(record.sidecar.pcmSha256).size() == 64);
    if (record.issue.isEmpty())
        check(record.integrity == Integrity::Ok
              && findVocabularyClass(vocabulary, sidecarText(record.sidecar.classId)));
    else
        check(record.qualityFlags.isEmpty() || record.integrity == Integrity::Ok);
    return 0;
}
