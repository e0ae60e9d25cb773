/*
 * Tests for dataset upkeep: repair prompts, quality reports, manifest export, WAV import, relabel
 * and exclusion edits, and moving samples to the trash. Most tests build a temporary Dataset from
 * the fixture, add tone samples with sidecars, and scan it with Scanned. They then call one
 * operation and check both its returned texts and the files on disk. Where an operation must
 * refuse or fail, the test takes treeDigest before and after, so any stray write, folder or rename
 * fails the test. Tests that expect stale-metadata refusals scan first and change the disk
 * afterwards.
 */
#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"
#include "dataset/DatasetRepair.h"
#include "dataset/Manifest.h"
#include "dataset/QualityReport.h"
#include "dataset/SampleEdits.h"
#include "dataset/SampleTrash.h"
#include "dataset/WavImport.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// At 16000 Hz mono this is 2.0 s, which is why the import test expects duration_s 2.0 and
// pcm_bytes 2 * 32000 = 64000 for 16-bit samples.
constexpr int kClipFrames = 32000;

// An index of the dataset as it is now.
struct Scanned : DatasetIndex {
    // Refreshes against kVocabulary at construction; full selects full verification, which the
    // manifest reports as full_verification. A failed refresh is recorded by EXPECT_TRUE, but the
    // test still goes on with whatever the index holds.
    Scanned(const Dataset &dataset, bool full) { EXPECT_TRUE(refresh(dataset.dir(), kVocabulary, full)); }
};

// Finds a record by stem. A missing stem is logged with its name and answered with a shared
// default record, so the calling test keeps running instead of indexing out of range.
const SampleRecord &recordOf(const DatasetIndex &index, const QString &stem)
{
    const int position = index.indexOfStem(stem);
    EXPECT_GE(position, 0) << stem.toStdString();
    static const SampleRecord none;
    return position < 0 ? none : index.records().at(position);
}

// Ids handed out in order, for names a test must know in advance.
std::function<QString()> idSequence(QStringList ids)
{
    // The list sits behind a shared_ptr so every copy of the returned function draws from one
    // queue, and takeFirst hands ids out in the order given. The callee must not ask for more ids
    // than listed; the import test, for example, supplies one for the session and one per file.
    auto remaining = std::make_shared<QStringList>(std::move(ids));
    return [remaining]() { return remaining->takeFirst(); };
}

bool isUtcWithMilliseconds(const QString &text)
{
    // Anchored pattern: date, a literal T, time, exactly three fraction digits and a trailing Z. A
    // timestamp with no fraction or with an offset instead of Z does not match.
    static const QRegularExpression form("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$");
    return form.match(text).hasMatch();
}

// One orphan WAV plus one partial run gives a removal count of 2, and each path is listed after
// the counts in that order.
TEST(RepairQuestionTest, TrashMovesAreCountedApartFromRemovals)
{
    DatasetLeftovers leftovers;
    leftovers.orphanWavs = QStringList{"/d/guided/a.wav"};
    leftovers.partialRuns = QStringList{"/c/features_v1/r1"};
    EXPECT_EQ(repairQuestion(leftovers), "Remove 2 item(s) left by interrupted writes?\nWAV files without a sidecar: 1. "
                                         "Temporary files: 0. Unfinished feature runs: 1.\n\n/d/guided/a.wav\n"
                                         "/c/features_v1/r1");
    // A trash move is reported on its own line and not added to the removal count: the count goes
    // from 2 to 3 for the empty trash folder only. The move's source path is listed last.
    leftovers.trashMoves = {{"/d/guided/b.wav", "/d/trash/t1"}};
    leftovers.emptyTrashFolders = QStringList{"/d/trash/t2"};
    EXPECT_EQ(repairQuestion(leftovers), "Remove 3 item(s) left by interrupted writes?\nWAV files without a sidecar: 1. "
                                         "Temporary files: 0. Unfinished feature runs: 1.\nEmpty trash folders: 1.\n"
                                         "WAV files whose sidecar is already in the trash, moved to it: 1.\n\n"
                                         "/d/guided/a.wav\n/c/features_v1/r1\n/d/trash/t2\n/d/guided/b.wav");
}

