// The model report: build() on the built-in model, on packages with and without a training report, every
// fallback and edge case of its sections, its pictures, and the Model Report tab's Refresh, Copy and Export.

#include "ModelPackageFixture.h"
#include "ReportTestSupport.h"
#include "ScriptedPrompter.h"
#include "models/BuiltinModel.h"
#include "models/ModelLoading.h"
#include "report/ModelReport.h"
#include "report/ReportFigures.h"
#include "report/WeightStatistics.h"
#include "workbench/Workbench.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The sentence the report shows instead of the validation matrix; tests look for it to see whether
// the matrix was rejected.
const QString kNoConfusion = "Confusion matrix missing or inconsistent with recorded validation metrics.";

// A model with three classes, a band-pass filter and a full training report of the trainer's form.
struct ReportedModel {
    // The fixture package with its clip model, metadata and report; it is kept so tests can
    // rebuild the model from it.
    fixture::Package package;
    // The installed model, carrying the trainer report built below.
    LoadedModel model;
};

// Starts from the fixture's own report and sets every trainer field the report sections read. The
// values agree with each other: the accuracy 6/9 is the matrix diagonal 3+0+3 over its 9 entries,
// and 108 augmented minus 18 originals gives the 90 synthetic clips shown later.
QJsonObject trainerReport(const fixture::Package &p)
{
    QJsonObject report = p.report;
    report["backend"] = "cpu";
    report["created_utc"] = "2026-01-02T03:04:05.678+00:00";
    report["train_original"] = 18;
    report["train_augmented_total"] = 108;
    report["validation_count"] = 9;
    report["test_reserved"] = 9;
    report["test_evaluated"] = false;
    report["best_epoch"] = 3;
    // Must match the trace of validation_confusion over its total;
    // inconsistentConfusionMatrixIsReplaced shows that any mismatch drops the matrix.
    report["validation_accuracy"] = 6.0 / 9.0;
    report["validation_loss"] = 0.979344;
    report["train_original_accuracy"] = 0.5;
    report["train_augmented_accuracy"] = 0.25;
    report["training_seconds"] = 12.34;
    report["seed"] = 12345;
    report["augmentation_seed"] = 123;
    report["feedback_ids"] = QJsonArray{"f1", "f2"};
    // The second class is never predicted: its precision and F1 have no denominator.
    report["validation_confusion"] = QJsonArray{QJsonArray{3, 0, 0}, QJsonArray{2, 0, 1}, QJsonArray{0, 0, 3}};
    report["history"] = QJsonArray{QJsonObject{{"epoch", 1}, {"validation_accuracy", 1.0 / 3.0}, {"validation_loss", 1.09}},
                                   QJsonObject{{"epoch", 2}, {"validation_accuracy", 2.0 / 3.0}, {"validation_loss", 1.05}},
                                   QJsonObject{{"epoch", 3}, {"validation_accuracy", 6.0 / 9.0}, {"validation_loss", 0.979344}}};
    // Session s1 has 3 commands with 2 accepted-correct, and s2 has 0 commands, which shows as
    // N/A. The device name with angle brackets checks that it gets escaped.
    report["validation_sessions"] =
        QJsonArray{QJsonObject{{"device", "Mic <A>"}, {"session", "s1"}, {"total", 6}, {"correct", 4}, {"commands", 3},
                               {"correct_accepted", 2}, {"wrong_accepts", 1}},
                   QJsonObject{{"device", "Unspecified"}, {"session", "s2"}, {"total", 3}, {"correct", 2}, {"commands", 0},
                               {"correct_accepted", 0}, {"wrong_accepts", 0}}};
    report["class_counts"] = QJsonObject{{"train", QJsonArray{6, 6, 6}}, {"validation", QJsonArray{3, 3, 3}},
                                         {"test", QJsonArray{3, 3, 3}}};
    // Two acoustic variants out of seven augmentation variants become "2 of 7 TRAIN variants"; the
    // "&" in the profile checks escaping.
    report["training_config"] = QJsonObject{{"epochs", 3},
                                            {"acoustic_variants", 2},
                                            {"augmentation_variants", 7},
                                            {"acoustic_profile", "Two shelves & reflections"},
                                            {"optimizer", "AdamW"}};
    return report;
}

// Installs the three-class fixture package into a throwaway recognizer, then attaches the trainer
// report to the loaded model, since installModel alone does not supply it.
ReportedModel reportedModel()
{
    ReportedModel r;
    r.package = fixture::package(fixture::classRecords({"GO", "UNKNOWN", "QUIET"}, {"command", "unknown", "background"}),
                                 21, 6.0 / 9.0, true);
    r.package.report = trainerReport(r.package);
    snx::Recognizer recognizer;
    r.model = installModel(recognizer, r.package.clipModel, r.package.metadataBytes(), "/runs/a/model");
    r.model.trainingReport = r.package.report;
    return r;
}

