/*
 * Tests how lines printed by Python runs are read. readDiagnosticsLine sorts a line, for a given
 * run kind, into a log, epoch, metric, validation or dropped line, and flags that run kind's pass
 * tag. readTrainerLine reads the automatic trainer's "Epoch n/m" progress and its own pass tag.
 * metricRowFromJson and metricHistory turn JSON rows into MetricRow values. diagnosticsResult and
 * startFailureResult turn how a process ended into a success flag and a result text.
 */
#include "training/LineProtocol.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

using Kind = DiagnosticsLine::Kind;

// One expected reading: the raw line, the run kind it is read for, and the expected kind, pass
// flag, text, value and total.
struct DiagnosticsCase {
    const char *line;
    DiagnosticsRunKind run;
    Kind kind;
    bool pass;
    const char *text;
    int value;
    int total;
};

TEST(LineProtocol, DiagnosticsLines)
{
    // Spaces around the line and a trailing carriage return are trimmed before matching. A pass
    // tag counts only as the whole trimmed line and only for its own run kind: SNX_CNN_PASS passes
    // for CnnTraining, but not for Probe or Evaluation.
    const DiagnosticsCase cases[] = {
        {"SNX_PROBE_PASS", DiagnosticsRunKind::Probe, Kind::Log, true, "SNX_PROBE_PASS", 0, 0},
        {"  SNX_PROBE_PASS \r", DiagnosticsRunKind::Probe, Kind::Log, true, "SNX_PROBE_PASS", 0, 0},
        {"done SNX_PROBE_PASS", DiagnosticsRunKind::Probe, Kind::Log, false, "done SNX_PROBE_PASS", 0, 0},
        {"SNX_CNN_PASS", DiagnosticsRunKind::Probe, Kind::Log, false, "SNX_CNN_PASS", 0, 0},
        {"SNX_CNN_PASS", DiagnosticsRunKind::CnnTraining, Kind::Log, true, "SNX_CNN_PASS", 0, 0},
        {"SNX_EVAL_PASS", DiagnosticsRunKind::Evaluation, Kind::Log, true, "SNX_EVAL_PASS", 0, 0},
        {"SNX_CNN_PASS", DiagnosticsRunKind::Evaluation, Kind::Log, false, "SNX_CNN_PASS", 0, 0},
        {"SNX_EPOCH 3 20", DiagnosticsRunKind::CnnTraining, Kind::Epoch, false, "", 3, 20},
        {"SNX_EPOCH  4\t20\r", DiagnosticsRunKind::Evaluation, Kind::Epoch, false, "", 4, 20},
        {"SNX_EPOCH 3", DiagnosticsRunKind::CnnTraining, Kind::Dropped, false, "", 0, 0},
        {"SNX_EPOCH 3 20 1", DiagnosticsRunKind::CnnTraining, Kind::Dropped, false, "", 0, 0},
        {"SNX_EPOCH 3 20", DiagnosticsRunKind::Probe, Kind::Log, false, "SNX_EPOCH 3 20", 0, 0},
        {"SNX_METRIC {\"epoch\": 1}\r", DiagnosticsRunKind::CnnTraining, Kind::Metric, false, "", 0, 0},
        {"SNX_METRIC {broken", DiagnosticsRunKind::CnnTraining, Kind::Dropped, false, "", 0, 0},
        {"SNX_METRIC [1]", DiagnosticsRunKind::CnnTraining, Kind::Dropped, false, "", 0, 0},
        {"SNX_METRIC {\"epoch\": 1}", DiagnosticsRunKind::Evaluation, Kind::Log, false, "SNX_METRIC {\"epoch\": 1}", 0, 0},
        {"SNX_VALIDATION {\"accuracy\": 0.5}", DiagnosticsRunKind::Evaluation, Kind::Validation, false, "", 0, 0},
        {"SNX_VALIDATION nope", DiagnosticsRunKind::Evaluation, Kind::Dropped, false, "", 0, 0},
        {"SNX_VALIDATION {}", DiagnosticsRunKind::CnnTraining, Kind::Log, false, "SNX_VALIDATION {}", 0, 0},
        {"  Loss: 1.5\r", DiagnosticsRunKind::Probe, Kind::Log, false, "Loss: 1.5", 0, 0},
        {"caf\xc3\xa9", DiagnosticsRunKind::Probe, Kind::Log, false, "caf\xc3\xa9", 0, 0},
    };
    // SNX_EPOCH needs exactly two integers separated by spaces or tabs; with one or three it is
    // dropped, and for a Probe run it stays a log line. SNX_METRIC is read for CnnTraining and
    // SNX_VALIDATION for Evaluation; each stays a log line for the other kind, and a payload that
    // is not a JSON object is dropped.
    for (const DiagnosticsCase &c : cases) {
        SCOPED_TRACE(c.line);
        const DiagnosticsLine line = readDiagnosticsLine(QByteArray(c.line), c.run);
        // Epoch, metric, validation and dropped lines carry empty text; only log lines keep the
        // trimmed text.
        EXPECT_EQ(line.kind, c.kind);
        EXPECT_EQ(line.pass, c.pass);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.value, c.value);
        EXPECT_EQ(line.total, c.total);
    }
}

