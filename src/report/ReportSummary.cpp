/*
 * Writes the summary table and warning that open the model report, and the held-out TEST section.
 * Both read the TEST result from the context and print a not-evaluated text when it is absent. The
 * summary also reads stored validation accuracy from the model metadata and acceptance counts from
 * the training report. Counts, shares and thresholds are all formatted by the small helpers below,
 * so every table uses the same notation.
 */
#include "report/ReportSummary.h"

#include "models/ValidationAcceptance.h"

#include <QDateTime>

namespace {

using Rows = QVector<QStringList>;

QString percentOf(double fraction)
{
    // Converts a fraction to a percent with two decimals, so 0.77777 gives "77.78%".
    return QString::number(fraction * 100.0, 'f', 2) + QLatin1Char('%');
}

QString classList(const LoadedModel &model)
{
    QStringList names;
    for (const ClassRecord &record : model.classRecords())
        names << record.name;
    // Puts the count first, then the names, so three classes give "3: a, b, c".
    return QStringLiteral("%1: %2").arg(names.size()).arg(names.join(QStringLiteral(", ")));
}

QString thresholdLabel(double threshold)
{
    // Four significant digits print 0.95 as "95%" and 0.999 as "99.9%", hiding the binary rounding
    // of the product.
    return QString::number(threshold * 100.0, 'g', 4) + QLatin1Char('%');
}

void tallyRows(Rows &rows, const TestTally &tally, double threshold)
{
    // Produces a suffix such as " (95%)" that tags each acceptance row with the threshold it was
    // counted at.
    const QString at = QStringLiteral(" (") + thresholdLabel(threshold) + QLatin1Char(')');
    rows.push_back({QStringLiteral("Top-1 correct / clips"), countShare(tally.correct, tally.clips)});
    rows.push_back({QStringLiteral("Commands accepted-correct") + at, countShare(tally.correctAccepted, tally.commands)});
    rows.push_back({QStringLiteral("Wrong accepts") + at, QString::number(tally.wrongAccepts)});
}

// "2026-12-13 16:00 UTC" from the stored ISO time; the stored text as it is when it does not read as one.
QString evaluatedAt(const QString &createdUtc)
{
    // Parses the ISO text and converts it to UTC for display; when parsing fails, the stored text
    // is shown unchanged.
    const QDateTime time = QDateTime::fromString(createdUtc, Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC")
                          : createdUtc;
}

} // namespace

QString countShare(int count, int total)
{
    // A zero total gives N/A instead of dividing; otherwise 3 of 4 gives "3 / 4 (75.00%)".
    return QStringLiteral("%1 / %2 (%3)")
        .arg(count)
        .arg(total)
        .arg(total > 0 ? percentOf(double(count) / total) : QStringLiteral("N/A"));
}

void reportSummary(ReportDocument &doc, const LoadedModel &model, const ModelReportContext &context)
{
    // The stored value is a fraction. Anything that is not a JSON number, including a missing key,
    // is reported as not recorded.
    const QJsonValue validation = model.metadata.value(QStringLiteral("validation_accuracy"));
    const ValidationAcceptance acceptance = validationAcceptance(model.trainingReport);
    const QString at = QStringLiteral(" (") + thresholdLabel(acceptance.threshold) + QLatin1Char(')');
    Rows rows{{QStringLiteral("Property"), QStringLiteral("Value")},
              {QStringLiteral("Classes"), classList(model)},
              {QStringLiteral("Validation accuracy (stored)"),
               validation.isDouble() ? percentOf(validation.toDouble()) : QStringLiteral("Not recorded")}};
    // With recorded acceptance there are two rows carrying the threshold; without it, a single row
    // says not recorded.
    if (acceptance.recorded) {
        rows.push_back({QStringLiteral("Validation commands accepted-correct") + at,
                        countShare(acceptance.correctAccepted, acceptance.commands)});
        rows.push_back({QStringLiteral("Validation wrong accepts") + at, QString::number(acceptance.wrongAccepts)});
    } else {
        rows.push_back({QStringLiteral("Validation commands accepted-correct"), QStringLiteral("Not recorded")});
    }
    // The arg call with two strings fills %1 and %2 at once; the int arg that follows then fills
    // %3 with the wrong-accept count.
    rows.push_back({QStringLiteral("TEST (held-out)"),
                    context.test ? QStringLiteral("top-1 %1; commands accepted-correct %2; wrong accepts %3")
                                       .arg(countShare(context.test->total.correct, context.test->total.clips),
                                            countShare(context.test->total.correctAccepted, context.test->total.commands))
                                       .arg(context.test->total.wrongAccepts)
                                 : QStringLiteral("Not evaluated")});
    doc.heading(2, QStringLiteral("Summary"));
    doc.table(rows);
    // The warning follows the table as its own paragraph, and only when acceptanceWarning returns
    // some text.
    const QString warning = acceptanceWarning(acceptance);
    if (!warning.isEmpty())
        doc.paragraph(warning);
}

void heldOutTest(ReportDocument &doc, const ModelReportContext &context)
{
    doc.heading(2, QStringLiteral("10. TEST evaluation (held-out)"));
    // Without a stored TEST result, the section holds only the instruction for producing one.
    if (!context.test) {
        doc.paragraph(QStringLiteral("TEST not evaluated for this model. Evaluate TEST on the Training tab decides every "
                                     "TEST clip of the saved dataset with this model."));
        return;
    }
    const TestEvaluation &test = *context.test;
    doc.paragraph(QStringLiteral("Held-out: the trainer never reads TEST. The native recognizer decided every active TEST "
                                 "clip of the dataset with this model (evaluated %1).")
                      .arg(evaluatedAt(test.createdUtc)));
    Rows facts{{QStringLiteral("Metric"), QStringLiteral("Value")},
               {QStringLiteral("TEST clips"), QString::number(test.total.clips)}};
    // Adds the top-1, accepted-correct and wrong-accept rows, all tagged with the TEST threshold.
    tallyRows(facts, test.total, test.threshold);
    if (test.skipped > 0)
        facts.push_back({QStringLiteral("TEST clips of classes the model does not know (not evaluated)"),
                         QString::number(test.skipped)});
    doc.table(facts);
    // The header is the corner label plus the class names. Each following row begins with its
    // class name and then its counts, so actual classes run down and predicted classes run across.
    Rows cells{QStringList{QStringLiteral("Actual / Predicted")} + test.classes};
    for (int r = 0; r < test.confusion.size(); ++r) {
        QStringList row{test.classes[r]};
        for (int count : test.confusion[r])
            row << QString::number(count);
        cells.push_back(row);
    }
    doc.table(cells);
    const QString at = QStringLiteral(" (") + thresholdLabel(test.threshold) + QLatin1Char(')');
    Rows sessions{{QStringLiteral("Microphone"), QStringLiteral("Session"), QStringLiteral("Top correct / clips"),
                   QStringLiteral("Correct accepted / commands") + at, QStringLiteral("Wrong accepts") + at}};
    for (const TestTally &tally : test.sessions)
        sessions.push_back({tally.device, tally.session, QStringLiteral("%1 / %2").arg(tally.correct).arg(tally.clips),
                            tally.commands > 0 ? QStringLiteral("%1 / %2").arg(tally.correctAccepted).arg(tally.commands)
                                               : QStringLiteral("N/A"),
                            QString::number(tally.wrongAccepts)});
    doc.heading(3, QStringLiteral("TEST by microphone and session"));
    doc.table(sessions);
}