TEST(RepairQuestionTest, TheLogLineSaysWhatWasMoved)
{
    // With a moved count of zero the log line stops after the removal count; a nonzero count adds
    // the clause about WAVs moved into the trash.
    EXPECT_EQ((DatasetRepair{3, 0, {}}.logText()), "Dataset repair removed 3 item(s)");
    EXPECT_EQ((DatasetRepair{0, 2, {}}.logText()),
              "Dataset repair removed 0 item(s) and moved 2 WAV file(s) after their sidecar into the trash");
}

// Traced counts: a, b, c and d are active (4); e and g are excluded (2); f alone is invalid (1). g
// lost its WAV but still counts as excluded, not invalid, and is left out of the details.
TEST(QualityReportTest, CountsAndDetailLines)
{
    Dataset dataset;
    const QByteArray pcm = tone(kClipFrames);
    dataset.add(kStop, "s1", pcm, 16000, 1, "a-first");
    // b-copy reuses the exact PCM of a-first, giving the one extra identical PCM. Every other
    // sample is built with different tone arguments.
    dataset.add(kStop, "s2", pcm, 16000, 1, "b-copy");
    // Tone amplitude 0 puts this sample below the low-RMS threshold, so it becomes one of the two
    // flagged samples.
    dataset.add(kGo, "s2", tone(kClipFrames, 1, 0), 16000, 1, "c-quiet");
    // An empty session id flags the sample and leaves the silence class with 0 sessions. The total
    // session count of 2 therefore comes from s1 and s2 only.
    dataset.add(kSilence, "", tone(kClipFrames, 1, 2, 3), 16000, 1, "d-silence");
    dataset.add(kGo, "s3", tone(kClipFrames, 1, 8000, 4), 16000, 1, "e-excluded");
    dataset.editSidecar("e-excluded", "excluded", true);
    dataset.add(kGo, "s4", tone(kClipFrames, 1, 8000, 5), 16000, 1, "f-broken");
    // The sidecar now claims 3 frames while the WAV holds 32000, so the scan marks the record
    // invalid for a PCM length mismatch.
    dataset.editSidecar("f-broken", "frames", 3);
    dataset.add(kGo, "s5", tone(kClipFrames, 1, 8000, 6), 16000, 1, "g-excluded-invalid");
    dataset.editSidecar("g-excluded-invalid", "excluded", true);
    QFile::remove(dataset.wavPath("g-excluded-invalid"));

    const QualityReport report = buildQualityReport(Scanned(dataset, true).records(), kVocabulary);
    EXPECT_EQ(report.text(),
              "Active: 4 | Excluded: 2 | Invalid: 1\nFlagged: 2 | Extra identical PCM: 1 | Sessions: 2\n\n"
              "STOP: 2 samples / 2 sessions\nAVANTI: 1 sample / 1 session\nSILENCE: 1 sample / 0 sessions\n\n"
              "Warnings are advisory; no sample was excluded automatically. Use Show Details for individual "
              "flags.");
    // Details list the flagged active samples with class and stem, then invalid records by stem
    // only. Duplicates and excluded samples get no detail line.
    EXPECT_EQ(report.detailText(), "AVANTI / c-quiet: Low RMS (< -50 dBFS)\n"
                                   "SILENCE / d-silence: Missing session ID\n"
                                   "f-broken: INVALID: PCM format/length differs from metadata");
}

TEST(QualityReportTest, CleanDatasetHasNoDetails)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames));
    // With only kStop in the vocabulary and one normal clip, nothing is flagged and the detail
    // text is the fixed no-flags line.
    const QualityReport report = buildQualityReport(Scanned(dataset, true).records(), {kStop});
    EXPECT_EQ(report.detailText(), "No per-sample flags.");
    EXPECT_EQ(report.flagged, 0);
    EXPECT_EQ(report.active, 1);
}

