/*
 * Builds and checks the JSON capture record that sits beside each WAV in the voice archive.
 * captureRecord gathers the capture details, the format and the basic level statistics of channel
 * 1 into one object. That object links the record to its file through the stem-based WAV name and
 * the SHA-256 of its PCM. checkRecordWav later reads that WAV back and accepts it only if name,
 * checksum and format still match the record. recordStartedUtc and isoUtc read and write the times
 * in one ISO format.
 */
#include "voice/VoiceRecord.h"

#include "audio/WavCodec.h"
#include "common/BoundedRead.h"
#include "voice/SignalLevels.h"
#include "voice/VowelAnalysisJson.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char kProcessing[] = "raw PCM16; no application gain, filter or denoising; OS/device processing unknown";
// The limit allows a 44-byte header on top of the largest PCM payload, so a file at the size bound
// can still be read in full.
constexpr qint64 kMaxRecordWavBytes = kMaxPcmBytes + 44;

}  // namespace

// Formats the UTC start with milliseconds and a trailing 'Z' ahead of the UUID, so stems sort by
// start time as plain text and the UUID keeps two captures in the same millisecond apart.
QString captureStem(const QDateTime &startedUtc, const QUuid &id)
{
    return startedUtc.toUTC().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz'Z'_")) + id.toString(QUuid::WithoutBraces);
}

QString isoUtc(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

std::vector<double> firstChannel(const PcmClip &clip)
{
    std::vector<float> channel;
    QString error;
    // Channel index 0 here is what the record stores as analysis_channel 1; on an extraction error
    // the clip gives an empty vector instead of failing the record.
    if (!extractChannel(clip.pcm.constData(), clip.pcm.size(), clip.channels, 0, clip.frameCount(), &channel, &error))
        return {};
    return std::vector<double>(channel.begin(), channel.end());
}

QJsonObject captureRecord(const QString &stem, const CaptureDetails &details, const PcmClip &clip,
                          const QString &wavSha256)
{
    // Rate and channels are stored as JSON doubles, which is the form checkRecordWav compares them
    // against; bits_per_sample is fixed at 16 because the clip holds PCM16.
    return {{"schema", kVoiceGrabSchema},
            {"id", stem},
            {"started_utc", isoUtc(details.startedUtc)},
            {"finished_utc", isoUtc(details.finishedUtc)},
            {"subject", details.subject.trimmed()},
            {"stimulus", details.stimulus},
            {"notes", details.notes},
            {"device", details.device},
            {"sample_rate_hz", double(clip.sampleRate)},
            {"channels", double(clip.channels)},
            {"analysis_channel", 1},
            {"bits_per_sample", 16},
            {"processing", QString::fromLatin1(kProcessing)},
            {"wav", stem + QStringLiteral(".wav")},
            {"wav_sha256", wavSha256},
            {"basic", basicStatisticsJson(measureLevels(firstChannel(clip), int(clip.sampleRate)))}};
}

bool checkRecordWav(const QString &jsonPath, const QJsonObject &record, WavChannel *wav, QString *message)
{
    const QFileInfo json(jsonPath);
    const QString name = json.completeBaseName() + QStringLiteral(".wav");
    // The WAV name must be exactly the JSON file's base name plus ".wav", which ties each record
    // to the file beside it.
    if (record.value("wav").toString() != name) {
        *message = QStringLiteral("Invalid WAV reference");
        return false;
    }
    *message = QStringLiteral("WAV integrity or format mismatch");
    const BoundedRead read = readFileBounded(json.dir().filePath(name), kMaxRecordWavBytes);
    WavChannel parsed;
    QString error;
    if (!read.ok() || !parseWavChannel(read.bytes, &parsed, &error))
        return false;
    // The -1 defaults make a missing or non-numeric rate or channel count never equal a parsed
    // value; the frame limit is ten seconds of audio, e.g. 480000 frames at 48000 Hz.
    if (sha256Hex(parsed.bytes) != record.value("wav_sha256").toString()
        || parsed.rate != record.value("sample_rate_hz").toDouble(-1)
        || parsed.channels != record.value("channels").toDouble(-1) || parsed.rate < 8000 || parsed.rate > 96000
        || parsed.frames > 10 * qint64(parsed.rate))
        return false;
    message->clear();
    *wav = std::move(parsed);
    return true;
}

QDateTime recordStartedUtc(const QJsonObject &record)
{
    QDateTime time = QDateTime::fromString(record.value("started_utc").toString(), Qt::ISODateWithMs);
    // A missing or malformed start gives a default, invalid QDateTime, which the trend code uses
    // to skip the record.
    return time.isValid() ? time.toUTC() : QDateTime();
}
