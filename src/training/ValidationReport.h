#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// The SNX_VALIDATION report of a CNN run on VALIDATION as the tab shows it: the confusion matrix, the
// misclassified rows and the summary (the way back from a row to its recording: ValidationSample.h).

struct ValidationRow {
    QString sampleId;
    QString pcmSha256;
    int actual = -1;
    int predicted = -1;
    double confidence = 0.0;
};

struct ValidationReport {
    QStringList classNames;
    QVector<QVector<int>> matrix; // [actual][predicted], one row and one column per class
    QVector<ValidationRow> rows;  // in manifest order
    double loss = 0.0;
    double accuracy = 0.0;
    int bestEpoch = 0;

    // Rows whose actual and predicted classes differ, both being valid class indices.
    QVector<ValidationRow> errors() const;
    int rowTotal(int actual) const;
    // "name (correct/total)" of a matrix row.
    QString rowHeader(int actual) const;
    QString summary() const;
};

// The report as shown; nothing when its matrix does not have one row per class.
std::optional<ValidationReport> parseValidationReport(const QJsonObject &report);

// What an SNX_VALIDATION line delivered. An empty object is no report. An object that does not read as a
// report is still a report received: it replaces an earlier one, and nothing of it is shown.
struct ReceivedValidation {
    enum class State { None, Unreadable, Readable };
    State state = State::None;
    ValidationReport report; // when Readable
};

ReceivedValidation receivedValidation(const QJsonObject &payload);

// "Confidence" column text: percent with 2 decimals.
QString confidenceText(double confidence);

inline constexpr char kValidationTitle[] = "Validation";
inline constexpr char kValidationFailedSummary[] = "Validation failed or cancelled. See Log.";