// The built-in package carries no training report, so sections 6 to 8 fall back to their
// sentences.
LoadedModel builtinModel()
{
    snx::Recognizer recognizer;
    const PackageBytes builtin = builtinmodel::package();
    return installModel(recognizer, builtin.clipModel, builtin.metadata, builtinmodel::commandLabel);
}

// An empty context means no project is open, there is no live session and no TEST evaluation.
QString html(const LoadedModel &model, const ModelReportContext &context = {})
{
    return buildModelReport(model, context).html;
}

// Mean and population deviation the plain two-pass way, for comparison with the report's Welford values.
std::pair<double, double> twoPass(const std::vector<float> &w, int first, int count)
{
    double sum = 0.0;
    for (int i = first; i < first + count; ++i)
        sum += w[i];
    const double mean = sum / count;
    double squares = 0.0;
    for (int i = first; i < first + count; ++i)
        squares += (w[i] - mean) * (w[i] - mean);
    return {mean, std::sqrt(squares / count)};
}

// Compares red, green and blue only and ignores alpha.
bool sameColour(QRgb a, QRgb b)
{
    return qRed(a) == qRed(b) && qGreen(a) == qGreen(b) && qBlue(a) == qBlue(b);
}

// Counts pixels whose RGB matches exactly; anti-aliased edges in other shades are not counted.
int pixelsOf(const QImage &image, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += sameColour(image.pixel(x, y), colour);
    return count;
}

} // namespace

class ModelReportTest : public QObject
{
    Q_OBJECT

private slots:
    void withoutModelTheBodyIsOneSentence()
    {
        // A default LoadedModel holds no model, so the body is only the "No model loaded"
        // sentence.
        const ModelReport report = buildModelReport(LoadedModel(), {});
        QVERIFY(report.html.startsWith("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Sonavex - Model Report"
                                       "</title><style>body{"));
        QVERIFY(report.html.endsWith("</style></head><body style=\"font-family:sans-serif\">No model loaded. Open a "
                                     "project or train a model first.</body></html>"));
        QCOMPARE(report_test::strictHtmlProblems(report.html), QStringList());
    }

