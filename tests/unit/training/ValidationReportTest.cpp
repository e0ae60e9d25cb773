#include "CnnRunFixture.h"
#include "training/ValidationReport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QJsonObject reportRow(const QString &id, int actual, int predicted, double confidence, const QString &sha = "s")
{
    return {{"sample_id", id}, {"pcm_sha256", sha}, {"actual", actual}, {"predicted", predicted},
            {"confidence", confidence}, {"scores", QJsonArray{confidence, 1 - confidence}}};
}

QJsonObject twoClassReport(const QJsonArray &rows, const QJsonArray &matrix)
{
    return {{"classes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "AVANTI"}}, QJsonObject{{"id", "b"}, {"name", "STOP"}}}},
            {"matrix", matrix}, {"rows", rows}, {"loss", 0.4567891}, {"accuracy", 0.6666667},
            {"split", "validation"}, {"best_epoch", 7}, {"run", "/r"}};
}

TEST(ValidationReport, MatrixErrorsAndSummary)
{
    const QJsonArray rows{reportRow("v1", 0, 0, 0.9), reportRow("v2", 0, 1, 0.61237), reportRow("v3", 1, 1, 0.8),
                          reportRow("v4", 1, 0, 0.5), reportRow("v5", 1, 5, 0.7), reportRow("v6", -1, 0, 0.7)};
    const std::optional<ValidationReport> report =
        parseValidationReport(twoClassReport(rows, {QJsonArray{1, 1}, QJsonArray{1, 1}}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->classNames, (QStringList{"AVANTI", "STOP"}));
    EXPECT_EQ(report->rowHeader(0), "AVANTI (1/2)");
    EXPECT_EQ(report->rowHeader(1), "STOP (1/2)");
    const QVector<ValidationRow> errors = report->errors();
    ASSERT_EQ(errors.size(), 2); // rows with an index outside the vocabulary are not errors
    EXPECT_EQ(errors[0].sampleId, "v2");
    EXPECT_EQ(errors[1].sampleId, "v4");
    EXPECT_EQ(confidenceText(errors[0].confidence), "61.24%");
    EXPECT_EQ(report->summary(), "VALIDATION | best epoch 7 | accuracy 66.67% | loss 0.45679 | errors 2/6 | Rows "
                                 "actual, columns predicted. TEST untouched.");
}

TEST(ValidationReport, WithoutErrorsAndWithAMismatchedMatrix)
{
    const QJsonArray rows{reportRow("v1", 0, 0, 0.9), reportRow("v2", 1, 1, 0.8)};
    const std::optional<ValidationReport> perfect =
        parseValidationReport(twoClassReport(rows, {QJsonArray{1, 0}, QJsonArray{0, 1}}));
    ASSERT_TRUE(perfect);
    EXPECT_TRUE(perfect->errors().isEmpty());
    EXPECT_TRUE(perfect->summary().contains(" | errors 0/2 | "));
    EXPECT_FALSE(parseValidationReport(twoClassReport(rows, {QJsonArray{1, 0}, QJsonArray{0, 1}, QJsonArray{0, 0}})));
}

class ValidationSampleTest : public ::testing::Test {
protected:
    fixture::CnnProject d;
    CnnFeatureRuns runs = d.runs();

    QString sampleOfRole(const QString &role) const
    {
        for (auto it = runs.context.verified.begin(); it != runs.context.verified.end(); ++it)
            if (it->role == role)
                return it.key();
        return QString();
    }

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
    EXPECT_EQ(sample.clip.pcm.size(), 1600);
}

TEST_F(ValidationSampleTest, StaleRowsAndUnreadableRecordings)
{
    const QString id = sampleOfRole("validation");
    const QString sha = runs.context.verified.value(id).pcmSha256;
    EXPECT_TRUE(read(id, QString(64, '0')).stale);
    const QString train = sampleOfRole("train");
    EXPECT_TRUE(read(train, runs.context.verified.value(train).pcmSha256).stale);
    EXPECT_TRUE(read("no-such-sample", sha).stale);

    // The sidecar's checksum changed after the evaluation.
    QJsonObject sidecar = d.sidecar(id);
    d.editSidecar(id, "pcm_sha256", QString(64, 'b'));
    EXPECT_TRUE(read(id, sha).stale);
    d.writeSidecar(id, sidecar);
    EXPECT_TRUE(read(id, sha).ok());

    // The WAV no longer matches its sidecar although its size and time stamp are the same.
    const QString wav = d.wavPath(id);
    const qint64 modified = QFileInfo(wav).lastModified().toMSecsSinceEpoch();
    fixture::writeBytes(wav, fixture::wavFile(fixture::tone(800, 1, 8000, 77)));
    const timespec times[2] = {{modified / 1000, (modified % 1000) * 1000000}, {modified / 1000, (modified % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(wav).constData(), times, 0);
    const ValidationSample changed = read(id, sha);
    EXPECT_FALSE(changed.stale);
    EXPECT_EQ(changed.error, "PCM SHA256 mismatch");
}

} // namespace
