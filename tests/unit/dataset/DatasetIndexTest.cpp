/*
 * Exercises DatasetIndex::refresh over fixture datasets and inspects each resulting SampleRecord:
 * issue text, integrity, state, quality flags and duplicate mark. A fast scan (full = false) reads
 * the sidecars and checks names and metadata keys, leaving integrity at "Not checked". A full scan
 * also reads each WAV, compares its format, length and PCM hash with the sidecar and computes
 * quality flags. Further tests cover cancelling progress callbacks, refreshes requested during a
 * refresh, the recordsChanged signal, ordering, symbolic links, odd entries in guided/ and reuse
 * of earlier verification results.
 */
#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"
#include "dataset/Sidecar.h"

#include <QDateTime>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// 32000 frames at the fixture's default 16000 Hz make a 2 s clip, inside the 1.5 s to 2.5 s range
// that raises no length flag.
constexpr int kClipFrames = 32000;

const SampleRecord &recordOf(const DatasetIndex &index, const QString &stem)
{
    // A missing stem fails the test through EXPECT_GE but still returns a default record, so the
    // caller's further checks read defined values instead of indexing at -1.
    const int position = index.indexOfStem(stem);
    EXPECT_GE(position, 0) << stem.toStdString();
    static const SampleRecord none;
    return position < 0 ? none : index.records().at(position);
}

// An index of the dataset as it is now.
struct Scanned : DatasetIndex {
    // Refreshes in the constructor and expects success, so a test gets a finished index in one
    // line.
    Scanned(const Dataset &dataset, bool full) { EXPECT_TRUE(refresh(dataset.dir(), kVocabulary, full)); }
};

// What expectOutcome compares: the issue text, the integrity as rendered by integrityText, and the
// record state derived from both.
struct Outcome {
    QString issue;
    QString integrity;
    RecordState state;
};

void expectOutcome(const DatasetIndex &index, const QString &stem, const Outcome &expected)
{
    const SampleRecord &record = recordOf(index, stem);
    EXPECT_EQ(record.issue, expected.issue) << stem.toStdString();
    EXPECT_EQ(integrityText(record.integrity), expected.integrity) << stem.toStdString();
    EXPECT_EQ(recordState(record), expected.state) << stem.toStdString();
}

TEST(DatasetIndexTest, SoundSampleIsNotCheckedAfterFastScanAndOkAfterVerification)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    // After a fast scan, a pair with correct metadata is valid and Active, but its integrity stays
    // "Not checked" until a full scan reads the WAV.
    const Scanned fast(dataset, false);
    ASSERT_EQ(fast.records().size(), 1);
    const SampleRecord &record = fast.records().front();
    EXPECT_EQ(record.stem, stem);
    EXPECT_EQ(record.jsonPath, dataset.jsonPath(stem));
    EXPECT_EQ(record.wavPath, dataset.wavPath(stem));
    EXPECT_TRUE(record.valid);
    EXPECT_EQ(record.sidecarBytes, readBytes(dataset.jsonPath(stem)));
    EXPECT_EQ(sidecarText(record.sidecar.classId), kStop.id);
    EXPECT_EQ(fast.indexDatasetDir(), dataset.dir());
    EXPECT_FALSE(fast.fullVerificationDone());
    expectOutcome(fast, stem, {"", "Not checked", RecordState::Active});

    const Scanned full(dataset, true);
    EXPECT_TRUE(full.fullVerificationDone());
    expectOutcome(full, stem, {"", "OK", RecordState::Active});
    // A clean 2 s tone raises no quality flag.
    EXPECT_EQ(full.records().front().qualityFlags, "");
}

