/*
 * Drives VoiceArchive inside a temporary folder. Saving a PCM16 clip writes a WAV and a JSON
 * record, load() lists the records, checkRecordWav ties a record to its WAV, and analyze() adds an
 * analysis block to a listed record. The tests pin the exact record fields and messages, the
 * cleanup after failed writes, the rate and duration limits on analysable WAVs, and the refusals
 * of analyze() for a wrong stimulus, a stale request, a short interval or an incompatible Ambient
 * reference. Each test starts with no archive folder, and a save only succeeds after ensureFolder
 * has created it.
 */
#include "voice/VoiceArchive.h"

#include "common/Json.h"
#include "voice/VoiceMetrics.h"

#include "SyntheticVoice.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

const QUuid kId = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));
const QDateTime kStart(QDate(2026, 2, 3), QTime(4, 5, 6, 78), Qt::UTC);
// This is the stem that saveCapture is expected to build from kStart and kId.
const char kStem[] = "20260203_040506_078Z_1b4e28ba-2fa1-11d2-883f-0016d3cca427";

// Interleaved PCM16 with channel 1 from the samples and further channels silent.
PcmClip clipOf(const std::vector<double> &channel1, int rate, int channels)
{
    // Each frame holds channel 1 as little-endian signed 16-bit, followed by zero for every
    // further channel; a value v becomes lround(v × 32767), so 0.5 gives 16384, stored as the
    // bytes 0x00 0x40.
    PcmClip clip{quint32(rate), quint32(channels), QByteArray()};
    for (double v : channel1) {
        const qint16 s = qint16(std::lround(v * 32767.0));
        clip.pcm.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
        for (int c = 1; c < channels; ++c)
            clip.pcm.append(char(0)).append(char(0));
    }
    return clip;
}

// The subject carries surrounding spaces so the record check can show that they are trimmed; the
// finish time is four seconds after the start.
CaptureDetails details(const QString &stimulus = kStimulusVowel)
{
    return {kStart, kStart.addSecs(4), QStringLiteral("  P07 "), stimulus, QStringLiteral("20 cm"),
            QStringLiteral("USB mic")};
}

class VoiceArchiveTest : public ::testing::Test
{
protected:
    // Saves through the archive and returns the listed entry whose record id equals the returned
    // stem, or an empty entry after recording a failure.
    ArchiveEntry save(const PcmClip &clip, const CaptureDetails &d = details(), const QUuid &id = kId)
    {
        QString stem, message;
        EXPECT_TRUE(archive.saveCapture(d, clip, id, &stem, &message)) << message.toStdString();
        for (const ArchiveEntry &entry : archive.load()) {
            if (entry.record.value("id").toString() == stem)
                return entry;
        }
        ADD_FAILURE() << "record not listed";
        return {};
    }

    QTemporaryDir dir;
    // The member is declared after dir, so dir already exists when its path is taken; the folder
    // itself is only created by ensureFolder.
    VoiceArchive archive{dir.filePath("grab")};
};

