// The bytes every sidecar writer of the dataset puts on disk, compared with the bytes the same writers
// produced when they built their JSON objects key by key: the typed sidecar must not move a byte.
#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"
#include "dataset/GuidedSample.h"
#include "dataset/SampleEdits.h"
#include "dataset/WavImport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// The file with its time stamps (utc, label_modified_utc: "now" when written) replaced by "<now>".
QByteArray stampless(const QString &path)
{
    // Group 1 keeps the key and ": ", and the quoted value is replaced, so every other byte stays
    // comparable.
    QString text = QString::fromUtf8(readBytes(path));
    text.replace(QRegularExpression(R"re(("(?:utc|label_modified_utc)": )"[^"]*")re"), R"re(\1"<now>")re");
    return text.toUtf8();
}

// A clip with a level of many digits and two clipped samples.
QByteArray clippedTone(int frames, int channels)
{
    // Overwriting the first two 16-bit values with the upper and lower rail gives clipped_samples
    // 2 and peak_linear 1 in the expected texts.
    QByteArray pcm = tone(frames, channels, 12345, 4);
    qToLittleEndian<qint16>(32767, pcm.data());
    qToLittleEndian<qint16>(-32768, pcm.data() + 2);
    return pcm;
}

// Keys are sorted with four-space indents. duration_s is 22050 frames / 11025 Hz = 2, and
// pcm_bytes is 22050 * 2 channels * 2 bytes = 88200. Speaker and conditions are given with spaces
// and stored trimmed. There is no utc or excluded key.
const char kGuidedStereo[] = R"({
    "bits_per_sample": 16,
    "channels": 2,
    "class_id": "c-silence",
    "class_name": "SILENCE",
    "class_type": "background",
    "clipped_samples": 2,
    "conditions": "kitchen",
    "device": "USB mic",
    "duration_s": 2,
    "frames": 22050,
    "pcm_bytes": 88200,
    "pcm_sha256": "807dacbb1be3e3f6f65b0ab5f8ce7bb1bc9343f65efd6a58960df5abf683667f",
    "peak_linear": 1,
    "requested_ms": 2000,
    "rms_linear": 0.266486708754575,
    "sample_id": "g-1",
    "sample_rate": 11025,
    "schema": 1,
    "session_id": "session-1",
    "source": "guided_recording",
    "speaker": "Ada",
    "split": "unassigned",
    "wav": "g-1.wav"
}
)";

// duration_s is 1000 / 44100 printed at full precision, and pcm_bytes is 1000 * 2 * 2 = 4000. The
// counter's first id goes to the session and the second to the sample. Empty texts and a false
// excluded are written out.
const char kImported[] = R"({
    "bits_per_sample": 16,
    "channels": 2,
    "class_id": "c-go",
    "class_name": "AVANTI",
    "class_type": "command",
    "clipped_samples": 2,
    "conditions": "",
    "device": "",
    "duration_s": 0.022675736961451247,
    "excluded": false,
    "frames": 1000,
    "pcm_bytes": 4000,
    "pcm_sha256": "c78b9234c3aa81be6c010820665cb1efc3db2e5ae5eed6566f57b63aee1a473a",
    "peak_linear": 1,
    "rms_linear": 0.26826163880295284,
    "sample_id": "i-2",
    "sample_rate": 44100,
    "schema": 1,
    "session_id": "i-1",
    "source": "wav_import",
    "source_file": "take one.wav",
    "speaker": "",
    "split": "unassigned",
    "utc": "<now>",
    "wav": "i-2.wav"
}
)";

// The class keys now name silence and label_modified_utc is added. The unknown note key survives
// the rewrite.
const char kRelabelled[] = R"({
    "bits_per_sample": 16,
    "channels": 1,
    "class_id": "c-silence",
    "class_name": "SILENCE",
    "class_type": "background",
    "clipped_samples": 0,
    "conditions": "",
    "device": "Test microphone",
    "duration_s": 1,
    "frames": 16000,
    "label_modified_utc": "<now>",
    "note": "kept",
    "pcm_bytes": 32000,
    "pcm_sha256": "6d786ac917150cbca7a9079c471c3c3327031db255de574c0b51500fd11d5eba",
    "peak_linear": 0.25,
    "requested_ms": 2000,
    "rms_linear": 0.1,
    "sample_id": "r-1",
    "sample_rate": 16000,
    "schema": 1,
    "session_id": "session-2",
    "source": "guided_recording",
    "speaker": "",
    "split": "unassigned",
    "utc": "<now>",
    "wav": "r-1.wav"
}
)";