TEST(DatasetIndexTest, IncompletePairsAndMismatchedNamesAreInvalid)
{
    Dataset dataset;
    // Three broken pairs: the sidecar removed, the WAV removed, and a sample_id that no longer
    // matches the file stem.
    const QString wavOnly = dataset.add(kStop, "s1", tone(kClipFrames));
    QFile::remove(dataset.jsonPath(wavOnly));
    const QString jsonOnly = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    QFile::remove(dataset.wavPath(jsonOnly));
    const QString renamed = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 2));
    dataset.editSidecar(renamed, "sample_id", "another-id");
    // The same issues appear whether or not the WAVs are verified, and a pair without a sidecar
    // carries an empty sidecar object.
    for (bool full : {false, true}) {
        const Scanned index(dataset, full);
        expectOutcome(index, wavOnly, {"Missing/unreadable/oversized JSON", "FAILED", RecordState::Invalid});
        expectOutcome(index, jsonOnly, {"Missing WAV", "FAILED", RecordState::Invalid});
        expectOutcome(index, renamed, {"Invalid metadata", "FAILED", RecordState::Invalid});
        EXPECT_FALSE(recordOf(index, wavOnly).valid);
        EXPECT_TRUE(recordOf(index, wavOnly).sidecar.toJson().isEmpty());
    }
}

// The sidecar of the stem grown by a "pad" string to exactly `size` bytes.
QByteArray paddedSidecar(const QString &stem, int size)
{
    QJsonObject object = sidecarFor(stem, kStop, "s1", tone(kClipFrames));
    object["pad"] = "";
    // The size with an empty pad is measured first. Each added 'x' adds exactly one byte, so a
    // base of, say, 900 bytes gets 64636 characters to reach 65536.
    const int base = indentedJson(object).size();
    object["pad"] = QString(size - base, 'x');
    return indentedJson(object);
}

TEST(DatasetIndexTest, UnusableSidecarBytes)
{
    struct Case {
        const char *name;
        QByteArray (*make)(const QString &stem);
        const char *issue;
    };
    // The limit is inclusive: 65536 bytes are read and 65537 are not. Bytes that are read but do
    // not form a JSON object are reported as "Invalid metadata", not as missing.
    const Case cases[] = {
        {"exactly the size limit", [](const QString &stem) { return paddedSidecar(stem, 65536); }, ""},
        {"one byte over the limit", [](const QString &stem) { return paddedSidecar(stem, 65537); },
         "Missing/unreadable/oversized JSON"},
        {"a megabyte", [](const QString &stem) { return paddedSidecar(stem, 1 << 20); },
         "Missing/unreadable/oversized JSON"},
        {"byte-order mark (tolerated like the trainer does)",
         [](const QString &stem) { return "\xEF\xBB\xBF" + paddedSidecar(stem, 2000); }, ""},
        {"empty file", [](const QString &) { return QByteArray(); }, "Invalid metadata"},
        {"not JSON", [](const QString &) { return QByteArray("schema=1"); }, "Invalid metadata"},
        {"truncated JSON", [](const QString &stem) { return paddedSidecar(stem, 2000).left(1000); },
         "Invalid metadata"},
        {"array", [](const QString &stem) { return "[" + paddedSidecar(stem, 2000) + "]"; }, "Invalid metadata"},
    };
    Dataset dataset;
    for (const Case &c : cases) {
        // Stems come from the case names, so after one scan of all pairs each case's record is
        // found again by its name.
        const QString stem = QString("S-%1").arg(c.name);
        dataset.add(kStop, "s1", tone(kClipFrames), 16000, 1, stem);
        writeBytes(dataset.jsonPath(stem), c.make(stem));
    }
    const Scanned index(dataset, false);
    for (const Case &c : cases)
        EXPECT_EQ(recordOf(index, QString("S-%1").arg(c.name)).issue, c.issue) << c.name;
}

