/*
 * Tests readValidationSample, which resolves a validation row (sample id plus PCM checksum)
 * against the scanned project. It either returns the WAV path and decoded clip, or marks the row
 * stale, or reports an error. The fixture owns a CnnProject and its feature runs. read rescans and
 * refreshes the runs before each lookup, so changes the test makes on disk reach the index first.
 */
#include "CnnRunFixture.h"
#include "training/ValidationSample.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class ValidationSampleTest : public ::testing::Test {
protected:
    fixture::CnnProject d;
    CnnFeatureRuns runs = d.runs();

    // Returns the id of the first verified sample with the given role in iteration order, or an
    // empty string if there is none.
    QString sampleOfRole(const QString &role) const
    {
        for (auto it = runs.context.verified.begin(); it != runs.context.verified.end(); ++it)
            if (it->role == role)
                return it.key();
        return QString();
    }

    // The row's fields after id and checksum are fixed, since only the id and checksum decide
    // staleness here.
    ValidationSample read(const QString &id, const QString &sha)
    {
        d.scan(false);
        runs = d.runs();
        return readValidationSample(d.index, runs.splitView(), runs.context.classes, {id, sha, 0, 1, 0.5});
    }
};

TEST_F(ValidationSampleTest, TheRecordingOfAValidationRow)
{
    const QString id = sampleOfRole("validation");
    const QString sha = runs.context.verified.value(id).pcmSha256;
    const ValidationSample sample = read(id, sha);
    ASSERT_TRUE(sample.ok()) << sample.error.toStdString();
    EXPECT_EQ(sample.wavPath, d.wavPath(id));
    EXPECT_EQ(sample.clip.sampleRate, 16000u);
    EXPECT_EQ(sample.clip.channels, 1u);
    // 1600 samples at 16000 Hz is a 0.1 s clip.
    EXPECT_EQ(sample.clip.pcm.size(), 1600);
}

TEST_F(ValidationSampleTest, StaleRowsAndUnreadableRecordings)
{
    const QString id = sampleOfRole("validation");
    const QString sha = runs.context.verified.value(id).pcmSha256;
    // Stale cases: a checksum that does not match, a sample whose role is train, and an id the
    // index does not know.
    EXPECT_TRUE(read(id, QString(64, '0')).stale);
    const QString train = sampleOfRole("train");
    EXPECT_TRUE(read(train, runs.context.verified.value(train).pcmSha256).stale);
    EXPECT_TRUE(read("no-such-sample", sha).stale);

    // The sidecar's checksum changed after the evaluation.
    QJsonObject sidecar = d.sidecar(id);
    // A changed sidecar checksum makes the row stale, and writing the saved sidecar back makes it
    // readable again.
    d.editSidecar(id, "pcm_sha256", QString(64, 'b'));
    EXPECT_TRUE(read(id, sha).stale);
    d.writeSidecar(id, sidecar);
    EXPECT_TRUE(read(id, sha).ok());

    // The WAV no longer matches its sidecar although its size and time stamp are the same.
    const QString wav = d.wavPath(id);
    // The modification time is saved in milliseconds so it can be restored after the WAV is
    // overwritten with a different tone.
    const qint64 modified = QFileInfo(wav).lastModified().toMSecsSinceEpoch();
    fixture::writeBytes(wav, fixture::wavFile(fixture::tone(800, 1, 8000, 77)));
    // Milliseconds are split into seconds and nanoseconds for both access and modification time.
    // For example, 1234 ms gives {1, 234000000}.
    const timespec times[2] = {{modified / 1000, (modified % 1000) * 1000000}, {modified / 1000, (modified % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(wav).constData(), times, 0);
    const ValidationSample changed = read(id, sha);
    // The sidecar still matches, so the row is not stale; the mismatch is found only by hashing
    // the decoded PCM.
    EXPECT_FALSE(changed.stale);
    EXPECT_EQ(changed.error, "PCM SHA256 mismatch");
}

} // namespace