    void builtinModelShowsSectionsOneToFiveAndNineInFull()
    {
        const LoadedModel model = builtinModel();
        ModelReportContext context;
        context.threshold = 0.8;
        context.live.events = 10;
        // One hour of samples at 16000 per second; 10 events in 3600.0 s gives 10.0 events/h.
        context.live.monitoredSamples = quint64(3600) * 16000;
        context.live.reviewCorrect = 4;
        context.live.errorsAdded = 2;
        // Valid trials 3, correct 2, errors saved 1, invalid 5; the accuracy of 2 / 3 shows as
        // 66.7%.
        context.live.guided = {3, 2, 1, 5};
        const QString page = html(model, context);
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        QVERIFY(page.contains("<h1>Sonavex 1.1.1 - Model Report</h1><p>This report describes the loaded model, not the "
                              "settings for the next TRAIN. Metrics are historical unless explicitly marked as live.</p>"));
        QCOMPARE(report_test::sectionHeadings(page), report_test::allSections());

        // 1: the parameter count agrees with the supplied model's own metadata.
        QCOMPARE(model.metadata.value("parameters").toInt(), 22658);
        // The GUI threshold (0.80 from the context) and the continuous run's threshold (0.95) are
        // separate rows. The linear layer 32 -> 10 has 32*10 weights plus 10 biases, which gives
        // 330.
        for (const QStringList &cells : QList<QStringList>{
                 {"Model source", "Supplied model"},
                 {"Architecture", "KOVA-clip-experimental-v1"},
                 {"Native format", "KOVACLP1"},
                 {"Weights SHA256", model.clipModelSha256()},
                 {"Class count", "10"},
                 {"Native binary size", "132820 bytes"},
                 {"Trainable parameters (CNN including BatchNorm)", "22658"},
                 {"Native CNN coefficients (BatchNorm folded)", "22522"},
                 {"Mel bank + Hann coefficients", "10680 Float32"},
                 {"Validation accuracy (stored)",
                  QString::number(model.metadata.value("validation_accuracy").toDouble() * 100.0, 'f', 2) + "%"},
                 {"Filter loaded / next TRAIN", "OFF / 200-5000"},
                 {"Training dataset", "Unavailable"},
                 {"Feedback not included in this model", "Unavailable"},
                 {"Band-pass", "OFF"},
                 {"Linear", "32 -&gt; 10", "10", "330"},
                 {"0", "KOVA", "command", model.classRecords()[0].id},
                 {"9", "SILENCE", "background", model.classRecords()[9].id},
                 {"Confidence threshold (current GUI)", "0.80"},
                 {"Last continuous run", "10 events in 3600.0 s of monitored audio (10.0 events/h, threshold 0.95)"},
                 {"Reviewed correct", "4"},
                 {"Errors saved", "2"},
                 {"Most recent guided session: valid trials", "3"},
                 {"Guided correct", "2"},
                 {"Guided accuracy", "66.7%"},
                 {"Guided errors saved", "1"},
                 {"Guided invalid", "5"}}) {
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        }
        QVERIFY(!page.contains("Vocabulary matches saved project")); // no project open
        QVERIFY(!page.contains("<th>b0</th>"));                      // no filter, no SOS table
        QVERIFY(page.contains("Dense convolution/linear MAC estimate: 2706128 per clip"));

        // 4: Welford statistics agree with a two-pass computation, shown with 7 significant digits.
        const int firsts[] = {0, 312, 2928, 9872, 22192};
        const int counts[] = {312, 2616, 6944, 12320, 330};
        // Splits the flat weight vector into per-layer statistics, given the 10 classes.
        const QVector<WeightStatistics> stats = layerWeightStatistics(model.weights, 10);
        for (int i = 0; i < 5; ++i) {
            const auto [mean, deviation] = twoPass(model.weights, firsts[i], counts[i]);
            QCOMPARE(stats[i].count, counts[i]);
            // Welford and two-pass agree to 1e-12 on these sizes.
            QVERIFY(std::abs(stats[i].mean - mean) < 1e-12);
            QVERIFY(std::abs(stats[i].deviation - deviation) < 1e-12);
            // The minimum cell uses 7 significant digits ('g', 7); mean and deviation are checked
            // numerically above.
            QVERIFY(page.contains("<tr><td>" + stats[i].layer + "</td><td>" + QString::number(counts[i]) + "</td><td>"
                                  + QString::number(stats[i].minimum, 'g', 7)));
        }

        // 6-8: the fallback sentences, and the supplied model's historical TEST accuracy.
        QVERIFY(page.contains("<p>Full training statistics not available for this model. No values are inferred from the "
                              "current dataset.</p>"));
        const QString testAccuracy =
            QString::number(model.metadata.value("test_accuracy").toDouble() * 100.0, 'f', 2) + "%";
        QVERIFY(page.contains("<p>Historical clip TEST accuracy stored in supplied model metadata: " + testAccuracy
                              + ". Not a new or streaming evaluation.</p>"));
        // The built-in model has no recorded confusion matrix, so the replacement sentence
        // appears.
        QVERIFY(page.contains("<p>" + kNoConfusion + "</p>"));
        QVERIFY(page.contains("<h2>8. Epoch history</h2><p>No epoch history recorded.</p>"));
        QVERIFY(page.contains("<p>Reviewed counts include guided feedback. These counters are in memory, not a held-out "
                              "evaluation. No false-activation rate per hour is established by clip validation.</p>"));
        // Without a training report there is neither a heat map nor an epoch plot.
        QCOMPARE(report_test::imageSources(page).size(), 0);
    }

    void projectRowsFollowTheSavedProject()
    {
        const LoadedModel model = builtinModel();
        ModelReportContext context;
        context.projectOpen = true;
        // The saved classes equal the model's own, so the vocabulary row reads Yes.
        context.savedClasses = model.classRecords();
        context.nextTraining.bandEnabled = false;
        context.datasetStatus = "Active TRAIN and VALIDATION sample metadata match the training run.";
        context.newFeedback = 0;
        QString page = html(model, context);
        QVERIFY(page.contains(report_test::row({"Vocabulary matches saved project", "Yes"})));
        QVERIFY(page.contains(report_test::row({"Filter loaded / next TRAIN", "OFF / OFF"})));
        QVERIFY(page.contains(report_test::row({"Training dataset", context.datasetStatus})));
        QVERIFY(page.contains(report_test::row({"Feedback not included in this model", "0"})));
        // Changing the type of one class is enough to make the vocabulary differ.
        context.savedClasses[3].type = snx::ClassType::Unknown;
        // With the band on from 300 to 4000 Hz the next-TRAIN side shows "300-4000".
        context.nextTraining = TrainingOptions{false, true, 300, 4000};
        page = html(model, context);
        QVERIFY(page.contains(report_test::row({"Vocabulary matches saved project", "No"})));
        QVERIFY(page.contains(report_test::row({"Filter loaded / next TRAIN", "OFF / 300-4000"})));
    }