TEST(DatasetIndexTest, KeysOfTheWrongTypeOrValue)
{
    struct Case {
        const char *key;
        QJsonValue value;
        const char *issue;      // after the fast scan and after verification
        const char *verified;   // issue after verification when it differs
        const char *flags;
    };
    // Identity keys (schema, sample_id, wav, class_id) are judged on the fast scan; format, length
    // and hash keys are judged only once the WAV is read. A non-string session_id gives a quality
    // flag, not an error, and excluded or rms_linear of the wrong type are tolerated. pcm_bytes
    // 63998 is two bytes short of the 64000 that 32000 mono frames take.
    const Case cases[] = {
        {"schema", 2, "Invalid metadata", nullptr, ""},
        {"schema", "1", "Invalid metadata", nullptr, ""},
        {"schema", 1.5, "Invalid metadata", nullptr, ""},
        {"sample_id", 7, "Invalid metadata", nullptr, ""},
        {"wav", "other.wav", "Invalid metadata", nullptr, ""},
        {"wav", QJsonArray{}, "Invalid metadata", nullptr, ""},
        {"class_id", "", "Invalid metadata", nullptr, ""},
        {"class_id", 3, "Invalid metadata", nullptr, ""},
        {"class_id", "c-removed", "Class missing from vocabulary", nullptr, ""},
        {"sample_rate", "16000", "", "PCM format/length differs from metadata", ""},
        {"sample_rate", 48000, "", "PCM format/length differs from metadata", ""},
        {"channels", "1", "", "PCM format/length differs from metadata", ""},
        {"bits_per_sample", 24, "", "PCM format/length differs from metadata", ""},
        {"bits_per_sample", "16", "", "PCM format/length differs from metadata", ""},
        {"frames", 32001, "", "PCM format/length differs from metadata", ""},
        {"frames", "32000", "", "PCM format/length differs from metadata", ""},
        {"pcm_bytes", 63998, "", "PCM format/length differs from metadata", ""},
        {"pcm_bytes", QJsonValue::Null, "", "PCM format/length differs from metadata", ""},
        {"pcm_sha256", 5, "", "PCM SHA256 mismatch", ""},
        {"pcm_sha256", QString(64, '0'), "", "PCM SHA256 mismatch", ""},
        {"session_id", 12, "", nullptr, "Missing session ID"},
        {"excluded", "yes", "", nullptr, ""},
        {"rms_linear", "loud", "", nullptr, ""},
    };
    Dataset dataset;
    QStringList stems;
    for (const Case &c : cases) {
        // The seed grows with each case, so no two clips share PCM and no duplicate mark gets in
        // the way.
        const QString stem = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, stems.size()));
        dataset.editSidecar(stem, c.key, c.value);
        stems << stem;
    }
    const Scanned fast(dataset, false);
    const Scanned full(dataset, true);
    for (int i = 0; i < stems.size(); ++i) {
        const Case &c = cases[i];
        // Labels by case number, because one key appears in several rows.
        const QString label = QString("%1 = %2").arg(c.key, QString::number(i));
        EXPECT_EQ(recordOf(fast, stems[i]).issue, c.issue) << label.toStdString();
        // A null verified means the full scan reports the same issue as the fast one.
        const QString verified = c.verified ? QString(c.verified) : QString(c.issue);
        EXPECT_EQ(recordOf(full, stems[i]).issue, verified) << label.toStdString();
        EXPECT_EQ(recordOf(full, stems[i]).qualityFlags, c.flags) << label.toStdString();
        EXPECT_EQ(recordState(recordOf(full, stems[i])), verified.isEmpty() ? RecordState::Active : RecordState::Invalid)
            << label.toStdString();
    }
}

TEST(DatasetIndexTest, DamagedWavFilesFailVerificationWithTheReadersMessage)
{
    struct Case {
        const char *name;
        QByteArray (*damage)(const QByteArray &);
        const char *issue;
    };
    // Each kind of damage leaves the sidecar intact, so only reading the WAV can find it, and the
    // expected issue is the WAV reader's own message.
    const Case cases[] = {
        {"truncated", [](const QByteArray &wav) { return wav.left(wav.size() - 100); },
         "Invalid or truncated RIFF size"},
        {"data chunk larger than the file",
         [](const QByteArray &wav) {
             return withField(wav, 40, quint32(wav.size()) * 2, 4);
         },
         "Truncated chunk or padding"},
        {"float samples",
         [](const QByteArray &wav) {
             return withField(wav, 20, 3, 2);
         },
         "Only uncompressed integer PCM16 WAV is supported"},
        {"not a WAV", [](const QByteArray &) { return QByteArray("plain text"); }, "Not a RIFF/WAVE file"},
        {"empty", [](const QByteArray &) { return QByteArray(); }, "Not a RIFF/WAVE file"},
    };
    Dataset dataset;
    QStringList stems;
    for (const Case &c : cases) {
        const QString stem = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, stems.size()));
        writeBytes(dataset.wavPath(stem), c.damage(readBytes(dataset.wavPath(stem))));
        stems << stem;
    }
    const Scanned fast(dataset, false);
    const Scanned full(dataset, true);
    for (int i = 0; i < stems.size(); ++i) {
        // The fast scan does not report any of this damage, so every damaged pair still looks
        // Active.
        expectOutcome(fast, stems[i], {"", "Not checked", RecordState::Active});
        expectOutcome(full, stems[i], {cases[i].issue, "FAILED", RecordState::Invalid});
    }
}