// This is the same as kRelabelled with excluded set to true.
const char kExcluded[] = R"({
    "bits_per_sample": 16,
    "channels": 1,
    "class_id": "c-silence",
    "class_name": "SILENCE",
    "class_type": "background",
    "clipped_samples": 0,
    "conditions": "",
    "device": "Test microphone",
    "duration_s": 1,
    "excluded": true,
    "frames": 16000,
    "label_modified_utc": "<now>",
    "note": "kept",
    "pcm_bytes": 32000,
    "pcm_sha256": "6d786ac917150cbca7a9079c471c3c3327031db255de574c0b51500fd11d5eba",
    "peak_linear": 0.25,
    "requested_ms": 2000,
    "rms_linear": 0.1,
    "sample_id": "r-1",
    "sample_rate": 16000,
    "schema": 1,
    "session_id": "session-2",
    "source": "guided_recording",
    "speaker": "",
    "split": "unassigned",
    "utc": "<now>",
    "wav": "r-1.wav"
}
)";

// Toggling back writes excluded as false rather than removing the key.
const char kIncluded[] = R"({
    "bits_per_sample": 16,
    "channels": 1,
    "class_id": "c-silence",
    "class_name": "SILENCE",
    "class_type": "background",
    "clipped_samples": 0,
    "conditions": "",
    "device": "Test microphone",
    "duration_s": 1,
    "excluded": false,
    "frames": 16000,
    "label_modified_utc": "<now>",
    "note": "kept",
    "pcm_bytes": 32000,
    "pcm_sha256": "6d786ac917150cbca7a9079c471c3c3327031db255de574c0b51500fd11d5eba",
    "peak_linear": 0.25,
    "requested_ms": 2000,
    "rms_linear": 0.1,
    "sample_id": "r-1",
    "sample_rate": 16000,
    "schema": 1,
    "session_id": "session-2",
    "source": "guided_recording",
    "speaker": "",
    "split": "unassigned",
    "utc": "<now>",
    "wav": "r-1.wav"
}
)";

TEST(SidecarWrites, GuidedAcceptWritesTheBytesItAlwaysWrote)
{
    Dataset dataset;
    const QByteArray pcm = clippedTone(22050, 2);
    auto pending = pendingGuidedSidecar({kSilence, "session-1", " Ada ", "kitchen ", "USB mic", 2000}, "g-1");
    // The PCM levels and hash are added to the pending sidecar before it is written.
    addCaptureLevels(pending, pcm);
    const GuidedAccept accept = writeGuidedSample(dataset.dir(), pending, pcm, 11025, 2);
    // On failure, the refusal text is printed.
    ASSERT_TRUE(accept.refusal.isEmpty()) << accept.refusal.text.toStdString();
    EXPECT_EQ(stampless(dataset.jsonPath("g-1")), QByteArray(kGuidedStereo));
}

TEST(SidecarWrites, ImportWritesTheBytesItAlwaysWrote)
{
    Dataset dataset;
    const QString source = dataset.root() + "/take one.wav";
    writeBytes(source, wavFile(clippedTone(1000, 2), 44100, 2));
    // The request carries one source file and the command class kGo. newId is then replaced by a
    // counter so the ids are fixed.
    ImportRequest request{dataset.dir(), {source}, kGo, {}, nullptr};
    int next = 0;
    request.newId = [&next] { return QStringLiteral("i-%1").arg(++next); };
    // An empty string means the guided directory was prepared.
    ASSERT_EQ(prepareGuidedDirectory(dataset.dir()), QString());
    const ImportSummary summary = importWavFiles(request);
    // If not exactly one file was imported, the import log is printed.
    ASSERT_EQ(summary.imported, 1) << summary.logText().toStdString();
    EXPECT_EQ(stampless(dataset.jsonPath(summary.importedStems.front())), QByteArray(kImported));
}

TEST(SidecarWrites, RelabelAndExclusionRewriteTheBytesTheyAlwaysWrote)
{
    Dataset dataset;
    const QString stem = dataset.add(kStop, "session-2", clippedTone(16000, 1), 16000, 1, "r-1");
    dataset.editSidecar(stem, "note", "kept"); // a key the program does not know
    DatasetIndex index;
    // The index is refreshed before each edit, so every edit starts from the record just written.
    // The second toggle therefore sees the excluded state.
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    ASSERT_TRUE(relabelSample(index.records().front(), kSilence).changed);
    EXPECT_EQ(stampless(dataset.jsonPath(stem)), QByteArray(kRelabelled));
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    ASSERT_TRUE(toggleSampleExclusion(index.records().front()).changed);
    EXPECT_EQ(stampless(dataset.jsonPath(stem)), QByteArray(kExcluded));
    ASSERT_TRUE(index.refresh(dataset.dir(), kVocabulary, false));
    ASSERT_TRUE(toggleSampleExclusion(index.records().front()).changed);
    EXPECT_EQ(stampless(dataset.jsonPath(stem)), QByteArray(kIncluded));
}

} // namespace