TEST(ManifestTest, ListsEveryRecordWithTheSplitOfTheValidPlan)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames), 16000, 1, "a");
    // The sidecar says test, but the manifest must report the split from the plan passed in
    // (train), not the sidecar's value.
    dataset.editSidecar("a", "split", "test");
    // 3 * 32000 frames at 48000 Hz is still 2 s. The rate alone triggers the "Resampling needed"
    // flag checked below.
    dataset.add(kGo, "s2", tone(3 * kClipFrames, 1, 8000, 1), 48000, 1, "b");
    dataset.add(kGo, "s2", tone(kClipFrames, 1, 8000, 2), 16000, 1, "c");
    // With c's WAV gone the scan fails the record, but the manifest must still list it, as a third
    // sample.
    QFile::remove(dataset.wavPath("c"));
    const Scanned index(dataset, true);
    const QJsonObject project{{"name", "Demo"}, {"classes", QJsonArray{classRecordToJson(kStop)}}};
    // The first map gives the split per stem and the second the reserved role per session. c's
    // session s2 is reserved, yet c has no stem entry, so its split stays unassigned.
    const SplitView view{{{"a", "train"}, {"b", "validation"}}, {{"s2", "validation"}}};
    // The creation time is passed in rather than read from the clock, so the manifest can be
    // compared exactly.
    const QJsonObject manifest = buildManifest(project, index, view, "2026-12-13T01:02:03.004Z");

    EXPECT_EQ(manifest.value("schema").toInt(), 1);
    EXPECT_EQ(manifest.value("project").toString(), "Demo");
    EXPECT_EQ(manifest.value("created_utc").toString(), "2026-12-13T01:02:03.004Z");
    EXPECT_TRUE(manifest.value("full_verification").toBool());
    EXPECT_TRUE(manifest.value("split_plan_valid").toBool());
    EXPECT_EQ(manifest.value("classes").toArray(), project.value("classes").toArray());
    const QJsonArray samples = manifest.value("samples").toArray();
    ASSERT_EQ(samples.size(), 3);

    // The expected entry for a is its on-disk sidecar with the plan's split and the index fields
    // added. a's session s1 is not reserved, hence the "automatic" role.
    QJsonObject a = dataset.sidecar("a");
    a["split"] = "train";
    a["reserved_session_role"] = "automatic";
    a["quality_flags"] = "";
    a["index_stem"] = "a";
    a["relative_wav"] = "guided/a.wav";
    a["relative_json"] = "guided/a.json";
    a["index_integrity"] = "OK";
    a["index_issue"] = "";
    EXPECT_EQ(samples[0].toObject(), a);
    EXPECT_EQ(samples[1].toObject().value("quality_flags").toString(), "Resampling needed");
    EXPECT_EQ(samples[1].toObject().value("reserved_session_role").toString(), "validation");
    const QJsonObject c = samples[2].toObject();
    EXPECT_EQ(c.value("split").toString(), "unassigned");
    EXPECT_EQ(c.value("index_integrity").toString(), "FAILED");
    EXPECT_EQ(c.value("index_issue").toString(), "Missing WAV");
    EXPECT_EQ(c.value("relative_json").toString(), "guided/c.json");

    // An empty plan and a quick scan switch off both validity flags, and every sample falls back
    // to unassigned.
    const QJsonObject withoutPlan = buildManifest(project, Scanned(dataset, false), {}, "t");
    EXPECT_FALSE(withoutPlan.value("full_verification").toBool());
    EXPECT_FALSE(withoutPlan.value("split_plan_valid").toBool());
    EXPECT_EQ(withoutPlan.value("samples").toArray()[0].toObject().value("split").toString(), "unassigned");
}