TEST(DatasetIndexTest, ChangedPcmByteIsFoundOnlyByVerification)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    QByteArray wav = readBytes(dataset.wavPath(stem));
    // Flips the lowest bit of one byte. Size and format stay the same, so only the PCM hash can
    // differ.
    wav[44 + 1000] = char(wav[44 + 1000] ^ 1);
    writeBytes(dataset.wavPath(stem), wav);
    expectOutcome(Scanned(dataset, false), stem, {"", "Not checked", RecordState::Active});
    expectOutcome(Scanned(dataset, true), stem, {"PCM SHA256 mismatch", "FAILED", RecordState::Invalid});
}

TEST(DatasetIndexTest, QualityFlags)
{
    struct Case {
        const char *name;
        const ClassRecord &entry;
        QString session;
        QByteArray pcm;
        int rate;
        int channels;
        const char *flags;
    };
    // The first three samples are forced to full-scale values (32767, -32768, 32767), giving
    // exactly three clipped samples.
    QByteArray clipped = tone(kClipFrames);
    for (int i = 0; i < 3; ++i)
        qToLittleEndian<qint16>(i == 1 ? -32768 : 32767, clipped.data() + 2 * i);
    // A 2 s clip that is silent except for a tone between two sample positions.
    const auto burst = [](int from, int to) {
        QByteArray pcm(kClipFrames * 2, '\0');
        // Only the tone's frames are replaced; the clip keeps its 2 s length, so no length flag is
        // raised.
        pcm.replace(2 * from, 2 * (to - from), tone(to - from));
        return pcm;
    };
    // Speech touching either edge of the clip is flagged only for command classes. Length bounds
    // are inclusive: 24000 and 40000 frames at 16 kHz are exactly 1.5 s and 2.5 s. A sine with
    // peak 130 has an RMS near 92, about -51 dBFS of 32768, while peak 150 gives about 106, near
    // -49.8 dBFS, either side of the -50 dBFS threshold. Several flags are joined with "; " in a
    // fixed order.
    const Case cases[] = {
        {"speech from the first frame", kStop, "s1", burst(0, 8000), 16000, 1, "Speech at clip start (word may be cut off)"},
        {"speech to the last frame", kStop, "s1", burst(24000, kClipFrames), 16000, 1,
         "Speech at clip end (word may be cut off)"},
        {"speech inside the clip", kStop, "s1", burst(4000, 28000), 16000, 1, ""},
        {"background sound at the start", kSilence, "s1", burst(0, 8000), 16000, 1, ""},
        {"clean", kStop, "s1", tone(kClipFrames), 16000, 1, ""},
        {"48 kHz stereo 3 s", kStop, "s1", tone(3 * 48000, 2), 48000, 2,
         "Longer than 2.5 s (crop review); Resampling needed; Channel selection needed"},
        {"silent command", kStop, "s1", tone(kClipFrames, 1, 0), 16000, 1, "Low RMS (< -50 dBFS)"},
        {"silent background", kSilence, "s1", tone(kClipFrames, 1, 0), 16000, 1, ""},
        {"quiet command at -48 dBFS peak", kStop, "s1", tone(kClipFrames, 1, 130), 16000, 1, "Low RMS (< -50 dBFS)"},
        {"command just loud enough", kStop, "s1", tone(kClipFrames, 1, 150), 16000, 1, ""},
        {"three clipped samples", kStop, "s1", clipped, 16000, 1, "Clipping: 3 samples"},
        {"one second", kStop, "s1", tone(16000), 16000, 1, "Shorter than 1.5 s (padding)"},
        {"exactly 1.5 s and 2.5 s are fine", kStop, "s1", tone(24000), 16000, 1, ""},
        {"2.5 s", kStop, "s1", tone(40000), 16000, 1, ""},
        {"no session", kStop, "", tone(kClipFrames), 16000, 1, "Missing session ID"},
        {"everything", kStop, "", tone(16000, 2, 0), 8000, 2,
         "Resampling needed; Channel selection needed; Low RMS (< -50 dBFS); Missing session ID"},
    };
    Dataset dataset;
    QStringList stems;
    for (const Case &c : cases)
        stems << dataset.add(c.entry, c.session, c.pcm, c.rate, c.channels);
    const Scanned full(dataset, true);
    for (int i = 0; i < stems.size(); ++i) {
        const SampleRecord &record = recordOf(full, stems[i]);
        // Every clip is well formed, so integrity is OK and the flags alone tell the cases apart.
        EXPECT_EQ(integrityText(record.integrity), "OK") << cases[i].name;
        EXPECT_EQ(record.qualityFlags, cases[i].flags) << cases[i].name;
        EXPECT_EQ(recordOf(Scanned(dataset, false), stems[i]).qualityFlags, "") << cases[i].name;
    }
}