    // The summary opens the report with what decides use; the held-out TEST result has its own section.
    void summaryAndHeldOutTestSection()
    {
        ReportedModel r = reportedModel();
        ModelReportContext context;
        QString page = html(r.model, context);
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        QVERIFY(page.indexOf("<h2>Summary</h2>") < page.indexOf("<h2>1. Identification and model status</h2>"));
        // Accepted-correct comes from session s1 alone (2 of 3); s2 adds no commands. The wrong
        // accepts are 1 + 0.
        for (const QStringList &cells : QList<QStringList>{
                 {"Classes", "3: GO, UNKNOWN, QUIET"},
                 {"Validation commands accepted-correct (95%)", "2 / 3 (66.67%)"},
                 {"Validation wrong accepts (95%)", "1"},
                 {"TEST (held-out)", "Not evaluated"},
                 {"Validation commands accepted-correct, wrong accepts",
                  "commands accepted-correct 2 / 3 at 95%, wrong accepts 1"},
                 {"Guided accuracy", "N/A"}}) // no guided trials yet
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        QVERIFY(page.contains("<p>TEST not evaluated for this model."));
        // Some commands are accepted, so no warning opens the page.
        QVERIFY(!page.contains("Warning: this model accepts only"));

        // A model that accepts none of its validation commands says so at the top.
        r.model.trainingReport["validation_sessions"] = QJsonArray{QJsonObject{
            {"device", "Mic"}, {"session", "s1"}, {"total", 9}, {"correct", 9}, {"commands", 6}, {"correct_accepted", 0},
            {"wrong_accepts", 0}}};
        // The confusion diagonal 2+3+3=8 of 9 matches the top-1 count in total; 3 commands with 0
        // accepted-correct give 0.00%.
        TestEvaluation test;
        test.createdUtc = "2026-12-13T16:00:00.000Z";
        test.classes = QStringList{"GO", "UNKNOWN", "QUIET"};
        test.confusion = {{2, 1, 0}, {0, 3, 0}, {0, 0, 3}};
        // The fields follow the session row order: device, session, clips, top-1 correct,
        // commands, accepted-correct, wrong accepts.
        test.total = {"", "", 9, 8, 3, 0, 0};
        test.sessions = {{"Mic <B>", "t1", 9, 8, 3, 0, 0}};
        context.test = test;
        page = html(r.model, context);
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        // Validation accepts 0 of 6 commands, so the warning sits above section 1.
        const int warning = page.indexOf("<p>Warning: this model accepts only 0 of its 6 validation commands");
        QVERIFY(warning > 0 && warning < page.indexOf("<h2>1. Identification"));
        for (const QStringList &cells : QList<QStringList>{
                 {"TEST (held-out)", "top-1 8 / 9 (88.89%); commands accepted-correct 0 / 3 (0.00%); wrong accepts 0"},
                 {"TEST clips", "9"},
                 {"Top-1 correct / clips", "8 / 9 (88.89%)"},
                 {"Commands accepted-correct (95%)", "0 / 3 (0.00%)"},
                 {"GO", "2", "1", "0"},
                 {"Mic &lt;B&gt;", "t1", "8 / 9", "0 / 3", "0"}})
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        // The TEST section comes after the live section.
        QVERIFY(page.indexOf("<h2>10. TEST evaluation (held-out)</h2><p>Held-out: the trainer never reads TEST.")
                > page.indexOf("<h2>9. Live session"));
        // The evaluation time is shown to the minute in UTC.
        QVERIFY(page.contains("with this model (evaluated 2026-12-13 16:00 UTC).</p>"));
    }