TEST(ManifestTest, WritesAndReplacesButRefusesALink)
{
    Dataset dataset;
    dataset.add(kStop, "s1", tone(kClipFrames));
    // Before any write the target is reported Absent; after a successful write it is Exists.
    EXPECT_EQ(inspectManifestTarget(dataset.dir()), ManifestTarget::Absent);
    const QJsonObject manifest = buildManifest({}, Scanned(dataset, false), {}, "t");
    ManifestWrite write = writeManifest(dataset.dir(), manifest);
    ASSERT_TRUE(write.ok) << write.warning.toStdString();
    const QString path = dataset.dir() + "/manifest.json";
    // The file must match indentedJson byte for byte, not just parse to the same object.
    EXPECT_EQ(readBytes(path), indentedJson(manifest));
    EXPECT_EQ(write.log, "Dataset manifest exported: " + path);
    EXPECT_EQ(write.information, "Manifest saved:\n" + path);
    EXPECT_EQ(inspectManifestTarget(dataset.dir()), ManifestTarget::Exists);

    // The manifest becomes a link to a file outside the dataset. The write must be refused, and
    // neither the link nor its target may change.
    QFile::rename(path, dataset.root() + "/elsewhere.json");
    ASSERT_TRUE(QFile::link(dataset.root() + "/elsewhere.json", path));
    EXPECT_EQ(inspectManifestTarget(dataset.dir()), ManifestTarget::SymbolicLink);
    const QByteArray before = treeDigest(dataset.root());
    write = writeManifest(dataset.dir(), QJsonObject{{"other", 1}});
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.warning, "Manifest is a symbolic link; refusing write.");
    EXPECT_EQ(treeDigest(dataset.root()), before);
}

class ImportTest : public ::testing::Test {
protected:
    // Writes a source WAV into a temporary folder outside the dataset and returns its path.
    QString source(const QString &name, const QByteArray &bytes)
    {
        const QString path = sources.filePath(name);
        writeBytes(path, bytes);
        return path;
    }

    // Prepares the guided folder (an empty string means success), takes a quick scan and passes
    // the PCM hashes already known. That lets import skip audio that already exists in the
    // dataset. newId, when given, replaces the default id source.
    ImportSummary runImport(const QStringList &files, const DatasetProgress &progress = {},
                            std::function<QString()> newId = {})
    {
        EXPECT_EQ(prepareGuidedDirectory(dataset.dir()), "");
        const Scanned index(dataset, false);
        return importWavFiles({dataset.dir(), files, kGo, knownPcmHashes(index.records()), std::move(newId)},
                              progress);
    }

    Dataset dataset;
    QTemporaryDir sources;
};