TEST_F(VoiceArchiveTest, CaptureWritesTheWavAndItsRecord)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    const PcmClip clip = clipOf(synthetic::harmonicVowel(150.0, 16000, 2.0), 16000, 1);
    QString stem;
    ASSERT_TRUE(archive.saveCapture(details(), clip, kId, &stem, &message));
    EXPECT_EQ(stem, kStem);
    EXPECT_EQ(message, QStringLiteral("Saved: ") + kStem);
    QFile wav(QDir(archive.folder()).filePath(stem + ".wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // The PCM follows a 44-byte header and matches the clip byte for byte.
    EXPECT_EQ(bytes.mid(44), clip.pcm);
    const QVector<ArchiveEntry> entries = archive.load();
    ASSERT_EQ(entries.size(), 1);
    const QJsonObject r = entries[0].record;
    EXPECT_EQ(r["schema"].toString(), "snx.voice-grab/1");
    EXPECT_EQ(r["id"].toString(), kStem);
    EXPECT_EQ(r["started_utc"].toString(), "2026-02-03T04:05:06.078Z");
    EXPECT_EQ(r["finished_utc"].toString(), "2026-02-03T04:05:10.078Z");
    // The subject was saved trimmed.
    EXPECT_EQ(r["subject"].toString(), "P07");
    EXPECT_EQ(r["stimulus"].toString(), "A");
    EXPECT_EQ(r["device"].toString(), "USB mic");
    EXPECT_EQ(r["sample_rate_hz"].toInt(), 16000);
    EXPECT_EQ(r["channels"].toInt(), 1);
    EXPECT_EQ(r["analysis_channel"].toInt(), 1);
    EXPECT_EQ(r["bits_per_sample"].toInt(), 16);
    EXPECT_EQ(r["processing"].toString(),
              "raw PCM16; no application gain, filter or denoising; OS/device processing unknown");
    EXPECT_EQ(r["wav"].toString(), QString(kStem) + ".wav");
    // The hash covers the whole file, header included.
    EXPECT_EQ(r["wav_sha256"].toString(), sha256Hex(bytes));
    // 2 s × 16000 samples per second = 32000 frames.
    EXPECT_EQ(r["basic"].toObject()["frames"].toInt(), 32000);
    // A fresh capture carries no analysis block.
    EXPECT_FALSE(r.contains("analysis"));
    QFile json(entries[0].jsonPath);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    // The file on disk holds exactly indentedJson of the record.
    EXPECT_EQ(json.readAll(), indentedJson(r));
}

TEST_F(VoiceArchiveTest, FailedWritesLeaveNothingBehindAndSaySo)
{
    QString stem, message;
    const PcmClip clip = clipOf(std::vector<double>(8000, 0.1), 8000, 1);
    const QString wavPath = QDir(archive.folder()).filePath(QString(kStem) + ".wav");
    const QString jsonPath = QDir(archive.folder()).filePath(QString(kStem) + ".json");
    // No folder: the WAV cannot be written.
    EXPECT_FALSE(archive.saveCapture(details(), clip, kId, &stem, &message));
    // The message repeats the full WAV path and the system's error text.
    EXPECT_EQ(message, "WAV write failed: Cannot create " + wavPath + ": No such file or directory. Nothing was saved.");
    ASSERT_TRUE(archive.ensureFolder(&message));
    // A single byte cannot form a PCM16 sample, so the clip is refused even though the folder now
    // exists.
    EXPECT_FALSE(archive.saveCapture(details(), PcmClip{8000, 1, QByteArray("x")}, kId, &stem, &message));
    EXPECT_EQ(message, "WAV write failed: no PCM16 WAV holds this clip. Nothing was saved.");
    // A folder in the place of the record: refused before the WAV is written.
    ASSERT_TRUE(QDir(archive.folder()).mkdir(QString(kStem) + ".json"));
    EXPECT_FALSE(archive.saveCapture(details(), clip, kId, &stem, &message));
    EXPECT_EQ(message, "JSON write failed; WAV rollback attempted: Destination already exists: " + jsonPath
                           + ". Nothing was saved.");
    // Listing hidden entries as well shows that no WAV or temporary file was left; only the
    // blocking folder remains.
    EXPECT_EQ(QDir(archive.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString(kStem) + ".json"});
    // On failure the stem output is left empty.
    EXPECT_TRUE(stem.isEmpty());
}

TEST_F(VoiceArchiveTest, FolderThatCannotBeCreated)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString message;
    // "file" is a regular file, so no folder can be created beneath it; the message names ./grab
    // rather than the path that was given.
    EXPECT_FALSE(VoiceArchive(dir.filePath("file/grab")).ensureFolder(&message));
    EXPECT_EQ(message, "Cannot create ./grab; check working directory permissions.");
}