TEST(DatasetIndexTest, IdenticalPcmMarksEveryValidCopy)
{
    Dataset dataset;
    const QByteArray pcm = tone(kClipFrames);
    const QString first = dataset.add(kStop, "s1", pcm);
    const QString second = dataset.add(kGo, "s2", pcm);
    const QString excluded = dataset.add(kStop, "s3", pcm);
    dataset.editSidecar(excluded, "excluded", true);
    const QString other = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 5));
    const QString invalidCopy = dataset.add(kStop, "s1", pcm);
    QFile::remove(dataset.wavPath(invalidCopy));
    const Scanned index(dataset, false);
    // Copies are marked already after a fast scan, across classes and sessions, and an excluded
    // copy is marked too. The copy whose WAV was removed is invalid and is not marked.
    EXPECT_TRUE(recordOf(index, first).duplicatePcm);
    EXPECT_TRUE(recordOf(index, second).duplicatePcm);
    EXPECT_TRUE(recordOf(index, excluded).duplicatePcm);
    EXPECT_EQ(recordState(recordOf(index, excluded)), RecordState::Excluded);
    EXPECT_FALSE(recordOf(index, other).duplicatePcm);
    EXPECT_FALSE(recordOf(index, invalidCopy).duplicatePcm);
}

TEST(DatasetIndexTest, FailedVerificationAndUnknownClassBothShow)
{
    Dataset dataset;
    const QString stem = dataset.add(ClassRecord{"c-gone", "GONE", snx::ClassType::Command}, "s1", tone(kClipFrames));
    // frames set to 1 breaks the length check, which only the full scan sees. The unknown class
    // shows in both scans, after the verification issue when both apply.
    dataset.editSidecar(stem, "frames", 1);
    expectOutcome(Scanned(dataset, false), stem, {"Class missing from vocabulary", "Not checked", RecordState::Invalid});
    expectOutcome(Scanned(dataset, true), stem,
                  {"PCM format/length differs from metadata; Class missing from vocabulary", "FAILED",
                   RecordState::Invalid});
}

TEST(DatasetIndexTest, CancelledVerificationLeavesTheRestNotChecked)
{
    Dataset dataset;
    for (int i = 0; i < 4; ++i)
        dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, i));
    DatasetIndex index;
    QVector<int> seen;
    // The callback is called with 1 and then 2, and returning false at 2 stops verification.
    // refresh still succeeds, keeping the two results and leaving the rest "Not checked".
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, true, [&seen](int done, int total) {
        EXPECT_EQ(total, 4);
        seen << done;
        return done < 2;
    }));
    EXPECT_EQ(seen, (QVector<int>{1, 2}));
    ASSERT_EQ(index.records().size(), 4);
    EXPECT_EQ(integrityText(index.records()[0].integrity), "OK");
    EXPECT_EQ(integrityText(index.records()[1].integrity), "OK");
    EXPECT_EQ(integrityText(index.records()[2].integrity), "Not checked");
    EXPECT_EQ(integrityText(index.records()[3].integrity), "Not checked");
    EXPECT_FALSE(index.fullVerificationDone());
}

