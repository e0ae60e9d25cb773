/*
 * Pins down datasetFingerprint, a SHA-256 hex digest over the vocabulary, the session role map
 * and, for each record, its stem, sidecar bytes, WAV size and modification time. The first test
 * rebuilds the expected byte stream by hand. The second changes one input at a time on a real
 * dataset and expects a different digest each time.
 */
#include "dataset/DatasetFingerprint.h"

#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// A length prefix and a colon come before each field. ("ab", "c") becomes "2:ab1:c" and ("a",
// "bc") becomes "1:a2:bc", so neighbouring fields cannot run together into the same stream.
QByteArray field(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size()) + ':' + bytes;
}

// The file must be open for setFileTime. An ASSERT failing here ends only this helper, not the
// calling test.
void setModified(const QString &path, qint64 msecs)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC), QFileDevice::FileModificationTime));
}

TEST(DatasetFingerprintTest, HashesLengthPrefixedFieldsInOrder)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath("x.wav");
    fixture::writeBytes(wav, "12345");
    setModified(wav, 1700000000123);
    SampleRecord present;
    present.stem = "x";
    present.sidecarBytes = "{}";
    present.wavPath = wav;
    SampleRecord missing;
    missing.stem = QString::fromUtf8("\xc3\xa9");
    missing.wavPath = dir.filePath("absent.wav");

    // Each record contributes its stem, sidecar bytes, WAV size and modification time in
    // milliseconds. The record whose WAV is absent contributes empty sidecar bytes and "0" for
    // both numbers.
    const QByteArray stream = field(R"([{"id":"a","name":"A","type":"command"}])") + field(R"({"s1":"train"})")
                              + field("x") + field("{}") + field("5") + field("1700000000123")
                              + field("\xc3\xa9") + field("") + field("0") + field("0");
    EXPECT_EQ(datasetFingerprint({{"a", "A", snx::ClassType::Command}}, {{"s1", "train"}}, {present, missing}),
              QString::fromLatin1(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex()));
    // With no inputs at all, only the empty array and the empty object are hashed.
    EXPECT_EQ(datasetFingerprint({}, {}, {}),
              QString::fromLatin1(QCryptographicHash::hash("2:[]2:{}", QCryptographicHash::Sha256).toHex()));
}

TEST(DatasetFingerprintTest, EveryPartOfTheDatasetStateChangesIt)
{
    fixture::Dataset dataset;
    const QString first = dataset.add(fixture::kStop, "s1", fixture::tone(1600, 1, 8000, 1));
    dataset.add(fixture::kGo, "s2", fixture::tone(1600, 1, 8000, 2));
    DatasetIndex index;
    // Refreshes the index first, so each fingerprint sees the files as they are now.
    const auto fingerprint = [&](const QVector<ClassRecord> &vocabulary, const SessionRoleMap &roles) {
        index.refresh(dataset.dir(), vocabulary, false);
        return datasetFingerprint(vocabulary, roles, index.records());
    };
    const QString original = fingerprint(fixture::kVocabulary, {});
    // A 32-byte SHA-256 digest written as 64 hex characters.
    EXPECT_EQ(original.size(), 64);
    EXPECT_EQ(fingerprint(fixture::kVocabulary, {}), original);

    QVector<ClassRecord> renamed = fixture::kVocabulary;
    renamed[0].name = "HALT";
    EXPECT_NE(fingerprint(renamed, {}), original);
    EXPECT_NE(fingerprint(fixture::kVocabulary, {{"s1", "test"}}), original);

    const QByteArray wav = fixture::readBytes(dataset.wavPath(first));
    setModified(dataset.wavPath(first), 1600000000000);
    const QString touched = fingerprint(fixture::kVocabulary, {});
    EXPECT_NE(touched, original);
    // The size changes while the modification time is set back to the same value, so size alone
    // must move the digest.
    fixture::writeBytes(dataset.wavPath(first), wav + "xx");
    setModified(dataset.wavPath(first), 1600000000000);
    EXPECT_NE(fingerprint(fixture::kVocabulary, {}), touched);

    const QString beforeEdit = fingerprint(fixture::kVocabulary, {});
    dataset.editSidecar(first, "excluded", true);
    const QString excluded = fingerprint(fixture::kVocabulary, {});
    EXPECT_NE(excluded, beforeEdit);
    QFile::remove(dataset.wavPath(first));
    EXPECT_NE(fingerprint(fixture::kVocabulary, {}), excluded);
}

} // namespace