TEST_F(ImportTest, CopiesEachFileOnceIntoOneNewSession)
{
    const QByteArray wav = wavFile(tone(kClipFrames));
    const QString word = source("word.wav", wav);
    const QString stereo = source("stereo.wav", wavFile(tone(2 * 44100, 2), 44100, 2));
    // The same file twice in one run: the second copy matches PCM imported moments earlier and is
    // skipped as a duplicate.
    const ImportSummary summary = runImport({word, stereo, word});
    EXPECT_EQ(summary.imported, 2);
    EXPECT_EQ(summary.duplicates, 1);
    EXPECT_EQ(summary.failed, 0);
    EXPECT_EQ(summary.summaryText(),
              "Imported 2 | Duplicate PCM skipped 1 | Failed 0\nSession: " + summary.sessionId);
    EXPECT_EQ(summary.messageText(), summary.summaryText());
    EXPECT_EQ(summary.logText(), summary.summaryText() + "\n");
    ASSERT_EQ(summary.importedStems.size(), 2);
    const QString stem = summary.importedStems.front();
    EXPECT_EQ(readBytes(dataset.wavPath(stem)), wav);

    // The utc field is checked only for its format and then dropped, since its value depends on
    // the clock.
    QJsonObject sidecar = dataset.sidecar(stem);
    EXPECT_TRUE(isUtcWithMilliseconds(sidecar.value("utc").toString()));
    sidecar.remove("utc");
    const QJsonObject expected{{"schema", 1}, {"sample_id", stem}, {"class_id", kGo.id}, {"class_name", kGo.name},
                               {"class_type", classTypeString(kGo.type)}, {"session_id", summary.sessionId}, {"speaker", ""},
                               {"conditions", ""}, {"device", ""}, {"source", "wav_import"},
                               {"source_file", "word.wav"}, {"split", "unassigned"}, {"excluded", false},
                               {"wav", stem + ".wav"}, {"sample_rate", 16000}, {"channels", 1},
                               {"bits_per_sample", 16}, {"frames", kClipFrames}, {"pcm_bytes", 2 * kClipFrames},
                               {"duration_s", 2.0},
                               {"pcm_sha256", sidecarFor(stem, kGo, "", tone(kClipFrames)).value("pcm_sha256")},
                               {"rms_linear", sidecar.value("rms_linear")}, {"peak_linear", 8000 / 32768.0},
                               {"clipped_samples", 0}};
    EXPECT_EQ(sidecar, expected);
    // 8000 / 32768 / sqrt(2) is about 0.1726, the RMS of a sine whose peak is 8000 / 32768 as
    // recorded in peak_linear.
    EXPECT_NEAR(sidecar.value("rms_linear").toDouble(), 8000 / 32768.0 / std::sqrt(2.0), 1e-3);

    const Scanned verified(dataset, true);
    EXPECT_EQ(recordOf(verified, stem).qualityFlags, "");
    EXPECT_EQ(integrityText(recordOf(verified, summary.importedStems[1]).integrity), "OK");
    // The 44100 Hz stereo file imports unchanged with integrity OK. Only quality flags mark the
    // needed resampling and channel choice.
    EXPECT_EQ(recordOf(verified, summary.importedStems[1]).qualityFlags,
              "Resampling needed; Channel selection needed");
    EXPECT_EQ(dataset.sidecar(summary.importedStems[1]).value("session_id").toString(), summary.sessionId);
}

// The existing sample is excluded before the import, yet its hash still counts as known.
TEST_F(ImportTest, PcmAlreadyInTheDatasetIsSkippedEvenWhenExcluded)
{
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    dataset.editSidecar(stem, "excluded", true);
    const QByteArray before = treeDigest(dataset.root());
    const ImportSummary summary = runImport({source("again.wav", wavFile(tone(kClipFrames)))});
    EXPECT_EQ(summary.duplicates, 1);
    EXPECT_EQ(summary.imported, 0);
    // A run with only a duplicate must leave no trace, not even an empty session.
    EXPECT_EQ(treeDigest(dataset.root()), before);
}

TEST_F(ImportTest, UnreadableFilesFailWithTheReadersMessage)
{
    QByteArray floatWav = wavFile(tone(100));
    // Sets the 2-byte WAV format tag at byte offset 20 to 3, which marks the data as IEEE float.
    // The reader rejects it with its own message.
    floatWav = withField(floatWav, 20, 3, 2);
    const QString notWav = source("float.wav", floatWav);
    const QString missing = sources.filePath("missing.wav");
    const QString good = source("good.wav", wavFile(tone(kClipFrames)));
    const ImportSummary summary = runImport({notWav, missing, good});
    EXPECT_EQ(summary.imported, 1);
    EXPECT_EQ(summary.failed, 2);
    ASSERT_EQ(summary.errorLines.size(), 2);
    EXPECT_EQ(summary.errorLines[0], notWav + ": Only uncompressed integer PCM16 WAV is supported");
    // Only the path prefix is checked for the missing file, because the reader's text for an
    // absent file is not fixed here. Errors keep the input order.
    EXPECT_TRUE(summary.errorLines[1].startsWith(missing + ": ")) << summary.errorLines[1].toStdString();
    EXPECT_TRUE(summary.messageText().endsWith("\nSee log for errors."));
    // The log holds the summary and every error line, while the message just points at the log.
    EXPECT_EQ(summary.logText(), summary.summaryText() + "\n" + summary.errorLines.join("\n"));
}

