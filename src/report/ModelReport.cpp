/*
 * Builds the model report as one HTML page and a plain-text copy, from a loaded model plus its
 * surrounding context. Small helpers turn stored JSON values into display text and fall back to
 * "Not recorded" when a value is absent or of the wrong type, so a partial or older training
 * report still renders. Each numbered section is a function that appends headings, tables,
 * paragraphs or figures to one shared ReportDocument. buildModelReport calls these functions in a
 * fixed order, and that order is what numbers the sections. The confusion matrix is checked once
 * against the recorded count and accuracy, and only a checked matrix feeds the per-class tables
 * and the heat map.
 */
#include "report/ModelReport.h"

#include "common/Version.h"
#include "models/BuiltinModel.h"
#include "report/ReportDocument.h"
#include "models/ValidationAcceptance.h"
#include "report/ReportFigures.h"
#include "report/ReportSummary.h"
#include "report/ThresholdSection.h"
#include "report/WeightStatistics.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <optional>

namespace {

using Rows = QVector<QStringList>;

// A small stylesheet so the page reads like a document in any browser; the body's own style stays.
const char kDocumentStart[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sonavex - Model Report</title><style>"
    "body{max-width:60em;margin:2em auto;padding:0 1em;color:#222;line-height:1.45}"
    "h1{font-size:1.6em;border-bottom:2px solid #3b6ea8;padding-bottom:.2em}"
    "h2{font-size:1.25em;margin-top:1.8em;color:#24496f}h3{font-size:1.05em}"
    "table{margin:.6em 0 1em;font-size:.92em}th{background:#e8eef5;text-align:left}"
    "td,th{border:1px solid #b8c4d0;vertical-align:top}tr:nth-child(even) td{background:#f7f9fb}"
    "img{max-width:100%}"
    "</style></head><body style=\"font-family:sans-serif\">";
// Closes what kDocumentStart opens; both wrap the body in the no-model case and in the full
// report.
const char kDocumentEnd[] = "</body></html>";
// With no model loaded this one sentence is the whole report, both as HTML body and as plain text.
const char kNoModel[] = "No model loaded. Open a project or train a model first.";
// Shown where a ratio has a zero denominator or a live accuracy has no valid trials.
const char kNotAvailable[] = "N/A";

// Two decimals with no clamping, so 0.9234 gives "92.34%" and a stored 1.2 would give "120.00%".
QString percent(double fraction)
{
    return QString::number(fraction * 100.0, 'f', 2) + QLatin1Char('%');
}

// A fraction as a percentage, or "Not recorded" when the value is not a number.
QString storedPercent(const QJsonValue &value)
{
    return value.isDouble() ? percent(value.toDouble()) : QStringLiteral("Not recorded");
}

// With decimals below zero, whole numbers under 1e15 in magnitude print through qint64, so
// 12345678901.0 gives "12345678901" rather than the exponent form 'g' would use. The bound keeps
// the cast exact and inside qint64. Other values get 10 significant digits. A non-negative
// decimals fixes the digits instead, e.g. 0.123456 with 5 gives "0.12346".
QString storedNumber(const QJsonValue &value, int decimals = -1)
{
    if (!value.isDouble())
        return QStringLiteral("Not recorded");
    const double number = value.toDouble();
    if (decimals < 0)
        return number == std::floor(number) && std::abs(number) < 1e15 ? QString::number(qint64(number))
                                                                          : QString::number(number, 'g', 10);
    return QString::number(number, 'f', decimals);
}

// Any JSON value as one line: texts as they are, numbers plainly, the rest as compact JSON; "Not recorded"
// when the key is absent.
QString jsonText(const QJsonValue &value)
{
    // Undefined is what QJsonObject::value returns for a missing key, so only absence reads "Not
    // recorded"; an explicit JSON null falls to the default and prints "null".
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("Not recorded");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return storedNumber(value);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        // Arrays and objects print as compact JSON, e.g. [1, 2] becomes "[1,2]", keeping one table
        // cell per value.
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QStringLiteral("null");
    }
}

// Positive denominators only: 3 of 4 gives "75.00%"; zero gives "N/A" instead of a division
// result.
QString ratioText(double numerator, double denominator)
{
    return denominator > 0.0 ? percent(numerator / denominator) : QString::fromLatin1(kNotAvailable);
}

// The band text comes from the model's metadata, and only while the loaded filter is enabled.
QString loadedBand(const LoadedModel &model)
{
    return model.filter.enabled ? metadataBandPair(model.metadata) : QStringLiteral("OFF");
}

// Reads the project's options rather than the model, e.g. lowHz 100 and highHz 4000 give
// "100-4000".
QString nextTrainBand(const TrainingOptions &options)
{
    return options.bandEnabled ? QStringLiteral("%1-%2").arg(options.lowHz).arg(options.highHz) : QStringLiteral("OFF");
}

// The "Supplied model" text is also compared in training(), so changing it here changes which
// models show stored TEST accuracy there.
QString modelSource(const LoadedModel &model)
{
    if (!model.isLoaded())
        return QStringLiteral("None");
    if (model.sourceLabel == QLatin1String(builtinmodel::commandLabel)
        || model.sourceLabel == QLatin1String(builtinmodel::projectLabel))
        return QStringLiteral("Supplied model");
    return QStringLiteral("Project");
}

// Names in classRecords order; confusion rows, columns and count tables use this order as their
// index.
QStringList classNames(const LoadedModel &model)
{
    QStringList names;
    for (const ClassRecord &record : model.classRecords())
        names << record.name;
    return names;
}

// ---- 1. Identification and model status

QString acceptanceRow(const LoadedModel &model)
{
    // An empty acceptance text means the training report holds nothing usable, shown as "Not
    // recorded".
    const QString text = acceptanceText(validationAcceptance(model.trainingReport));
    return text.isEmpty() ? QStringLiteral("Not recorded") : text;
}

void identification(ReportDocument &doc, const LoadedModel &model, const ModelReportContext &context)
{
    const int c = model.classCount;
    // The parameter counts follow the architecture table: 336 + 2664 + 7008 + 12320 = 22328, plus
    // 33 per class for the final Linear (32 weights and one bias). Folding BatchNorm drops its two
    // per-channel parameters over 12 + 24 + 32 channels, 136 in all, giving 22192. The 10680 is 40
    // × 257 mel weights plus 400 Hann samples.
    Rows rows{{QStringLiteral("Property"), QStringLiteral("Value")},
              {QStringLiteral("Model source"), modelSource(model)},
              {QStringLiteral("Architecture"), jsonText(model.metadata.value(QStringLiteral("model")))},
              {QStringLiteral("Native format"), QString::fromLatin1(model.clipModel.left(8))},
              {QStringLiteral("Weights SHA256"), model.clipModelSha256()},
              {QStringLiteral("Class count"), QString::number(c)},
              {QStringLiteral("Native binary size"), QStringLiteral("%1 bytes").arg(model.clipModel.size())},
              {QStringLiteral("Trainable parameters (CNN including BatchNorm)"), QString::number(22328 + 33 * c)},
              {QStringLiteral("Native CNN coefficients (BatchNorm folded)"), QString::number(22192 + 33 * c)},
              {QStringLiteral("Mel bank + Hann coefficients"), QStringLiteral("10680 Float32")},
              {QStringLiteral("Validation accuracy (stored)"),
               storedPercent(model.metadata.value(QStringLiteral("validation_accuracy")))},
              {QStringLiteral("Validation commands accepted-correct, wrong accepts"), acceptanceRow(model)},
              {QStringLiteral("Filter loaded / next TRAIN"),
               loadedBand(model) + QStringLiteral(" / ") + nextTrainBand(context.nextTraining)}};
    // Compared only with a project open; the JSON arrays must be equal in full, so the same
    // classes in another order still read "No".
    if (context.projectOpen) {
        const bool matches =
            classRecordsToJson(context.savedClasses) == model.metadata.value(QStringLiteral("class_records")).toArray();
        rows.push_back({QStringLiteral("Vocabulary matches saved project"), matches ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
    // An empty status string is treated as no dataset comparison.
    rows.push_back({QStringLiteral("Training dataset"),
                    context.datasetStatus.isEmpty() ? QStringLiteral("Unavailable") : context.datasetStatus});
    // A negative count is the context's marker for unavailable, so zero still prints as "0".
    rows.push_back({QStringLiteral("Feedback not included in this model"),
                    context.newFeedback < 0 ? QStringLiteral("Unavailable") : QString::number(context.newFeedback)});
    doc.heading(2, QStringLiteral("1. Identification and model status"));
    doc.table(rows);
}

// ---- 2. Acoustic frontend

void frontEnd(ReportDocument &doc, const LoadedModel &model)
{
    // Same band text as loadedBand, labelled as nominal because it comes from metadata rather than
    // from the coefficients.
    const QString band = model.filter.enabled ? metadataBandPair(model.metadata) + QStringLiteral(" Hz (nominal metadata)")
                                              : QStringLiteral("OFF");
    doc.heading(2, QStringLiteral("2. Acoustic frontend"));
    doc.table({{QStringLiteral("Parameter"), QStringLiteral("Value")},
               {QStringLiteral("PCM input"), QStringLiteral("16 kHz, signed 16-bit mono little endian; 32000 samples (2 s)")},
               {QStringLiteral("Band-pass"), band},
               {QStringLiteral("Filter implementation"),
                QStringLiteral("Causal HP2 + LP2; Float64 state, Float32 output; persistent in streaming, reset per "
                               "original clip")},
               {QStringLiteral("Alignment"),
                QStringLiteral("10 ms RMS; Gaussian sigma 1; threshold max(4*p20, 0.09*peak, 0.00015); center 3%-97% "
                               "energy quantiles; zero padding")},
               {QStringLiteral("STFT"),
                QStringLiteral("Symmetric Hann 400 samples (25 ms), hop 160 samples (10 ms), FFT 512, 198 frames")},
               {QStringLiteral("Mel filterbank"), QStringLiteral("40 triangular HTK bands, 60-7600 Hz; 257 FFT bins")},
               {QStringLiteral("Normalization"),
                QStringLiteral("10 log10(power), floor 1e-12 before log; subtract clip max, clamp [-65,0] dB, map to [0,1]")},
               {QStringLiteral("CNN input"), QStringLiteral("1 x 198 x 40 (7920 Float32 values)")}});
    // With the filter disabled the section ends without a coefficient table.
    if (!model.filter.enabled)
        return;
    Rows sos{{QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("a1"), QStringLiteral("a2")}};
    // Two second-order sections of five coefficients are stored flat: section 0 uses indexes 0 to
    // 4, section 1 uses 5 to 9. Twelve significant digits keep the printed values close to the
    // stored ones.
    for (int section = 0; section < 2; ++section) {
        QStringList row;
        for (int i = 0; i < 5; ++i)
            row << QString::number(model.filter.coefficients[std::size_t(5 * section + i)], 'g', 12);
        sos.push_back(row);
    }
    doc.table(sos);
}

// ---- 3. CNN architecture

void architecture(ReportDocument &doc, int classes)
{
    // The class count is text here because it fills the last layers' size columns and the final
    // Linear's configuration.
    const QString c = QString::number(classes);
    doc.heading(2, QStringLiteral("3. CNN architecture"));
    doc.paragraph(QStringLiteral("Geometry and coefficient counts are determined by the supported native model format; "
                                 "BatchNorm is folded into convolutions for inference, Dropout disabled."));
    // Output sizes follow from the listed kernels: Conv1 on 198 × 40 with kernel 5, stride 2 and
    // pad 2 gives (198 + 4 - 5) / 2 + 1 = 99 by (40 + 4 - 5) / 2 + 1 = 20, and each 2 × 2 pool
    // halves with rounding down, 99 to 49.
    doc.table({{QStringLiteral("Layer"), QStringLiteral("Configuration"), QStringLiteral("Output C x T x F / vector"),
                QStringLiteral("Trainable params")},
               {QStringLiteral("Input"), QStringLiteral("Log-Mel"), QStringLiteral("1 x 198 x 40"), QString()},
               {QStringLiteral("Conv1 + BN + ReLU"), QStringLiteral("5 x 5, stride 2, pad 2"), QStringLiteral("12 x 99 x 20"),
                QStringLiteral("336")},
               {QStringLiteral("MaxPool1"), QStringLiteral("2 x 2, stride 2"), QStringLiteral("12 x 49 x 10"), QString()},
               {QStringLiteral("Conv2 + BN + ReLU"), QStringLiteral("3 x 3, stride 1, pad 1"), QStringLiteral("24 x 49 x 10"),
                QStringLiteral("2664")},
               {QStringLiteral("MaxPool2"), QStringLiteral("2 x 2, stride 2"), QStringLiteral("24 x 24 x 5"), QString()},
               {QStringLiteral("Conv3 + BN + ReLU"), QStringLiteral("3 x 3, stride 1, pad 1"), QStringLiteral("32 x 24 x 5"),
                QStringLiteral("7008")},
               {QStringLiteral("AdaptiveAvgPool"), QStringLiteral("4 x 3"), QStringLiteral("32 x 4 x 3"), QString()},
               {QStringLiteral("Flatten + Dropout"), QStringLiteral("p=0.2 (training only)"), QStringLiteral("384"), QString()},
               {QStringLiteral("Linear + ReLU + Dropout"), QStringLiteral("384 -> 32; p=0.2"), QStringLiteral("32"),
                QStringLiteral("12320")},
               {QStringLiteral("Linear"), QStringLiteral("32 -> ") + c, c, QString::number(33 * classes)},
               {QStringLiteral("Softmax"), QStringLiteral("Inference scores"), c, QString()}});
    // The constant sums the listed layers: 12 × 99 × 20 × 25 = 594000, 24 × 49 × 10 × 108 =
    // 1270080, 32 × 24 × 5 × 216 = 829440 and 384 × 32 = 12288, together 2705808. The final Linear
    // adds 32 per class, computed in qint64.
    doc.paragraph(QStringLiteral("Dense convolution/linear MAC estimate: %1 per clip (includes padded positions; excludes "
                                 "FFT, pooling, activations and softmax). Not a measured runtime.")
                      .arg(2705808 + 32 * qint64(classes)));
}

// ---- 4. Native weight statistics

void weightTable(ReportDocument &doc, const LoadedModel &model)
{
    // Seven significant digits match Float32 precision.
    const auto g7 = [](double v) { return QString::number(v, 'g', 7); };
    Rows rows{{QStringLiteral("Layer (weights + biases)"), QStringLiteral("Count"), QStringLiteral("Minimum"),
               QStringLiteral("Maximum"), QStringLiteral("Mean"), QStringLiteral("Std dev (population)")}};
    // One row per entry of layerWeightStatistics, in the order it returns.
    for (const WeightStatistics &s : layerWeightStatistics(model.weights, model.classCount))
        rows.push_back({s.layer, QString::number(s.count), g7(s.minimum), g7(s.maximum), g7(s.mean), g7(s.deviation)});
    doc.heading(2, QStringLiteral("4. Native weight statistics"));
    doc.table(rows);
}

// ---- 5. Vocabulary

void vocabulary(ReportDocument &doc, const LoadedModel &model)
{
    // Index is the position in classRecords, the same order used for confusion rows and columns.
    Rows rows{{QStringLiteral("Index"), QStringLiteral("Class"), QStringLiteral("Type"), QStringLiteral("Stable ID")}};
    const QVector<ClassRecord> records = model.classRecords();
    for (int i = 0; i < records.size(); ++i)
        rows.push_back({QString::number(i), records[i].name, classTypeString(records[i].type), records[i].id});
    doc.heading(2, QStringLiteral("5. Vocabulary"));
    doc.table(rows);
}

// ---- 6. Training and validation

void trainingFacts(ReportDocument &doc, const QJsonObject &report)
{
    const auto value = [&report](const char *key) { return report.value(QLatin1String(key)); };
    const QJsonValue total = value("train_augmented_total");
    const QJsonValue originals = value("train_original");
    // Derived only when both counts are numbers, e.g. 1200 total and 300 originals give 900;
    // otherwise an undefined value makes storedNumber print "Not recorded".
    const QJsonValue synthetic = total.isDouble() && originals.isDouble()
        ? QJsonValue(total.toDouble() - originals.toDouble()) : QJsonValue();
    const QJsonValue backend = value("backend");
    // Backend accepts only a string; any other stored type shows "Not recorded" rather than its
    // JSON form.
    Rows rows{{QStringLiteral("Metric"), QStringLiteral("Value")},
              {QStringLiteral("Backend"), backend.isString() ? backend.toString() : QStringLiteral("Not recorded")},
              {QStringLiteral("Created UTC"), jsonText(value("created_utc"))},
              {QStringLiteral("TRAIN originals"), storedNumber(originals)},
              {QStringLiteral("TRAIN total with augmentation"), storedNumber(total)},
              {QStringLiteral("TRAIN synthetic"), storedNumber(synthetic)},
              {QStringLiteral("VALIDATION count"), storedNumber(value("validation_count"))},
              {QStringLiteral("TEST reserved"), storedNumber(value("test_reserved"))},
              {QStringLiteral("TEST evaluated"), jsonText(value("test_evaluated"))},
              {QStringLiteral("Best epoch"), storedNumber(value("best_epoch"))},
              {QStringLiteral("Best validation accuracy"), storedPercent(value("validation_accuracy"))},
              {QStringLiteral("Validation loss at selected epoch"), storedNumber(value("validation_loss"), 5)},
              {QStringLiteral("Training originals accuracy (selected model)"), storedPercent(value("train_original_accuracy"))},
              {QStringLiteral("TRAIN augmented total accuracy (selected model)"),
               storedPercent(value("train_augmented_accuracy"))},
              {QStringLiteral("Preparation + training duration [s]"), storedNumber(value("training_seconds"), 1)},
              {QStringLiteral("Training seed"), storedNumber(value("seed"))},
              {QStringLiteral("Augmentation seed"), storedNumber(value("augmentation_seed"))},
              {QStringLiteral("Feedback samples included"), QString::number(value("feedback_ids").toArray().size())}};
    // Each recorded setting gets its own row, in QJsonObject's sorted key order; a missing config
    // adds no rows.
    const QJsonObject config = value("training_config").toObject();
    for (auto it = config.begin(); it != config.end(); ++it)
        rows.push_back({QStringLiteral("Recorded training setting"), it.key() + QStringLiteral(": ") + jsonText(it.value())});
    doc.table(rows);
    // The table is written either way; without a config object a note marks the run as legacy.
    if (!value("training_config").isObject())
        doc.paragraph(QStringLiteral("Legacy run: detailed optimizer/configuration and training timing were not stored."));
}

void classCounts(ReportDocument &doc, const QJsonObject &report, const QStringList &names)
{
    // Without class_counts the section simply has no count table.
    const QJsonObject counts = report.value(QStringLiteral("class_counts")).toObject();
    if (counts.isEmpty())
        return;
    const QJsonArray train = counts.value(QStringLiteral("train")).toArray();
    const QJsonArray validation = counts.value(QStringLiteral("validation")).toArray();
    Rows rows{{QStringLiteral("Class"), QStringLiteral("TRAIN original"), QStringLiteral("VALIDATION")}};
    // at() past an array's end yields an undefined value, so shorter count arrays show "Not
    // recorded" cells instead of failing.
    for (int i = 0; i < names.size(); ++i)
        rows.push_back({names[i], storedNumber(train.at(i)), storedNumber(validation.at(i))});
    doc.table(rows);
}

void training(ReportDocument &doc, const LoadedModel &model)
{
    doc.heading(2, QStringLiteral("6. Training and validation"));
    // The note appears even when there is no training report.
    if (!model.reportNote.isEmpty())
        doc.paragraph(model.reportNote);
    // With no training report nothing is reconstructed from the dataset; only a supplied model's
    // stored TEST accuracy, if numeric, is quoted.
    if (model.trainingReport.isEmpty()) {
        doc.paragraph(QStringLiteral("Full training statistics not available for this model. No values are inferred from "
                                     "the current dataset."));
        const QJsonValue test = model.metadata.value(QStringLiteral("test_accuracy"));
        if (modelSource(model) == QLatin1String("Supplied model") && test.isDouble())
            doc.paragraph(QStringLiteral("Historical clip TEST accuracy stored in supplied model metadata: %1. Not a new or "
                                         "streaming evaluation.")
                              .arg(percent(test.toDouble())));
        return;
    }
    trainingFacts(doc, model.trainingReport);
    classCounts(doc, model.trainingReport, classNames(model));
}

// ---- 7. Validation confusion and per-class statistics

using Matrix = QVector<QVector<double>>;

// The stored matrix when it is C × C of whole numbers in 0..1e9 and agrees with the recorded validation
// count and accuracy (within 1e-6).
std::optional<Matrix> checkedConfusion(const QJsonObject &report, int classes)
{
    const QJsonArray rows = report.value(QStringLiteral("validation_confusion")).toArray();
    // The outer array must have one row per class; with zero classes the loop is skipped and the
    // zero total below rejects it.
    if (rows.size() != classes)
        return std::nullopt;
    Matrix matrix;
    double total = 0.0;
    double correct = 0.0;
    for (int r = 0; r < classes; ++r) {
        const QJsonArray row = rows[r].toArray();
        // toArray() of a non-array gives an empty array, but the explicit type check rejects it
        // even when classes is zero.
        if (!rows[r].isArray() || row.size() != classes)
            return std::nullopt;
        QVector<double> values;
        for (int c = 0; c < classes; ++c) {
            const double v = row[c].toDouble(-1.0);
            // A single cell that is not a whole number in 0 to 1e9, such as 2.5 or -1, rejects the
            // whole matrix.
            if (!row[c].isDouble() || v < 0.0 || v > 1e9 || v != std::floor(v))
                return std::nullopt;
            values << v;
            total += v;
            if (r == c)
                correct += v;
        }
        matrix << values;
    }
    const QJsonValue count = report.value(QStringLiteral("validation_count"));
    const QJsonValue accuracy = report.value(QStringLiteral("validation_accuracy"));
    // Count and accuracy are each checked only if stored as numbers. Example: 50 cells in total
    // with 45 on the diagonal passes an accuracy of 0.9 and a count of 50, but a count of 49
    // rejects it.
    if (total <= 0.0 || (count.isDouble() && count.toDouble() != total)
        || (accuracy.isDouble() && std::abs(correct / total - accuracy.toDouble()) > 1e-6))
        return std::nullopt;
    return matrix;
}

void confusionTables(ReportDocument &doc, const Matrix &matrix, const QStringList &names)
{
    // Totals are recomputed from the matrix; checkedConfusion has already required a positive
    // total, so the overall percentage has a denominator above zero.
    const int classes = matrix.size();
    double total = 0.0;
    double correct = 0.0;
    QVector<double> columnSums(classes, 0.0);
    for (int r = 0; r < classes; ++r)
        for (int c = 0; c < classes; ++c) {
            total += matrix[r][c];
            columnSums[c] += matrix[r][c];
            if (r == c)
                correct += matrix[r][c];
        }
    doc.paragraph(QStringLiteral("Correct %1 / %2 (%3). Rows = true classes; columns = predicted classes. N/A means "
                                 "denominator is zero.")
                      .arg(qint64(correct)).arg(qint64(total)).arg(percent(correct / total)));
    Rows perClass{{QStringLiteral("Class"), QStringLiteral("Support"), QStringLiteral("Correct"), QStringLiteral("Precision"),
                   QStringLiteral("Recall"), QStringLiteral("F1")}};
    // Header row: a corner label, then one column per predicted class.
    Rows cells{QStringList{QStringLiteral("Actual / Predicted")} + names};
    for (int r = 0; r < classes; ++r) {
        double support = 0.0;
        QStringList row{names[r]};
        for (double v : matrix[r]) {
            support += v;
            row << QString::number(qint64(v));
        }
        cells.push_back(row);
        const double hit = matrix[r][r];
        // Precision divides by column r, everything predicted as class r; recall divides by row r,
        // the true support. -1 marks an undefined ratio for the F1 check.
        const double precision = columnSums[r] > 0.0 ? hit / columnSums[r] : -1.0;
        const double recall = support > 0.0 ? hit / support : -1.0;
        // Example: 8 hits, column sum 10 and support 16 give precision 0.8, recall 0.5 and F1 2 ×
        // 0.4 / 1.3, printed "61.54%".
        const bool f1Defined = precision >= 0.0 && recall >= 0.0 && precision + recall > 0.0;
        perClass.push_back({names[r], QString::number(qint64(support)), QString::number(qint64(hit)), ratioText(hit, columnSums[r]),
                            ratioText(hit, support),
                            f1Defined ? percent(2.0 * precision * recall / (precision + recall))
                                      : QString::fromLatin1(kNotAvailable)});
    }
    // Per-class statistics come before the raw matrix.
    doc.table(perClass);
    doc.table(cells);
}

void validationSessions(ReportDocument &doc, const QJsonObject &report)
{
    // With no sessions recorded, neither the heading nor the table appears.
    const QJsonArray sessions = report.value(QStringLiteral("validation_sessions")).toArray();
    if (sessions.isEmpty())
        return;
    Rows rows{{QStringLiteral("Microphone"), QStringLiteral("Session"), QStringLiteral("Top correct / clips"),
               QStringLiteral("Correct accepted / commands (95%)"), QStringLiteral("Wrong accepts (95%)")}};
    for (const QJsonValue &entry : sessions) {
        const QJsonObject s = entry.toObject();
        const auto n = [&s](const char *key) { return storedNumber(s.value(QLatin1String(key))); };
        // A missing or zero command count shows "N/A" for accepted commands; wrong accepts are
        // printed anyway.
        const bool commands = s.value(QStringLiteral("commands")).toDouble() > 0.0;
        rows.push_back({jsonText(s.value(QStringLiteral("device"))), jsonText(s.value(QStringLiteral("session"))),
                        QStringLiteral("%1 / %2").arg(n("correct"), n("total")),
                        commands ? QStringLiteral("%1 / %2").arg(n("correct_accepted"), n("commands"))
                                 : QString::fromLatin1(kNotAvailable),
                        n("wrong_accepts")});
    }
    doc.heading(3, QStringLiteral("Validation by microphone and session"));
    doc.table(rows);
}

void acousticVariants(ReportDocument &doc, const QJsonObject &report)
{
    // A missing config or variant count reads as 0, so the paragraph appears only when simulation
    // was used.
    const QJsonObject config = report.value(QStringLiteral("training_config")).toObject();
    if (config.value(QStringLiteral("acoustic_variants")).toDouble() <= 0.0)
        return;
    doc.paragraph(QStringLiteral("Microphone / room simulation: %1 of %2 TRAIN variants per original. %3")
                      .arg(storedNumber(config.value(QStringLiteral("acoustic_variants"))),
                           storedNumber(config.value(QStringLiteral("augmentation_variants"))),
                           jsonText(config.value(QStringLiteral("acoustic_profile")))));
}

void validation(ReportDocument &doc, const LoadedModel &model)
{
    doc.heading(2, QStringLiteral("7. Validation confusion and per-class statistics"));
    // The matrix is checked once and reused for both the tables and the heat map.
    const std::optional<Matrix> matrix = checkedConfusion(model.trainingReport, model.classCount);
    if (!matrix) {
        doc.paragraph(QStringLiteral("Confusion matrix missing or inconsistent with recorded validation metrics."));
    } else {
        confusionTables(doc, *matrix, classNames(model));
    }
    // Session and simulation details are written whether or not the matrix passed.
    validationSessions(doc, model.trainingReport);
    acousticVariants(doc, model.trainingReport);
    if (matrix) {
        const ReportFigure map = confusionHeatMap(*matrix, classNames(model));
        doc.figure(map.png, map.width, map.height, QStringLiteral("Validation confusion heat map"),
                   QStringLiteral("Validation confusion as a heat map: rows are true classes, columns predicted classes; "
                                  "the shade is the share of the row."));
    }
    // The threshold curves close section 7 for every model.
    thresholdCurveSection(doc, model);
}

// ---- 8. Epoch history

void epochHistory(ReportDocument &doc, const QJsonObject &report)
{
    doc.heading(2, QStringLiteral("8. Epoch history"));
    const QJsonArray history = report.value(QStringLiteral("history")).toArray();
    if (history.isEmpty()) {
        doc.paragraph(QStringLiteral("No epoch history recorded."));
        return;
    }
    // A missing best epoch gives -1, while toInt(-2) on a non-integer epoch gives -2, so neither
    // case can mark a row BEST.
    const int best = report.value(QStringLiteral("best_epoch")).toInt(-1);
    Rows rows{{QStringLiteral("Epoch"), QStringLiteral("Validation accuracy"), QStringLiteral("Validation loss"),
               QStringLiteral("Selected")}};
    QVector<EpochPoint> points;
    for (const QJsonValue &entry : history) {
        const QJsonObject e = entry.toObject();
        const QJsonValue epoch = e.value(QStringLiteral("epoch"));
        const QJsonValue accuracy = e.value(QStringLiteral("validation_accuracy"));
        const QJsonValue loss = e.value(QStringLiteral("validation_loss"));
        rows.push_back({storedNumber(epoch), storedPercent(accuracy), storedNumber(loss, 5),
                        epoch.isDouble() && epoch.toInt(-2) == best ? QStringLiteral("BEST") : QString()});
        // The table keeps every entry, but the plot takes only entries with numeric epoch,
        // accuracy and a finite loss.
        if (epoch.isDouble() && accuracy.isDouble() && loss.isDouble() && std::isfinite(loss.toDouble()))
            points.push_back({epoch.toInt(), accuracy.toDouble(), loss.toDouble()});
    }
    doc.table(rows);
    // No figure when no entry is complete.
    if (points.isEmpty())
        return;
    const ReportFigure plot = epochPlot(points, best);
    doc.figure(plot.png, plot.width, plot.height, QStringLiteral("Validation accuracy and loss per epoch"),
               QStringLiteral("Validation accuracy (blue, left axis) and validation loss (orange, right axis) per epoch; "
                              "the dashed line marks the selected epoch."));
}

// ---- 9. Live session

void liveSession(ReportDocument &doc, const ModelReportContext &context)
{
    const LiveCounters &live = context.live;
    doc.heading(2, QStringLiteral("9. Live session (current model; not independent TEST)"));
    // The threshold is shown with two decimals, as it stands now, not as it was during training.
    doc.table({{QStringLiteral("Property"), QStringLiteral("Value")},
               {QStringLiteral("Confidence threshold (current GUI)"), QString::number(context.threshold, 'f', 2)},
               {QStringLiteral("Continuous mode"),
                QStringLiteral("5 s circular buffer; endpoint trigger; 200 ms pre/post; 300 ms end silence (runtime "
                               "defaults)")},
               {QStringLiteral("Last continuous run"), live.continuousRunSummary()},
               {QStringLiteral("Interpreting events/h"),
                QStringLiteral("A run containing only room sound and non-command speech measures false activations per "
                               "monitored hour.")},
               {QStringLiteral("Reviewed correct"), QString::number(live.reviewCorrect)},
               {QStringLiteral("Errors saved"), QString::number(live.errorsAdded)},
               {QStringLiteral("Most recent guided session: valid trials"), QString::number(live.guided.valid)},
               {QStringLiteral("Guided correct"), QString::number(live.guided.correct)},
               {QStringLiteral("Guided accuracy"),
                live.guided.valid > 0 ? live.guided.accuracyText() + QLatin1Char('%') : QString::fromLatin1(kNotAvailable)},
               {QStringLiteral("Guided errors saved"), QString::number(live.guided.saved)},
               {QStringLiteral("Guided invalid"), QString::number(live.guided.invalid)}});
    doc.paragraph(QStringLiteral("Reviewed counts include guided feedback. These counters are in memory, not a held-out "
                                 "evaluation. No false-activation rate per hour is established by clip validation."));
}

} // namespace

ModelReport buildModelReport(const LoadedModel &model, const ModelReportContext &context)
{
    ModelReport report;
    // No model: a minimal page and one plain-text line, with no sections.
    if (!model.isLoaded()) {
        report.html = QString::fromLatin1(kDocumentStart) + QString::fromLatin1(kNoModel) + QString::fromLatin1(kDocumentEnd);
        report.plainText = QString::fromLatin1(kNoModel) + QLatin1Char('\n');
        return report;
    }
    ReportDocument doc;
    // The version comes from the build's version constant.
    doc.heading(1, QStringLiteral("Sonavex %1 - Model Report").arg(QLatin1String(kVersion)));
    doc.paragraph(QStringLiteral("This report describes the loaded model, not the settings for the next TRAIN. Metrics are "
                                 "historical unless explicitly marked as live."));
    // The summary precedes the numbered sections and is not numbered itself.
    reportSummary(doc, model, context);
    identification(doc, model, context);
    frontEnd(doc, model);
    architecture(doc, model.classCount);
    weightTable(doc, model);
    vocabulary(doc, model);
    training(doc, model);
    validation(doc, model);
    // The epoch history needs only the training report, not the whole model.
    epochHistory(doc, model.trainingReport);
    liveSession(doc, context);
    heldOutTest(doc, context);
    // Only the HTML gets the stylesheet wrapper; the plain text comes from the same document body.
    report.html = QString::fromLatin1(kDocumentStart) + doc.htmlBody() + QString::fromLatin1(kDocumentEnd);
    report.plainText = doc.plainText();
    return report;
}

QString reportFileName(const LoadedModel &model)
{
    // The first 12 characters of the weights hash name the file, so reports of different weights
    // get different default names.
    return QStringLiteral("ModelReport_") + model.clipModelSha256().left(12) + QStringLiteral(".html");
}

QString reportTargetPath(const QString &chosen)
{
    // The check ignores case, so "Report.HTML" stays as it is, "report" becomes "report.html" and
    // "report.htm" becomes "report.htm.html".
    if (chosen.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".html");
}