TEST(DatasetIndexTest, ScanRequestedDuringAScanIsRefused)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames));
    DatasetIndex index;
    bool inner = true;
    // A refresh started from inside the progress callback is refused while the outer one runs, and
    // the outer one still completes its verification.
    EXPECT_TRUE(index.refresh(dataset.dir(), kVocabulary, true, [&](int, int) {
        EXPECT_TRUE(index.refreshing());
        inner = index.refresh(dataset.dir(), kVocabulary, false);
        return true;
    }));
    EXPECT_FALSE(inner);
    EXPECT_FALSE(index.refreshing());
    EXPECT_TRUE(index.fullVerificationDone());
}

TEST(DatasetIndexTest, EveryCompletedScanAnnouncesTheNewListOnce)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames));
    DatasetIndex index;
    QVector<int> announced; // the record count each announcement finds
    // Records the record count at each recordsChanged. The slot also checks that the signal
    // arrives only after refreshing has ended.
    QObject::connect(&index, &DatasetIndex::recordsChanged, [&] {
        EXPECT_FALSE(index.refreshing());
        announced << index.records().size();
    });
    // Returning false cancels this full scan and the nested empty-path refresh is refused, yet the
    // completed scan still announces its one record exactly once.
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, true, [&](int, int) {
        EXPECT_FALSE(index.refresh(QString(), kVocabulary, false));
        return false;
    }));
    EXPECT_EQ(announced, QVector<int>{1});
    dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    ASSERT_TRUE(index.refresh(QString(), kVocabulary, false));
    // Two records after another pair is added, then 0 when an empty path clears the index.
    EXPECT_EQ(announced, (QVector<int>{1, 2, 0}));
}

TEST(DatasetIndexTest, StemsAreSortedCaseSensitivelyAndNeedNotBeUuids)
{
    Dataset dataset;
    // Each session name embeds its stem, so the sorted sessions() list can be checked against the
    // stems as well.
    for (const QString stem : {"b take", "B", "a.b", "A"})
        dataset.add(kStop, "s-" + stem, tone(kClipFrames, 1, 8000, stem.size()), 16000, 1, stem);
    // A file with another extension and a folder named like a sidecar produce no records.
    writeBytes(dataset.guided() + "/notes.txt", "ignored");
    QDir().mkpath(dataset.guided() + "/folder.json");
    const Scanned index(dataset, true);
    QStringList stems;
    for (const SampleRecord &record : index.records()) {
        stems << record.stem;
        EXPECT_EQ(integrityText(record.integrity), "OK");
    }
    // Case-sensitive order puts upper-case stems before lower-case ones, and stems containing
    // spaces and dots are accepted.
    EXPECT_EQ(stems, (QStringList{"A", "B", "a.b", "b take"}));
    EXPECT_EQ(index.sessions(), (QStringList{"s-A", "s-B", "s-a.b", "s-b take"}));
}

TEST(DatasetIndexTest, SymbolicLinksAreNeverFollowed)
{
    Dataset real;
    const QString target = real.add(kStop, "s1", tone(kClipFrames));

    Dataset linkedGuided;
    // guided/ itself becomes a link to a real, populated guided/. The scan does not enter it and
    // finds nothing.
    QDir(linkedGuided.guided()).removeRecursively();
    ASSERT_TRUE(QFile::link(real.guided(), linkedGuided.guided()));
    EXPECT_TRUE(Scanned(linkedGuided, true).records().isEmpty());

    Dataset dataset;
    const QString linkedJson = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    QFile::remove(dataset.jsonPath(linkedJson));
    // One file of each pair is a link to a valid file of the other dataset, and both pairs are
    // reported as links and invalid.
    ASSERT_TRUE(QFile::link(real.jsonPath(target), dataset.jsonPath(linkedJson)));
    const QString linkedWav = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 2));
    QFile::remove(dataset.wavPath(linkedWav));
    ASSERT_TRUE(QFile::link(real.wavPath(target), dataset.wavPath(linkedWav)));
    const Scanned index(dataset, true);
    ASSERT_EQ(index.records().size(), 2);
    for (const QString &stem : {linkedJson, linkedWav})
        expectOutcome(index, stem, {"Symbolic link not supported", "FAILED", RecordState::Invalid});
}