TEST_F(ImportTest, ExistingMetadataAndFailedSidecarsLeaveNoWav)
{
    // "taken" is left as a sidecar with no WAV, so a new sample given that id finds its metadata
    // destination already taken.
    dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1), 16000, 1, "taken");
    QFile::remove(dataset.wavPath("taken"));
    // 251 + ".wav" is 255 bytes and 251 + ".json" is 256, one past the common 255-byte filename
    // limit. The WAV can be written but its sidecar cannot.
    const QString longId = QString(251, 'x'); // the WAV name fits, the sidecar name is one byte too long
    const QByteArray before = treeDigest(dataset.root());
    const ImportSummary summary = runImport({source("a.wav", wavFile(tone(kClipFrames))),
                                             source("b.wav", wavFile(tone(kClipFrames, 1, 8000, 2)))},
                                            {}, idSequence({"session", "taken", longId}));
    EXPECT_EQ(summary.failed, 2);
    ASSERT_EQ(summary.errorLines.size(), 2);
    EXPECT_EQ(summary.errorLines[0], sources.filePath("a.wav") + ": Metadata destination exists");
    EXPECT_TRUE(summary.errorLines[1].startsWith(sources.filePath("b.wav") + ": "));
    // Neither failure may leave a WAV behind; the unchanged tree digest also rules out an empty
    // session folder.
    EXPECT_FALSE(summary.errorLines[1].contains("orphan WAV"));
    EXPECT_EQ(treeDigest(dataset.root()), before);
}

TEST_F(ImportTest, CancelStopsAfterTheCurrentFile)
{
    const QStringList files = {source("a.wav", wavFile(tone(kClipFrames))),
                               source("b.wav", wavFile(tone(kClipFrames, 1, 8000, 1)))};
    QVector<int> seen;
    // Returning false asks the import to stop. The callback runs after each file, with done
    // counting finished files out of total.
    const ImportSummary summary = runImport(files, [&seen](int done, int total) {
        EXPECT_EQ(total, 2);
        seen << done;
        return false;
    });
    // One callback with done = 1 shows that the first file finished and the second was never
    // started.
    EXPECT_EQ(seen, QVector<int>{1});
    EXPECT_EQ(summary.imported, 1);
}

TEST(ImportGuidedTest, LinkedOrBlockedGuidedIsRefused)
{
    Dataset dataset;
    const QString target = dataset.root() + "/target";
    QDir().mkpath(target);
    // The guided folder is replaced by a link to a real directory, and that link must be refused.
    QDir(dataset.guided()).removeRecursively();
    ASSERT_TRUE(QFile::link(target, dataset.guided()));
    const QByteArray before = treeDigest(dataset.root());
    EXPECT_EQ(prepareGuidedDirectory(dataset.dir()), "Cannot create/use guided directory.");
    EXPECT_EQ(treeDigest(dataset.root()), before);

    Dataset blocked;
    QDir(blocked.guided()).removeRecursively();
    // A regular file where the guided folder should be is refused with the same message.
    writeBytes(blocked.guided(), "a file");
    EXPECT_EQ(prepareGuidedDirectory(blocked.dir()), "Cannot create/use guided directory.");

    Dataset fresh;
    QDir(fresh.guided()).removeRecursively();
    // A missing guided folder is simply created.
    EXPECT_EQ(prepareGuidedDirectory(fresh.dir()), "");
    EXPECT_TRUE(QFileInfo(fresh.guided()).isDir());
}

