// A capture record beside a WAV, both from the input: [u16 LE record length][record JSON][WAV bytes].
// A record whose wav_sha256 is "=" gets the WAV's real checksum, so that the WAV check, the analysis of
// the record and the rewrite of its JSON are reached too. Listing, the WAV check, the report and the trend
// must answer with values or messages; a record that passes the check is analysable by its format.
#include "voice/VoiceArchive.h"
#include "voice/VoiceMetrics.h"
#include "voice/VoiceReport.h"
#include "voice/VoiceTrend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const char kStem[] = "20260101_000000_000Z_fuzz";

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

void exercise(const VoiceArchive &archive, ArchiveEntry entry, const QByteArray &wavBytes)
{
    if (entry.record.value("wav_sha256").toString() == QLatin1String("="))
        entry.record.insert("wav_sha256", sha256Hex(wavBytes));
    WavChannel wav;
    QString message;
    const bool ok = checkRecordWav(entry.jsonPath, entry.record, &wav, &message);
    if (ok && (wav.rate < 8000 || wav.rate > 96000 || wav.frames > 10 * qint64(wav.rate)))
        std::abort();
    if (!ok && message.isEmpty())
        std::abort();
    voiceReportText(entry.record, message);
    for (const VoiceMetric &metric : voiceMetrics())
        trendSeries({entry.record, entry.record}, entry.record, metric.key);
    if (ok && wav.frames <= 2 * qint64(wav.rate)) {
        const AnalyzeRequest request{0, wav.frames, wav.rate, wav.frames, nullptr, QDateTime::currentDateTimeUtc()};
        if (!archive.analyze(entry, request, &message) && message.isEmpty())
            std::abort();
        for (const ArchiveEntry &stored : archive.load())
            voiceReportText(stored.record, QString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    if (size < 2 || !dir.isValid())
        return 0;
    const size_t length = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const QByteArray json(reinterpret_cast<const char *>(data) + 2, int(length));
    const QByteArray wav(reinterpret_cast<const char *>(data) + 2 + length, int(size - 2 - length));
    const QDir folder(dir.path());
    writeFile(folder.filePath(QString(kStem) + ".json"), json);
    writeFile(folder.filePath(QString(kStem) + ".wav"), wav);
    const VoiceArchive archive(dir.path());
    for (const ArchiveEntry &entry : archive.load())
        exercise(archive, entry, wav);
    return 0;
}
