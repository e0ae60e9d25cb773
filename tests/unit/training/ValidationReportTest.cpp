/*
 * Tests that parseValidationReport turns a JSON report into a ValidationReport, and checks the
 * report's class names, row headers, error list, confidence text and one-line summary. reportRow
 * builds one per-sample row and twoClassReport wraps rows and a confusion matrix into a two-class
 * report. A matrix whose row count differs from the class count makes parsing return no report.
 */
#include "training/ValidationReport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Each row's scores pair the confidence with its complement, and the checksum defaults to "s"
// because these tests never compare it.
QJsonObject reportRow(const QString &id, int actual, int predicted, double confidence, const QString &sha = "s")
{
    return {{"sample_id", id}, {"pcm_sha256", sha}, {"actual", actual}, {"predicted", predicted},
            {"confidence", confidence}, {"scores", QJsonArray{confidence, 1 - confidence}}};
}

// Loss 0.4567891 and accuracy 0.6666667 are fixed so the summary's rounding can be checked:
// 0.45679 and 66.67%.
QJsonObject twoClassReport(const QJsonArray &rows, const QJsonArray &matrix)
{
    return {{"classes", QJsonArray{QJsonObject{{"id", "a"}, {"name", "AVANTI"}}, QJsonObject{{"id", "b"}, {"name", "STOP"}}}},
            {"matrix", matrix}, {"rows", rows}, {"loss", 0.4567891}, {"accuracy", 0.6666667},
            {"split", "validation"}, {"best_epoch", 7}, {"run", "/r"}};
}

TEST(ValidationReport, MatrixErrorsAndSummary)
{
    // v1 and v3 are correct, v2 and v4 are wrong within the vocabulary, v5 predicts index 5 and v6
    // has actual -1; both of the last two lie outside the two classes.
    const QJsonArray rows{reportRow("v1", 0, 0, 0.9), reportRow("v2", 0, 1, 0.61237), reportRow("v3", 1, 1, 0.8),
                          reportRow("v4", 1, 0, 0.5), reportRow("v5", 1, 5, 0.7), reportRow("v6", -1, 0, 0.7)};
    const std::optional<ValidationReport> report =
        parseValidationReport(twoClassReport(rows, {QJsonArray{1, 1}, QJsonArray{1, 1}}));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->classNames, (QStringList{"AVANTI", "STOP"}));
    // With matrix rows {1, 1}, each header shows the diagonal count over the row total, 1 of 2.
    EXPECT_EQ(report->rowHeader(0), "AVANTI (1/2)");
    EXPECT_EQ(report->rowHeader(1), "STOP (1/2)");
    const QVector<ValidationRow> errors = report->errors();
    ASSERT_EQ(errors.size(), 2); // rows with an index outside the vocabulary are not errors
    EXPECT_EQ(errors[0].sampleId, "v2");
    EXPECT_EQ(errors[1].sampleId, "v4");
    // 0.61237 is shown as a percentage rounded to two decimals: 61.237 gives 61.24%.
    EXPECT_EQ(confidenceText(errors[0].confidence), "61.24%");
    // The error count is taken over all 6 rows, including the two whose indices are outside the
    // vocabulary.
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
    // Three matrix rows for two classes make parsing fail.
    EXPECT_FALSE(parseValidationReport(twoClassReport(rows, {QJsonArray{1, 0}, QJsonArray{0, 1}, QJsonArray{0, 0}})));
}

} // namespace