TEST(DatasetIndexTest, FoldersAndDanglingLinksInPlaceOfPairFiles)
{
    Dataset dataset;
    const QString folderJson = dataset.add(kStop, "s1", tone(kClipFrames));
    QFile::remove(dataset.jsonPath(folderJson));
    QDir().mkpath(dataset.jsonPath(folderJson));
    const QString folderWav = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    QFile::remove(dataset.wavPath(folderWav));
    QDir().mkpath(dataset.wavPath(folderWav));
    const QString danglingJson = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 2));
    QFile::remove(dataset.jsonPath(danglingJson));
    ASSERT_TRUE(QFile::link(dataset.root() + "/nowhere.json", dataset.jsonPath(danglingJson)));
    QDir().mkpath(dataset.guided() + "/only-a-folder.wav");

    const Scanned index(dataset, true);
    // Folders in place of the sidecar or the WAV count as missing, and a dangling link is still
    // reported as a link. A folder named like a WAV with no sidecar gives no record at all, so
    // three records remain.
    ASSERT_EQ(index.records().size(), 3);
    expectOutcome(index, folderJson, {"Missing/unreadable/oversized JSON", "FAILED", RecordState::Invalid});
    expectOutcome(index, folderWav, {"Missing WAV", "FAILED", RecordState::Invalid});
    expectOutcome(index, danglingJson, {"Symbolic link not supported", "FAILED", RecordState::Invalid});
}

TEST(DatasetIndexTest, NoDatasetDirectoryGivesAnEmptyIndex)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames));
    DatasetIndex index;
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    // An empty path succeeds and empties the index, including its directory. A path that does not
    // exist also succeeds, with no records.
    ASSERT_TRUE(index.refresh(QString(), kVocabulary, true));
    EXPECT_TRUE(index.records().isEmpty());
    EXPECT_EQ(index.indexDatasetDir(), "");
    EXPECT_TRUE(index.refresh(dataset.dir() + "/missing", kVocabulary, false));
    EXPECT_TRUE(index.records().isEmpty());
}

} // namespace

namespace {

// A pair verified OK stays OK through fast scans of the same directory until one of its files changes.
TEST(DatasetIndexTest, VerifiedPairsKeepTheirResultUntilAFileChanges)
{
    Dataset dataset;
    const QString kept = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    const QString edited = dataset.add(kGo, "s1", tone(kClipFrames, 1, 8000, 2));
    const QString rewritten = dataset.add(kGo, "s1", tone(kClipFrames, 1, 8000, 3));
    const QString flagged = dataset.add(kStop, "", tone(kClipFrames, 1, 8000, 4)); // "Missing session ID"
    DatasetIndex index;
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, true));
    const QString flags = recordOf(index, flagged).qualityFlags;
    ASSERT_FALSE(flags.isEmpty());

    // Editing the sidecar counts as a change to the pair. So does rewriting the WAV with identical
    // bytes but a modification time 60 s ahead.
    dataset.editSidecar(edited, "speaker", "Marco");
    QByteArray wav = readBytes(dataset.wavPath(rewritten));
    QFile::remove(dataset.wavPath(rewritten));
    writeBytes(dataset.wavPath(rewritten), wav);
    QFile file(dataset.wavPath(rewritten));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    EXPECT_FALSE(index.fullVerificationDone());
    expectOutcome(index, kept, {"", "OK", RecordState::Active});
    // The kept result also includes the quality flags found by the earlier full scan.
    EXPECT_EQ(integrityText(recordOf(index, flagged).integrity), "OK");
    EXPECT_EQ(recordOf(index, flagged).qualityFlags, flags);
    expectOutcome(index, edited, {"", "Not checked", RecordState::Active});
    expectOutcome(index, rewritten, {"", "Not checked", RecordState::Active});

    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false)); // still kept on a second fast scan
    expectOutcome(index, kept, {"", "OK", RecordState::Active});
    Dataset other;
    // A scan of another directory drops the remembered results, so coming back needs a new full
    // scan.
    ASSERT_TRUE(index.refresh(other.dir(), kVocabulary, false)); // another directory forgets them
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    expectOutcome(index, kept, {"", "Not checked", RecordState::Active});
}

} // namespace