    void trainingReportFillsSectionsSixToEight()
    {
        const ReportedModel r = reportedModel();
        // Again an empty context: no project, so the next-TRAIN side of the filter row comes from
        // the defaults.
        const ModelReport report = buildModelReport(r.model, {});
        const QString &page = report.html;
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        QCOMPARE(report_test::sectionHeadings(page), report_test::allSections());
        // Derived rows: synthetic 108-18=90, best accuracy 6/9=66.67%, loss 0.979344 to five
        // places as 0.97934, 12.34 s to one decimal as 12.3, and two feedback ids as 2.
        for (const QStringList &cells : QList<QStringList>{
                 {"Model source", "Project"},
                 {"Native format", "KOVACLP2"},
                 {"Trainable parameters (CNN including BatchNorm)", "22427"},
                 {"Filter loaded / next TRAIN", "200-5000 / 200-5000"},
                 {"Band-pass", "200-5000 Hz (nominal metadata)"},
                 {"1", "0", "0", "0", "0"}, // the pass-through sections of the fixture's filter
                 {"Backend", "cpu"},
                 {"Created UTC", "2026-01-02T03:04:05.678+00:00"},
                 {"TRAIN originals", "18"},
                 {"TRAIN total with augmentation", "108"},
                 {"TRAIN synthetic", "90"},
                 {"VALIDATION count", "9"},
                 {"TEST reserved", "9"},
                 {"TEST evaluated", "false"},
                 {"Best epoch", "3"},
                 {"Best validation accuracy", "66.67%"},
                 {"Validation loss at selected epoch", "0.97934"},
                 {"Training originals accuracy (selected model)", "50.00%"},
                 {"TRAIN augmented total accuracy (selected model)", "25.00%"},
                 {"Preparation + training duration [s]", "12.3"},
                 {"Training seed", "12345"},
                 {"Augmentation seed", "123"},
                 {"Feedback samples included", "2"},
                 {"Recorded training setting", "acoustic_profile: Two shelves &amp; reflections"},
                 {"Recorded training setting", "epochs: 3"},
                 {"GO", "6", "3"},
                 // 7: per-class statistics; UNKNOWN is never predicted.
                 {"GO", "3", "3", "60.00%", "100.00%", "75.00%"},
                 {"UNKNOWN", "3", "0", "N/A", "0.00%", "N/A"},
                 {"QUIET", "3", "3", "75.00%", "100.00%", "85.71%"},
                 {"UNKNOWN", "2", "0", "1"},
                 {"Mic &lt;A&gt;", "s1", "4 / 6", "2 / 3", "1"},
                 {"Unspecified", "s2", "2 / 3", "N/A", "0"},
                 // 8: the selected epoch.
                 {"3", "66.67%", "0.97934", "BEST"},
                 {"1", "33.33%", "1.09000", ""}}) {
            // Per-class values come from the matrix columns. GO is predicted 3+2+0=5 times with 3
            // right, so precision is 60%, recall 3/3 and F1 2*0.6*1/1.6=75%. QUIET is predicted 4
            // times, which gives 75% and F1 1.5/1.75=85.71%. UNKNOWN has an empty column, so
            // precision and F1 are N/A.
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        }
        // The package has a filter, so the second-order-section coefficient table appears.
        QVERIFY(page.contains("<tr><th>b0</th><th>b1</th><th>b2</th><th>a1</th><th>a2</th></tr>"));
        QVERIFY(page.contains("<p>Correct 6 / 9 (66.67%). Rows = true classes; columns = predicted classes. N/A means "
                              "denominator is zero.</p>"));
        QVERIFY(page.contains("<tr><th>Actual / Predicted</th><th>GO</th><th>UNKNOWN</th><th>QUIET</th></tr>"));
        QVERIFY(page.contains("<h3>Validation by microphone and session</h3>"));
        QVERIFY(page.contains("<p>Microphone / room simulation: 2 of 7 TRAIN variants per original. Two shelves &amp; "
                              "reflections</p>"));
        // Configuration and timing were stored, so there is no legacy note.
        QVERIFY(!page.contains("Legacy run"));
        QVERIFY(!page.contains(kNoConfusion));

        // The plain text keeps every table row, cells separated by tabs, and names the pictures.
        QVERIFY(report.plainText.contains("\nGO\t3\t3\t60.00%\t100.00%\t75.00%\n"));
        QVERIFY(report.plainText.contains("[Figure: Validation confusion heat map]"));
        QVERIFY(report.plainText.contains("[Figure: Validation accuracy and loss per epoch]"));
        QVERIFY(report.plainText.startsWith("Sonavex 1.1.1 - Model Report\nThis report describes"));
        // No table markup is left in the plain text.
        QVERIFY(!report.plainText.contains("<t"));
    }

    // The heat map after section 7 and the epoch plot after section 8, both embedded.
    void picturesShowTheMatrixAndTheHistory()
    {
        const ReportedModel r = reportedModel();
        const QString page = html(r.model);
        const QStringList sources = report_test::imageSources(page);
        // Without per-clip results the page has exactly two pictures: the heat map and the epoch
        // plot.
        QCOMPARE(sources.size(), 2);
        QVERIFY(page.indexOf(sources[0]) > page.indexOf("<h3>Validation by microphone and session</h3>"));
        QVERIFY(page.indexOf(sources[0]) < page.indexOf("<h2>8. Epoch history</h2>"));
        QVERIFY(page.indexOf(sources[1]) > page.indexOf("<td>BEST</td>"));
        QVERIFY(page.indexOf(sources[1]) < page.indexOf("<h2>9. Live session"));

        // Cells are shaded by their share of the row: full, none, and two thirds.
        const QImage map = report_test::decodedImage(sources[0]);
        QVERIFY(!map.isNull());
        // The margin grows with the class names; each cell is 56 pixels, and it is sampled 3
        // pixels inside its top-left corner.
        const int margin = heatMapMargin({"GO", "UNKNOWN", "QUIET"});
        QVERIFY(margin > 44); // room for the class names
        const int cell = 56;
        const auto cellPixel = [&](int row, int column) { return map.pixel(margin + column * cell + 3, margin + row * cell + 3); };
        QVERIFY(sameColour(cellPixel(0, 0), kAccuracyRgb));
        QVERIFY(sameColour(cellPixel(2, 2), kAccuracyRgb));
        QVERIFY(sameColour(cellPixel(1, 1), qRgb(255, 255, 255)));
        // The UNKNOWN row is 2,0,1 of 3, so column 0 is shaded at 2/3 of the full colour and
        // column 2 at 1/3.
        QVERIFY(sameColour(cellPixel(1, 0), qRgb(105, 173, 222))); // 255 + (c - 255) * 2/3, rounded
        QVERIFY(sameColour(cellPixel(1, 2), qRgb(180, 214, 238))); // one third

        const QImage plot = report_test::decodedImage(sources[1]);
        QCOMPARE(plot.size(), QSize(520, 240));
        // Both the accuracy line and the loss line are drawn with more than 20 pixels each.
        QVERIFY(pixelsOf(plot, kAccuracyRgb) > 20);
        QVERIFY(pixelsOf(plot, kLossRgb) > 20);
    }

