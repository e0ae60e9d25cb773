/*
 * Sums the per-session acceptance counts of a training report into one ValidationAcceptance, and
 * formats the result as a status line or a warning. The warning is shown only when
 * acceptsFewCommands holds.
 */
#include "models/ValidationAcceptance.h"

#include <QJsonArray>

ValidationAcceptance validationAcceptance(const QJsonObject &trainingReport)
{
    ValidationAcceptance acceptance;
    const QJsonValue sessions = trainingReport.value(QStringLiteral("validation_sessions"));
    // A missing or empty array leaves recorded false, so acceptanceText and acceptanceWarning both
    // return empty.
    if (!sessions.isArray() || sessions.toArray().isEmpty())
        return acceptance;
    acceptance.recorded = true;
    for (const QJsonValue &entry : sessions.toArray()) {
        const QJsonObject session = entry.toObject();
        // toInt yields 0 for a missing or non-integer field, so such a field adds nothing to the
        // sums.
        acceptance.commands += session.value(QStringLiteral("commands")).toInt();
        acceptance.correctAccepted += session.value(QStringLiteral("correct_accepted")).toInt();
        acceptance.wrongAccepts += session.value(QStringLiteral("wrong_accepts")).toInt();
    }
    const QJsonValue threshold =
        trainingReport.value(QStringLiteral("validation_acceptance")).toObject().value(QStringLiteral("threshold"));
    // Without a numeric threshold the default 0.95 stays.
    if (threshold.isDouble())
        acceptance.threshold = threshold.toDouble();
    return acceptance;
}

QString acceptanceText(const ValidationAcceptance &acceptance)
{
    if (!acceptance.recorded)
        return QString();
    return QStringLiteral("commands accepted-correct %1 / %2 at %3%, wrong accepts %4")
        .arg(acceptance.correctAccepted)
        .arg(acceptance.commands)
        .arg(QString::number(acceptance.threshold * 100.0, 'g', 4))
        .arg(acceptance.wrongAccepts);
}

bool acceptsFewCommands(const ValidationAcceptance &acceptance)
{
    // Strictly fewer than half: 4 of 9 gives 8 < 9 and warns, 5 of 9 does not, and zero commands
    // never warns.
    return acceptance.recorded && acceptance.commands > 0 && 2 * acceptance.correctAccepted < acceptance.commands;
}

QString acceptanceWarning(const ValidationAcceptance &acceptance)
{
    if (!acceptsFewCommands(acceptance))
        return QString();
    return QStringLiteral("Warning: this model accepts only %1 of its %2 validation commands at the %3% threshold, "
                          "so live it will refuse most commands. Record more sessions per class, then TRAIN again.")
        .arg(acceptance.correctAccepted)
        .arg(acceptance.commands)
        .arg(QString::number(acceptance.threshold * 100.0, 'g', 4));
}