TEST(LineProtocol, DataLinesCarryTheirValues)
{
    // A trailing carriage return does not stop the JSON from being read; the lr value is accepted
    // but not checked here.
    const DiagnosticsLine metric = readDiagnosticsLine(
        "SNX_METRIC {\"epoch\": 2, \"train_loss\": 0.25, \"validation_loss\": 0.5, \"train_accuracy\": 0.75, "
        "\"validation_accuracy\": 0.625, \"lr\": 0.001}\r",
        DiagnosticsRunKind::CnnTraining);
    EXPECT_EQ(metric.metric.epoch, 2);
    EXPECT_EQ(metric.metric.trainLoss, 0.25);
    EXPECT_EQ(metric.metric.validationLoss, 0.5);
    EXPECT_EQ(metric.metric.trainAccuracy, 0.75);
    EXPECT_EQ(metric.metric.validationAccuracy, 0.625);
    // report.report holds the received state, and its inner report holds the class names, the
    // matrix and the accuracy.
    const DiagnosticsLine report = readDiagnosticsLine(
        R"(SNX_VALIDATION {"classes": [{"name": "GO"}], "matrix": [[3]], "accuracy": 0.75})", DiagnosticsRunKind::Evaluation);
    ASSERT_EQ(report.report.state, ReceivedValidation::State::Readable);
    EXPECT_EQ(report.report.report.classNames, QStringList{"GO"});
    EXPECT_EQ(report.report.report.matrix, QVector<QVector<int>>{{3}});
    EXPECT_EQ(report.report.report.accuracy, 0.75);
}

// An empty object is no report; an object whose matrix does not fit its classes is a report received that
// cannot be shown; an object without classes and matrix reads as an empty report.
TEST(LineProtocol, ValidationPayloadsAreNoReportUnreadableOrAReport)
{
    using State = ReceivedValidation::State;
    // A payload that is not a JSON object is dropped and leaves the state at None.
    const struct {
        const char *line;
        DiagnosticsLine::Kind kind;
        State state;
    } cases[] = {
        {"SNX_VALIDATION {}", DiagnosticsLine::Kind::Validation, State::None},
        {R"(SNX_VALIDATION {"classes": [{"name": "GO"}], "matrix": []})", DiagnosticsLine::Kind::Validation,
         State::Unreadable},
        {R"(SNX_VALIDATION {"classes": [], "matrix": [[1]]})", DiagnosticsLine::Kind::Validation, State::Unreadable},
        {R"(SNX_VALIDATION {"split": "validation"})", DiagnosticsLine::Kind::Validation, State::Readable},
        {"SNX_VALIDATION [1]", DiagnosticsLine::Kind::Dropped, State::None},
        {"SNX_VALIDATION nope", DiagnosticsLine::Kind::Dropped, State::None},
    };
    for (const auto &c : cases) {
        const DiagnosticsLine line = readDiagnosticsLine(c.line, DiagnosticsRunKind::Evaluation);
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.report.state, c.state) << c.line;
    }
}