    // Per-clip validation results that agree with the fixture's confusion matrix: GO said three times, two
    // UNKNOWN clips taken for GO (one at 0.97) and one for QUIET, QUIET three times.
    static QJsonArray validationClips()
    {
        // label is the true class index, top the predicted index, score the top score.
        const auto clip = [](int label, int top, double score, bool candidate) {
            return QJsonObject{{"label", label}, {"top", top}, {"score", score}, {"candidate", candidate}};
        };
        // In matrix order the rows read GO (3,0,0), UNKNOWN (2,0,1) and QUIET (0,0,3), matching
        // the fixture's validation_confusion.
        return {clip(0, 0, 0.99, true), clip(0, 0, 0.96, true), clip(0, 0, 0.93, true), clip(1, 0, 0.97, true),
                clip(1, 0, 0.6, true),   clip(1, 2, 0.8, false),  clip(2, 2, 0.99, false), clip(2, 2, 0.9, false),
                clip(2, 2, 0.7, false)};
    }

    void thresholdCurveFollowsTheHeatMapWhenThePackageHoldsIt()
    {
        ReportedModel r = reportedModel();
        r.model.trainingReport["validation_clips"] = validationClips();
        const ModelReport report = buildModelReport(r.model, {});
        const QString &page = report.html;
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
        const QStringList sources = report_test::imageSources(page);
        // The threshold curve lies between the heat map and the epoch plot.
        QCOMPARE(sources.size(), 3);
        QVERIFY(page.indexOf("<h3>Validation threshold curve</h3>") > page.indexOf(sources[0]));
        QVERIFY(page.indexOf(sources[1]) > page.indexOf("<h3>Validation threshold curve</h3>"));
        QVERIFY(page.indexOf(sources[1]) < page.indexOf("<h2>8. Epoch history</h2>"));
        // At 0.95 the GO scores 0.99 and 0.96 pass and 0.93 does not, which gives 2 / 3; the
        // UNKNOWN clip at 0.97 passes, which gives 1 / 3.
        QVERIFY(page.contains("<p>At the 0.95 default: commands accepted-correct 2 / 3, wrong accepts 0, UNKNOWN "
                              "accepted 1 / 3, background accepted 0 / 3.</p>"));
        // "At most 1%" of three clips means none. 0.98 is the first threshold that rejects the
        // UNKNOWN clip at 0.97, and there only the GO clip at 0.99 remains, 1 / 3.
        QVERIFY(page.contains("<p>Suggested threshold: 0.98, the lowest that keeps at most 1% of the validation commands "
                              "accepted as another class and at most 1% of the UNKNOWN and background clips accepted; "
                              "there commands accepted-correct 1 / 3, wrong accepts 0, UNKNOWN accepted 0 / 3, "
                              "background accepted 0 / 3.</p>"));
        QVERIFY(!page.contains("retrain to see the threshold curve"));
        QVERIFY(report.plainText.contains("[Figure: Validation threshold curve]"));

        const QImage plot = report_test::decodedImage(sources[1]);
        QCOMPARE(plot.size(), QSize(600, 240));
        for (QRgb colour : {QRgb(kAccuracyRgb), QRgb(kOtherAcceptedRgb), QRgb(kSuggestedRgb)})
            QVERIFY2(pixelsOf(plot, colour) > 20, qPrintable(QString::number(colour, 16)));

        // An UNKNOWN clip accepted at every threshold leaves no suggestion.
        QJsonArray clips = validationClips();
        // 0.9999 is above the 0.999 end of the scanned range, so every threshold accepts this
        // UNKNOWN clip.
        clips[4] = QJsonObject{{"label", 1}, {"top", 0}, {"score", 0.9999}, {"candidate", true}};
        r.model.trainingReport["validation_clips"] = clips;
        const QString without = html(r.model);
        QVERIFY(without.contains("<p>No threshold from 0.50 to 0.999 keeps at most 1% of the validation commands accepted "
                                 "as another class and at most 1% of the UNKNOWN and background clips accepted; record "
                                 "more varied UNKNOWN and background samples, then TRAIN again.</p>"));
        QVERIFY(!without.contains("Suggested threshold"));
        // With no suggestion the curve has no pixels in the suggested-threshold colour.
        QVERIFY(pixelsOf(report_test::decodedImage(report_test::imageSources(without)[1]), kSuggestedRgb) == 0);
    }