TEST(SampleEditTest, RelabelChangesTheSidecarOnlyForAnotherClass)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    const QByteArray wav = readBytes(dataset.wavPath(stem));
    const QByteArray before = treeDigest(dataset.root());
    // Relabeling to the current class is a no-op: no log, no warning, no disk change.
    SampleEdit edit = relabelSample(Scanned(dataset, false).records().front(), kStop);
    EXPECT_FALSE(edit.changed);
    EXPECT_EQ(edit.log, "");
    EXPECT_EQ(edit.warning, "");
    EXPECT_EQ(treeDigest(dataset.root()), before);

    edit = relabelSample(Scanned(dataset, false).records().front(), kGo);
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(edit.log, "Dataset relabel: " + stem);
    const QJsonObject sidecar = dataset.sidecar(stem);
    EXPECT_EQ(sidecar.value("class_id").toString(), kGo.id);
    EXPECT_EQ(sidecar.value("class_name").toString(), kGo.name);
    EXPECT_EQ(sidecar.value("class_type").toString(), classTypeString(kGo.type));
    // A change of class rewrites all three class fields and stamps label_modified_utc, while the
    // WAV bytes stay identical.
    EXPECT_TRUE(isUtcWithMilliseconds(sidecar.value("label_modified_utc").toString()));
    EXPECT_EQ(readBytes(dataset.wavPath(stem)), wav);
}

TEST(SampleEditTest, ExclusionFlipsAndBack)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    // Each toggle is given a fresh scan; a record from before the first toggle would no longer
    // match the sidecar on disk.
    SampleEdit edit = toggleSampleExclusion(Scanned(dataset, false).records().front());
    EXPECT_TRUE(edit.changed);
    EXPECT_EQ(edit.log, "Dataset exclusion changed: " + stem);
    EXPECT_EQ(dataset.sidecar(stem).value("excluded"), QJsonValue(true));
    EXPECT_EQ(recordState(Scanned(dataset, false).records().front()), RecordState::Excluded);
    edit = toggleSampleExclusion(Scanned(dataset, false).records().front());
    EXPECT_EQ(dataset.sidecar(stem).value("excluded"), QJsonValue(false));
}

TEST(SampleEditTest, EditsRefuseAHandEditedSidecarAndInvalidRecords)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    // This sample's WAV is removed before the scan, so it is indexed as an invalid record.
    const QString orphan = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    QFile::remove(dataset.wavPath(orphan));
    const Scanned index(dataset, false);
    // The hand edit comes after the scan, so the record for stem is stale.
    dataset.editSidecar(stem, "speaker", "by hand");
    const QByteArray before = treeDigest(dataset.root());
    // A stale record is refused with a refresh warning by both edits.
    for (const SampleEdit &edit : {toggleSampleExclusion(recordOf(index, stem)), relabelSample(recordOf(index, stem), kGo)}) {
        EXPECT_FALSE(edit.changed);
        EXPECT_EQ(edit.warning, "Metadata changed on disk. Refresh before editing.");
    }
    // An invalid record is refused silently: nothing changes and the warning is empty.
    for (const SampleEdit &edit : {toggleSampleExclusion(recordOf(index, orphan)), relabelSample(recordOf(index, orphan), kGo)}) {
        EXPECT_FALSE(edit.changed);
        EXPECT_EQ(edit.warning, "");
    }
    EXPECT_EQ(treeDigest(dataset.root()), before);
}

TEST(TrashTest, MovesWhatExistsOfThePair)
{
    Dataset dataset;
    const QString pair = dataset.add(kStop, "s1", tone(kClipFrames));
    const QString wavOnly = dataset.add(kStop, "s1", tone(kClipFrames, 1, 8000, 1));
    QFile::remove(dataset.jsonPath(wavOnly));
    const QByteArray pairWav = readBytes(dataset.wavPath(pair));
    const QByteArray pairJson = readBytes(dataset.jsonPath(pair));
    const Scanned index(dataset, false);

    // The id generator names the trash folder, so the test knows the path ahead of time.
    TrashMove move = moveSampleToTrash(recordOf(index, pair), dataset.dir(), idSequence({"t1"}));
    ASSERT_TRUE(move.ok) << move.warning.toStdString();
    const QString folder = dataset.dir() + "/trash/t1";
    EXPECT_EQ(move.trashFolder, folder);
    EXPECT_EQ(move.log, "Dataset moved to trash: " + folder);
    EXPECT_EQ(readBytes(folder + "/" + pair + ".wav"), pairWav);
    EXPECT_EQ(readBytes(folder + "/" + pair + ".json"), pairJson);
    EXPECT_FALSE(QFileInfo::exists(dataset.wavPath(pair)));
    EXPECT_FALSE(QFileInfo::exists(dataset.jsonPath(pair)));

    // Only the WAV exists for this sample, and only the WAV is moved. Afterwards the quick scan
    // finds no records left.
    move = moveSampleToTrash(recordOf(index, wavOnly), dataset.dir(), idSequence({"t2"}));
    ASSERT_TRUE(move.ok);
    EXPECT_EQ(QDir(dataset.dir() + "/trash/t2").entryList(QDir::Files), QStringList{wavOnly + ".wav"});
    EXPECT_TRUE(Scanned(dataset, false).records().isEmpty());
    EXPECT_EQ(trashQuestion("abc"), "Move this sample to dataset/trash?\nabc\nNo file will be permanently deleted.");
}