TEST_F(VoiceArchiveTest, ListingSkipsOtherFiles)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    save(clipOf(std::vector<double>(8000, 0.1), 8000, 1));
    const auto write = [this](const char *name, const QByteArray &bytes) {
        QFile f(QDir(archive.folder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // Another schema version, invalid JSON, a top-level array and a matching object in a .txt file
    // are each left out of the listing.
    write("other.json", R"({"schema": "snx.voice-grab/2"})");
    write("broken.json", "{");
    write("list.json", "[]");
    write("notes.txt", R"({"schema": "snx.voice-grab/1"})");
    EXPECT_EQ(archive.load().size(), 1);
}

TEST_F(VoiceArchiveTest, WavReferenceCheck)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    const ArchiveEntry entry = save(clipOf(synthetic::harmonicVowel(150.0, 8000, 1.0), 8000, 1));
    WavChannel wav;
    // checkRecordWav fills in the record's WAV channel; 1 s at 8 kHz gives 8000 frames.
    ASSERT_TRUE(checkRecordWav(entry.jsonPath, entry.record, &wav, &message));
    EXPECT_EQ(wav.frames, 8000);
    EXPECT_EQ(wav.rate, 8000);

    struct Case {
        const char *key;
        QJsonValue value;
        const char *message;
    };
    const Case cases[] = {
        {"wav", "other.wav", "Invalid WAV reference"},
        {"wav", QJsonValue(), "Invalid WAV reference"},
        {"wav_sha256", QString(64, '0'), "WAV integrity or format mismatch"},
        {"sample_rate_hz", 16000, "WAV integrity or format mismatch"},
        {"channels", 2, "WAV integrity or format mismatch"},
    };
    // Each case changes one field in a copy of the record and expects the stated refusal.
    for (const Case &c : cases) {
        QJsonObject record = entry.record;
        record.insert(c.key, c.value);
        EXPECT_FALSE(checkRecordWav(entry.jsonPath, record, &wav, &message)) << c.key;
        EXPECT_EQ(message, c.message) << c.key;
    }
    // Edited after capture: one PCM byte changed.
    QFile file(QDir(archive.folder()).filePath(entry.record["wav"].toString()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Offset 100 lies inside the PCM data, past the 44-byte header.
    file.seek(100);
    file.write("\x7f", 1);
    file.close();
    EXPECT_FALSE(checkRecordWav(entry.jsonPath, entry.record, &wav, &message));
    EXPECT_EQ(message, "WAV integrity or format mismatch");
    QFile::remove(file.fileName());
    // A missing WAV gets the same message as an edited one.
    EXPECT_FALSE(checkRecordWav(entry.jsonPath, entry.record, &wav, &message));
    EXPECT_EQ(message, "WAV integrity or format mismatch");
}

TEST_F(VoiceArchiveTest, WavOutsideTheAnalysableRangeIsAMismatch)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    WavChannel wav;
    // A 7 kHz recording saves but is refused for analysis.
    const ArchiveEntry slow = save(clipOf(std::vector<double>(7000, 0.1), 7000, 1));
    EXPECT_FALSE(checkRecordWav(slow.jsonPath, slow.record, &wav, &message));
    // Exactly ten seconds is accepted and one frame more is refused; fresh ids keep the stems
    // apart, because all three saves share the same start time.
    const ArchiveEntry tenSeconds = save(clipOf(std::vector<double>(80000, 0.1), 8000, 1), details(),
                                         QUuid::createUuid());
    EXPECT_TRUE(checkRecordWav(tenSeconds.jsonPath, tenSeconds.record, &wav, &message));
    const ArchiveEntry longer = save(clipOf(std::vector<double>(80001, 0.1), 8000, 1), details(), QUuid::createUuid());
    EXPECT_FALSE(checkRecordWav(longer.jsonPath, longer.record, &wav, &message));
    EXPECT_EQ(message, "WAV integrity or format mismatch");
}

TEST_F(VoiceArchiveTest, StereoCaptureIsAnalysedOnChannelOne)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    const ArchiveEntry entry = save(clipOf(synthetic::harmonicVowel(190.0, 44100, 2.0), 44100, 2));
    EXPECT_EQ(entry.record["channels"].toInt(), 2);
    // A level above 0.05 shows that the basic statistics read channel 1, the one that carries the
    // signal.
    EXPECT_GT(entry.record["basic"].toObject()["rms_fs"].toDouble(), 0.05);
    // The request gives the start and end frames, the rate and frame count expected from the
    // recording, an optional Ambient reference, and the time to store as computed_utc.
    AnalyzeRequest request{22050, 88200, 44100, 88200, nullptr, kStart.addDays(1)};
    ASSERT_TRUE(archive.analyze(entry, request, &message)) << message.toStdString();
    // 22050 / 44100 = 0.500 s and 88200 / 44100 = 2.000 s.
    EXPECT_EQ(message, "Analysis saved; WAV unchanged | 0.500 to 2.000 | No Ambient tone removed");
    const QJsonObject analysis = archive.load()[0].record["analysis"].toObject();
    EXPECT_NEAR(analysis["metrics"].toObject()["f0_mean_hz"].toDouble(), 190.0, 0.05);
    EXPECT_TRUE(analysis["interval"].toObject()["selected"].toBool());
    // The request's time, one day after the start, is what lands in computed_utc.
    EXPECT_EQ(analysis["computed_utc"].toString(), "2026-02-04T04:05:06.078Z");
}

TEST_F(VoiceArchiveTest, AnalyzeRefusals)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    const ArchiveEntry vowel = save(clipOf(synthetic::harmonicVowel(150.0, 16000, 3.0), 16000, 1));
    const ArchiveEntry ambient = save(clipOf(synthetic::sine(50.0, 0.01, 16000, 3.0), 16000, 1),
                                      details(kStimulusAmbient), QUuid::createUuid());
    CaptureDetails otherDevice = details(kStimulusAmbient);
    otherDevice.device = "Laptop mic";
    // Same as the Ambient record except for the device.
    const ArchiveEntry foreign = save(clipOf(synthetic::sine(50.0, 0.01, 16000, 3.0), 16000, 1), otherDevice,
                                      QUuid::createUuid());
    // The whole 3 s recording at 16 kHz: frames 0 to 48000 of 48000.
    const AnalyzeRequest full{0, 48000, 16000, 48000, nullptr, kStart};
    struct Case {
        const char *name;
        // The entries referenced here outlive the array within the test.
        const ArchiveEntry &entry;
        AnalyzeRequest request;
        const char *message;
    };
    // The stale cases change only the expected frame count or rate; the short cases work out to
    // 6240 / 16000 = 0.39 s and 30400 / 16000 = 1.9 s.
    const Case cases[] = {
        {"ambient record", ambient, full, "Select a Vowel A recording."},
        {"other frame count", vowel, {0, 48000, 16000, 47999, nullptr, kStart},
         "Recording changed. Refresh the archive and select the interval again."},
        {"other rate", vowel, {0, 48000, 44100, 48000, nullptr, kStart},
         "Recording changed. Refresh the archive and select the interval again."},
        {"0.39 s", vowel, {0, 6240, 16000, 48000, nullptr, kStart}, "Select at least 0.4 s."},
        {"1.9 s with a reference", vowel, {0, 30400, 16000, 48000, &ambient, kStart},
         "Select at least 2 s with Ambient."},
        {"reference of another device", vowel, {0, 48000, 16000, 48000, &foreign, kStart},
         "Ambient reference unavailable or incompatible. Refresh the archive."},
        {"vowel as reference", vowel, {0, 48000, 16000, 48000, &vowel, kStart},
         "Ambient reference unavailable or incompatible. Refresh the archive."},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(archive.analyze(c.entry, c.request, &message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // None of the refused requests wrote an analysis into any record.
    for (const ArchiveEntry &entry : archive.load())
        EXPECT_FALSE(entry.record.contains("analysis"));
    // 0.4 s is enough without a reference, 2 s with one.
    EXPECT_TRUE(archive.analyze(vowel, {0, 6400, 16000, 48000, nullptr, kStart}, &message)) << message.toStdString();
    // Both requests sit exactly on their limits: 6400 / 16000 and 32000 / 16000.
    EXPECT_TRUE(archive.analyze(vowel, {0, 32000, 16000, 48000, &ambient, kStart}, &message)) << message.toStdString();
    QJsonObject analysis;
    for (const ArchiveEntry &entry : archive.load()) {
        if (entry.jsonPath == vowel.jsonPath)
            analysis = entry.record["analysis"].toObject();
    }
    // The second analysis replaced the first, so the stored method is the Ambient one, and it
    // names the reference WAV and that WAV's hash.
    EXPECT_EQ(analysis["method"].toString(), kMethodCycleTemplateAmbient);
    EXPECT_EQ(analysis["ambient"].toObject()["reference_file"].toString(), ambient.record["wav"].toString());
    EXPECT_EQ(analysis["ambient"].toObject()["reference_wav_sha256"].toString(), ambient.record["wav_sha256"].toString());
}

TEST_F(VoiceArchiveTest, FailedRecordUpdateKeepsTheWav)
{
    QString message;
    ASSERT_TRUE(archive.ensureFolder(&message));
    ArchiveEntry entry = save(clipOf(synthetic::harmonicVowel(150.0, 8000, 1.0), 8000, 1));
    // The record path turned into a folder after listing: the WAV beside it still checks out.
    ASSERT_TRUE(QFile::remove(entry.jsonPath));
    ASSERT_TRUE(QDir().mkdir(entry.jsonPath));
    // analyze reports the failed JSON update.
    EXPECT_FALSE(archive.analyze(entry, {0, 8000, 8000, 8000, nullptr, kStart}, &message));
    EXPECT_EQ(message, "Cannot update JSON; WAV unchanged");
    WavChannel wav;
    // The in-memory record still matches the WAV, so the failed update left the WAV alone.
    EXPECT_TRUE(checkRecordWav(entry.jsonPath, entry.record, &wav, &message));
}

}  // namespace
