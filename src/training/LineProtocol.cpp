/*
 * Turns single output lines of the child processes into typed records, and a finished run into a
 * pass or fail result. readDiagnosticsLine matches the line's prefix against the run kind, hands
 * the payload to the JSON or epoch helpers, and otherwise keeps the line as log text.
 * readTrainerLine logs every line and also picks out "Epoch n/total" progress. Both flag a line
 * equal to the run's pass tag, which diagnosticsResult later requires along with a clean exit.
 */
#include "training/LineProtocol.h"

#include "common/Json.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <optional>

namespace {

const QByteArray kMetricPrefix = QByteArrayLiteral("SNX_METRIC ");
const QByteArray kValidationPrefix = QByteArrayLiteral("SNX_VALIDATION ");
const QByteArray kEpochPrefix = QByteArrayLiteral("SNX_EPOCH ");

QString logText(const QByteArray &line)
{
    return QString::fromUtf8(line).trimmed();
}

// The JSON object after the prefix; nothing when the payload is not one.
std::optional<QJsonObject> payloadObject(const QByteArray &payload)
{
    QJsonDocument document;
    parseJsonText(payload, &document);
    // A default-constructed document is not an object, so the result depends only on whether
    // parseJsonText leaves an object in it; an array or scalar payload yields nothing.
    return document.isObject() ? std::optional<QJsonObject>(document.object()) : std::nullopt;
}

DiagnosticsLine metricLine(const QByteArray &payload)
{
    DiagnosticsLine result;
    const std::optional<QJsonObject> row = payloadObject(payload);
    // An unparsable payload becomes Dropped rather than Log, which keeps the raw data line out of
    // the log.
    result.kind = row ? DiagnosticsLine::Kind::Metric : DiagnosticsLine::Kind::Dropped;
    if (row)
        result.metric = metricRowFromJson(*row);
    return result;
}

DiagnosticsLine validationLine(const QByteArray &payload)
{
    DiagnosticsLine result;
    const std::optional<QJsonObject> report = payloadObject(payload);
    result.kind = report ? DiagnosticsLine::Kind::Validation : DiagnosticsLine::Kind::Dropped;
    if (report)
        result.report = receivedValidation(*report);
    return result;
}

DiagnosticsLine epochLine(const QByteArray &line)
{
    DiagnosticsLine result;
    result.kind = DiagnosticsLine::Kind::Dropped;
    // simplified() trims and collapses white space, so "SNX_EPOCH  3   10\r" gives exactly
    // SNX_EPOCH, 3 and 10; a field that is not a number reads as 0 through toInt.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() == 3) {
        result.kind = DiagnosticsLine::Kind::Epoch;
        result.value = fields[1].toInt();
        result.total = fields[2].toInt();
    }
    return result;
}

} // namespace

bool isPassLine(const QByteArray &line, const char *tag)
{
    return line.trimmed() == QByteArray(tag);
}

const char *diagnosticsPassTag(DiagnosticsRunKind kind)
{
    switch (kind) {
    case DiagnosticsRunKind::Evaluation:
        return kEvaluationPassTag;
    case DiagnosticsRunKind::CnnTraining:
        return kCnnPassTag;
    case DiagnosticsRunKind::Probe:
        break;
    }
    return kProbePassTag;
}

DiagnosticsLine readDiagnosticsLine(const QByteArray &line, DiagnosticsRunKind kind)
{
    const bool trainingActive = kind != DiagnosticsRunKind::Probe;
    DiagnosticsLine result;
    // Metric lines are used only in CNN training, validation lines only in evaluation, and epoch
    // lines in both; in a probe all three fall through to the log as text.
    if (kind == DiagnosticsRunKind::CnnTraining && line.startsWith(kMetricPrefix))
        result = metricLine(line.mid(kMetricPrefix.size()));
    else if (kind == DiagnosticsRunKind::Evaluation && line.startsWith(kValidationPrefix))
        result = validationLine(line.mid(kValidationPrefix.size()));
    else if (trainingActive && line.startsWith(kEpochPrefix))
        result = epochLine(line);
    else
        result.text = logText(line);
    // Checked on every line whatever branch ran; no pass tag starts with a data prefix, so a pass
    // line is also logged.
    result.pass = isPassLine(line, diagnosticsPassTag(kind));
    return result;
}

TrainerLine readTrainerLine(const QByteArray &line)
{
    // Matched against the trimmed text and anchored at its start: "Epoch 3/10 - loss 0.4" gives
    // value 3 and total 10, while a line with text before "Epoch" is only logged.
    static const QRegularExpression epoch(QStringLiteral("^Epoch (\\d+)/(\\d+)"));
    TrainerLine result;
    result.text = logText(line);
    result.pass = isPassLine(line, kAutoPassTag);
    const QRegularExpressionMatch match = epoch.match(result.text);
    if (match.hasMatch()) {
        result.epoch = true;
        result.value = match.captured(1).toInt();
        result.total = match.captured(2).toInt();
    }
    return result;
}

DiagnosticsResult diagnosticsResult(const QString &failureReason, bool normalExit, int exitCode, bool passSeen)
{
    // All four conditions are needed; a cancelled run that printed the pass tag still fails with
    // "Cancelled".
    if (failureReason.isEmpty() && normalExit && exitCode == 0 && passSeen)
        return {true, QStringLiteral("PASS")};
    return {false, failureReason.isEmpty() ? QStringLiteral("FAIL - see log") : failureReason};
}

DiagnosticsResult startFailureResult(const QString &failureReason)
{
    return {false, failureReason.isEmpty() ? QStringLiteral("Failed to start Python") : failureReason};
}