TEST(TrashTest, RefusalsChangeNothing)
{
    // Each case damages a fresh dataset after its scan and names the warning the move must return.
    struct Case {
        const char *name;
        void (*prepare)(const Dataset &, const QString &stem);
        const char *warning;
    };
    const Case cases[] = {
        {"linked sidecar",
         [](const Dataset &d, const QString &s) {
             QFile::rename(d.jsonPath(s), d.root() + "/real.json");
             QFile::link(d.root() + "/real.json", d.jsonPath(s));
         },
         "Symbolic links must be handled manually."},
        {"linked WAV",
         [](const Dataset &d, const QString &s) {
             QFile::rename(d.wavPath(s), d.root() + "/real.wav");
             QFile::link(d.root() + "/real.wav", d.wavPath(s));
         },
         "Symbolic links must be handled manually."},
        {"linked trash",
         [](const Dataset &d, const QString &) {
             QDir().mkpath(d.root() + "/outside");
             QFile::link(d.root() + "/outside", d.dir() + "/trash");
         },
         "Cannot create trash folder."},
        {"trash is a file", [](const Dataset &d, const QString &) { writeBytes(d.dir() + "/trash", "x"); },
         "Cannot create trash folder."},
        {"sidecar edited after the scan",
         [](const Dataset &d, const QString &s) { d.editSidecar(s, "speaker", "x"); },
         "Metadata changed on disk; refresh first."},
    };
    // Every case starts from its own dataset, so a case cannot leak into the next.
    for (const Case &c : cases) {
        Dataset dataset;
        const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
        const Scanned index(dataset, false);
        c.prepare(dataset, stem);
        const QByteArray before = treeDigest(dataset.root());
        // No id generator is passed. Each refusal must happen before any trash folder is made, as
        // the unchanged digest shows.
        const TrashMove move = moveSampleToTrash(index.records().front(), dataset.dir());
        EXPECT_FALSE(move.ok) << c.name;
        EXPECT_EQ(move.warning, c.warning) << c.name;
        EXPECT_EQ(treeDigest(dataset.root()), before) << c.name;
    }
}

TEST(TrashTest, AFailedMoveIsRolledBack)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "s1", tone(kClipFrames));
    QFile::remove(dataset.wavPath(stem));
    // With a folder where the WAV was, the sidecar moves into the trash first and the WAV move
    // then fails. The sidecar must be moved back.
    QDir().mkpath(dataset.wavPath(stem)); // a folder where the WAV should be: the sidecar moves, then comes back
    const Scanned index(dataset, false);
    const QByteArray before = treeDigest(dataset.guided());
    const TrashMove move = moveSampleToTrash(index.records().front(), dataset.dir(), idSequence({"t1"}));
    EXPECT_FALSE(move.ok);
    EXPECT_EQ(move.warning, "Cannot move " + dataset.wavPath(stem));
    // Only the guided tree is compared, since the trash folder itself may now exist. The following
    // check requires that no per-move folder is left in it.
    EXPECT_EQ(treeDigest(dataset.guided()), before);
    EXPECT_TRUE(QDir(dataset.dir() + "/trash").isEmpty());
}

} // namespace
