/*
 * Turns the JSON object of an SNX_VALIDATION line into a ValidationReport and derives the texts
 * the validation page shows. receivedValidation() tells an empty payload (no report) apart from
 * one that parses and one that does not. The report's methods then compute the errors, the matrix
 * row totals, the row headers and the summary from the parsed fields alone.
 */
#include "training/ValidationReport.h"

#include <QJsonArray>

std::optional<ValidationReport> parseValidationReport(const QJsonObject &object)
{
    ValidationReport report;
    for (const QJsonValue &entry : object.value(QLatin1String("classes")).toArray())
        report.classNames << entry.toObject().value(QLatin1String("name")).toString();
    const QJsonArray matrix = object.value(QLatin1String("matrix")).toArray();
    const int classes = int(report.classNames.size());
    // The matrix must have exactly one row per class name, so three names with two matrix rows
    // return nothing. When both "classes" and "matrix" are missing, both counts are zero, the
    // check passes and an empty report results.
    if (matrix.size() != classes)
        return std::nullopt;
    for (const QJsonValue &line : matrix) {
        QVector<int> counts(classes, 0);
        const QJsonArray cells = line.toArray();
        // Each row is padded with zeros or cut to the class count, so the matrix is always square.
        // With three classes, a row [4] becomes [4, 0, 0].
        for (int column = 0; column < classes && column < cells.size(); ++column)
            counts[column] = cells[column].toInt();
        report.matrix << counts;
    }
    for (const QJsonValue &entry : object.value(QLatin1String("rows")).toArray()) {
        const QJsonObject row = entry.toObject();
        // Missing class indices read as -1, which errors() treats as out of range, so such a row
        // is never counted as an error.
        report.rows << ValidationRow{row.value(QLatin1String("sample_id")).toString(),
                                     row.value(QLatin1String("pcm_sha256")).toString(),
                                     row.value(QLatin1String("actual")).toInt(-1),
                                     row.value(QLatin1String("predicted")).toInt(-1),
                                     row.value(QLatin1String("confidence")).toDouble()};
    }
    report.loss = object.value(QLatin1String("loss")).toDouble();
    report.accuracy = object.value(QLatin1String("accuracy")).toDouble();
    report.bestEpoch = object.value(QLatin1String("best_epoch")).toInt();
    return report;
}

ReceivedValidation receivedValidation(const QJsonObject &payload)
{
    ReceivedValidation received;
    if (payload.isEmpty())
        return received;
    const std::optional<ValidationReport> report = parseValidationReport(payload);
    received.state = report ? ReceivedValidation::State::Readable : ReceivedValidation::State::Unreadable;
    // An unreadable payload still carries an empty default report, so it replaces an earlier
    // report and leaves nothing to show.
    received.report = report.value_or(ValidationReport());
    return received;
}

QVector<ValidationRow> ValidationReport::errors() const
{
    // An index counts only inside 0..classNames.size()-1, so rows with -1 or a class beyond the
    // list are skipped.
    const auto valid = [this](int index) { return index >= 0 && index < classNames.size(); };
    QVector<ValidationRow> result;
    for (const ValidationRow &row : rows)
        if (valid(row.actual) && valid(row.predicted) && row.actual != row.predicted)
            result << row;
    return result;
}

int ValidationReport::rowTotal(int actual) const
{
    int total = 0;
    // QVector::value() gives an empty row for an index out of range, so the total is then 0 rather
    // than a failed access.
    for (int count : matrix.value(actual))
        total += count;
    return total;
}

QString ValidationReport::rowHeader(int actual) const
{
    // For actual 1, name "dog" and matrix row [2, 7, 1], the header is "dog (7/10)". An index out
    // of range gives an empty name and " (0/0)".
    return classNames.value(actual)
        + QStringLiteral(" (%1/%2)").arg(matrix.value(actual).value(actual)).arg(rowTotal(actual));
}

QString ValidationReport::summary() const
{
    // Accuracy is stored as a fraction and shown as a percent with two decimals, so 0.9123 becomes
    // 91.23%. The error count uses errors(), so rows with invalid indices are in the total but
    // never among the errors.
    return QStringLiteral("VALIDATION | best epoch %1 | accuracy %2% | loss %3 | errors %4/%5 | Rows actual, "
                          "columns predicted. TEST untouched.")
        .arg(bestEpoch)
        .arg(accuracy * 100.0, 0, 'f', 2)
        .arg(loss, 0, 'f', 5)
        .arg(errors().size())
        .arg(rows.size());
}

QString confidenceText(double confidence)
{
    return QString::number(confidence * 100.0, 'f', 2) + QLatin1Char('%');
}