    void thresholdCurveIsANoteWithoutPerClipResults_data()
    {
        QTest::addColumn<QJsonValue>("clips");
        // Each row makes the per-clip data unusable: the key is missing, the value is not an
        // array, or a label of 3 falls outside the three classes.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("not a list") << QJsonValue("none");
        QTest::newRow("class outside the model")
            << QJsonValue(QJsonArray{QJsonObject{{"label", 3}, {"top", 0}, {"score", 0.5}, {"candidate", true}}});
    }

    void thresholdCurveIsANoteWithoutPerClipResults()
    {
        QFETCH(QJsonValue, clips);
        ReportedModel r = reportedModel();
        // Undefined marks the row that leaves the key out.
        if (!clips.isUndefined())
            r.model.trainingReport["validation_clips"] = clips;
        const QString page = html(r.model);
        QVERIFY(page.contains("<h3>Validation threshold curve</h3><p>This package has no per-clip validation results; "
                              "retrain to see the threshold curve.</p>"));
        QVERIFY(!page.contains("Suggested threshold"));
        // Only the heat map and the epoch plot remain.
        QCOMPARE(report_test::imageSources(page).size(), 2);
    }

    void inconsistentConfusionMatrixIsReplaced_data()
    {
        QTest::addColumn<QJsonValue>("matrix");
        QTest::addColumn<QJsonValue>("accuracy");
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<bool>("shown");
        // The matrix is kept only if it is C x C, made of non-negative whole numbers no larger
        // than 1e9, has a nonzero total, and its trace over total equals the recorded accuracy,
        // and its total equals the count when one is recorded.
        const QJsonArray good{QJsonArray{3, 0, 0}, QJsonArray{2, 0, 1}, QJsonArray{0, 0, 3}};
        QTest::newRow("consistent") << QJsonValue(good) << QJsonValue(6.0 / 9.0) << QJsonValue(9) << true;
        QTest::newRow("no recorded count") << QJsonValue(good) << QJsonValue(6.0 / 9.0) << QJsonValue() << true;
        QTest::newRow("missing") << QJsonValue() << QJsonValue(6.0 / 9.0) << QJsonValue(9) << false;
        QTest::newRow("not C x C") << QJsonValue(QJsonArray{QJsonArray{3, 0}, QJsonArray{2, 0}, QJsonArray{0, 3}})
                                   << QJsonValue(6.0 / 9.0) << QJsonValue(8) << false;
        // The accuracy 3/6 and count 6 agree with these two rows, so only the shape rejects them.
        QTest::newRow("two rows") << QJsonValue(QJsonArray{QJsonArray{3, 0, 0}, QJsonArray{2, 0, 1}})
                                  << QJsonValue(0.5) << QJsonValue(6) << false;
        QTest::newRow("fraction") << QJsonValue(QJsonArray{QJsonArray{3, 0, 0}, QJsonArray{1.5, 0.5, 1}, QJsonArray{0, 0, 3}})
                                  << QJsonValue(6.5 / 9.0) << QJsonValue(9) << false;
        // Trace 6 and total 9 are consistent here; only the -1 rejects the matrix.
        QTest::newRow("negative") << QJsonValue(QJsonArray{QJsonArray{3, 0, 0}, QJsonArray{3, 0, -1}, QJsonArray{1, 0, 3}})
                                  << QJsonValue(6.0 / 9.0) << QJsonValue(9) << false;
        QTest::newRow("text entry") << QJsonValue(QJsonArray{QJsonArray{3, 0, 0}, QJsonArray{2, "0", 1}, QJsonArray{0, 0, 3}})
                                    << QJsonValue(6.0 / 9.0) << QJsonValue(9) << false;
        QTest::newRow("above 1e9") << QJsonValue(QJsonArray{QJsonArray{1e9 + 1, 0, 0}, QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}})
                                   << QJsonValue(1.0) << QJsonValue(1e9 + 1) << false;
        QTest::newRow("1e9 itself") << QJsonValue(QJsonArray{QJsonArray{1e9, 0, 0}, QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}})
                                    << QJsonValue(1.0) << QJsonValue(1e9) << true;
        QTest::newRow("other accuracy") << QJsonValue(good) << QJsonValue(7.0 / 9.0) << QJsonValue(9) << false;
        QTest::newRow("other count") << QJsonValue(good) << QJsonValue(6.0 / 9.0) << QJsonValue(10) << false;
        // A zero total leaves no accuracy to compare, so the matrix is rejected.
        QTest::newRow("all zero") << QJsonValue(QJsonArray{QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}, QJsonArray{0, 0, 0}})
                                  << QJsonValue() << QJsonValue() << false;
    }

    void inconsistentConfusionMatrixIsReplaced()
    {
        QFETCH(QJsonValue, matrix);
        QFETCH(QJsonValue, accuracy);
        QFETCH(QJsonValue, count);
        QFETCH(bool, shown);
        ReportedModel r = reportedModel();
        // A reference, so the edits reach the model that html() reads.
        QJsonObject &report = r.model.trainingReport;
        for (const auto &[key, value] : {std::pair<const char *, QJsonValue>{"validation_confusion", matrix},
                                         {"validation_accuracy", accuracy},
                                         {"validation_count", count}}) {
            // Only an Undefined value removes the key; any other value, null included, is written
            // as it is.
            if (value.isUndefined())
                report.remove(key);
            else
                report[key] = value;
        }
        const QString page = html(r.model);
        QCOMPARE(page.contains("<p>" + kNoConfusion + "</p>"), !shown);
        QCOMPARE(page.contains("<th>Actual / Predicted</th>"), shown);
        // A rejected matrix drops the heat map, which leaves only the epoch plot.
        QCOMPARE(report_test::imageSources(page).size(), shown ? 2 : 1);
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
    }

    void legacyReportSaysWhatWasNotStored()
    {
        ReportedModel r = reportedModel();
        // Removing these keys turns it into a legacy report: no configuration, sessions, counts,
        // history or time.
        for (const char *key : {"training_config", "backend", "validation_sessions", "class_counts", "history", "created_utc"})
            r.model.trainingReport.remove(key);
        const QString page = html(r.model);
        QVERIFY(page.contains("<p>Legacy run: detailed optimizer/configuration and training timing were not stored.</p>"));
        QVERIFY(page.contains(report_test::row({"Backend", "Not recorded"})));
        QVERIFY(page.contains(report_test::row({"Created UTC", "Not recorded"})));
        QVERIFY(!page.contains("Recorded training setting"));
        QVERIFY(!page.contains("Validation by microphone and session"));
        QVERIFY(!page.contains("Microphone / room simulation"));
        QVERIFY(page.contains("<h2>8. Epoch history</h2><p>No epoch history recorded.</p>"));
        // The single picture left is the heat map; without history there is no epoch plot.
        QCOMPARE(report_test::imageSources(page).size(), 1);
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
    }

    void textsFromFilesAreEscaped()
    {
        fixture::Package p = fixture::package(fixture::classRecords({"<b>GO</b>", "A&B \"x\"", "QUIET"},
                                                                    {"command", "unknown", "background"}), 3);
        snx::Recognizer recognizer;
        // The model path "<script>" also comes from a file and must be escaped.
        LoadedModel model = installModel(recognizer, p.clipModel, p.metadataBytes(), "<script>");
        model.trainingReport = trainerReport(p);
        const QString page = html(model);
        QVERIFY(page.contains(report_test::row({"0", "&lt;b&gt;GO&lt;/b&gt;", "command", model.classRecords()[0].id})));
        QVERIFY(page.contains("<th>A&amp;B &quot;x&quot;</th>"));
        // No raw markup from names or paths reaches the page.
        QVERIFY(!page.contains("<b>") && !page.contains("<script>"));
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
    }

    void weightStatisticsEdgeCases()
    {
        const std::vector<float> constant(10, 0.25f);
        // Five values starting at offset 2; constant input gives a deviation of exactly 0.
        const WeightStatistics flat = weightStatistics("flat", constant, 2, 5);
        QCOMPARE(flat.count, 5);
        QCOMPARE(flat.mean, 0.25);
        QCOMPARE(flat.deviation, 0.0);
        const std::vector<float> values{1.0f, 2.0f, 3.0f, 4.0f};
        const WeightStatistics s = weightStatistics("v", values, 0, 4);
        QCOMPARE(s.minimum, 1.0);
        QCOMPARE(s.maximum, 4.0);
        QCOMPARE(s.mean, 2.5);
        // Mean 2.5, squared deviations 2.25+0.25+0.25+2.25=5, divided by 4 gives 1.25.
        QCOMPARE(s.deviation, std::sqrt(1.25)); // population, not sample, deviation
    }

    void reportFileNames()
    {
        const LoadedModel model = builtinModel();
        // The file name uses the first 12 characters of the weights' SHA256.
        QCOMPARE(reportFileName(model), "ModelReport_" + model.clipModelSha256().left(12) + ".html");
        QCOMPARE(reportTargetPath("/r/report"), QString("/r/report.html"));
        // ".html" is appended unless the path already ends in .html, in any letter case; ".htm"
        // does not count.
        QCOMPARE(reportTargetPath("/r/report.html"), QString("/r/report.html"));
        QCOMPARE(reportTargetPath("/r/report.HTML"), QString("/r/report.HTML"));
        QCOMPARE(reportTargetPath("/r/report.htm"), QString("/r/report.htm.html"));
    }
};

QTEST_MAIN(ModelReportTest)
#include "tst_modelreport.moc"