TEST(LineProtocol, MissingOrMistypedMetricValuesReadAsZero)
{
    // An epoch of 1.5 is not an integer and a quoted loss is not a number, so both read as 0, as
    // do the null accuracy and the absent validation loss.
    const MetricRow row = metricRowFromJson(QJsonDocument::fromJson(
        R"({"epoch": 1.5, "train_loss": "0.25", "validation_accuracy": null})").object());
    EXPECT_EQ(row.epoch, 0);
    EXPECT_EQ(row.trainLoss, 0.0);
    EXPECT_EQ(row.validationLoss, 0.0);
    EXPECT_EQ(row.validationAccuracy, 0.0);
    // metricHistory keeps the order of the history array. A row without train_loss reads it as 0,
    // and an object without history gives an empty list.
    const QJsonObject metrics = QJsonDocument::fromJson(R"({"history": [{"epoch": 1}, {"epoch": 2, "train_loss": 1.5}]})").object();
    const QVector<MetricRow> history = metricHistory(metrics);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[1].epoch, 2);
    EXPECT_EQ(history[1].trainLoss, 1.5);
    EXPECT_TRUE(metricHistory(QJsonObject()).isEmpty());
}

TEST(LineProtocol, TrainerLines)
{
    struct Case {
        const char *line;
        const char *text;
        bool pass;
        bool epoch;
        int value;
        int total;
    };
    // Progress comes only from a line starting with "Epoch n/m" with both numbers integers,
    // whatever follows. Text before it, as in "Best Epoch", or a non-integer leaves a plain line.
    // SNX_AUTO_PASS passes only as the whole trimmed line, and the diagnostics tags and SNX_EPOCH
    // mean nothing to this reader.
    const Case cases[] = {
        {"Epoch 3/20 | validation 81.5% | loss 0.51234\r", "Epoch 3/20 | validation 81.5% | loss 0.51234", false,
         true, 3, 20},
        {"Epoch 12/12", "Epoch 12/12", false, true, 12, 12},
        {"Epoch x/20", "Epoch x/20", false, false, 0, 0},
        {"Best Epoch 3/20", "Best Epoch 3/20", false, false, 0, 0},
        {" SNX_AUTO_PASS ", "SNX_AUTO_PASS", true, false, 0, 0},
        {"SNX_AUTO_PASS!", "SNX_AUTO_PASS!", false, false, 0, 0},
        {"SNX_PROBE_PASS", "SNX_PROBE_PASS", false, false, 0, 0},
        {"SNX_EPOCH 1 2", "SNX_EPOCH 1 2", false, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Trainer lines keep their trimmed text even when they report an epoch.
        const TrainerLine line = readTrainerLine(QByteArray(c.line));
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.pass, c.pass);
        EXPECT_EQ(line.epoch, c.epoch);
        EXPECT_EQ(line.value, c.value);
        EXPECT_EQ(line.total, c.total);
    }
}

TEST(LineProtocol, DiagnosticsResults)
{
    struct Case {
        const char *reason;
        bool normalExit;
        int exitCode;
        bool pass;
        bool success;
        const char *text;
    };
    // Only a normal exit with code 0 and a seen pass line gives PASS; any other ending without a
    // reason gives "FAIL - see log". A non-empty reason, such as a cancel or a timeout, becomes
    // the text and fails even when everything else would pass.
    const Case cases[] = {
        {"", true, 0, true, true, "PASS"},
        {"", true, 0, false, false, "FAIL - see log"},
        {"", true, 1, true, false, "FAIL - see log"},
        {"", false, 0, true, false, "FAIL - see log"},
        {"Cancelled", false, 9, true, false, "Cancelled"},
        {"Timed out (180 s)", true, 0, true, false, "Timed out (180 s)"},
    };
    for (const Case &c : cases) {
        const DiagnosticsResult result =
            diagnosticsResult(QString::fromLatin1(c.reason), c.normalExit, c.exitCode, c.pass);
        EXPECT_EQ(result.success, c.success) << c.text;
        EXPECT_EQ(result.text, QString::fromLatin1(c.text));
    }
    // A start failure without a reason reads "Failed to start Python", and is not a success; a
    // given reason replaces that text.
    EXPECT_EQ(startFailureResult(QString()).text, QStringLiteral("Failed to start Python"));
    EXPECT_EQ(startFailureResult(QStringLiteral("Cancelled")).text, QStringLiteral("Cancelled"));
    EXPECT_FALSE(startFailureResult(QString()).success);
}

} // namespace
