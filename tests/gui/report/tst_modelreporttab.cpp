// The Model Report tab: what it shows and when it rebuilds, Copy as plain text and HTML, and Export with
// its name, extension, replace question and atomic write.

#include "ModelPackageFixture.h"
#include "ReportTestSupport.h"
#include "ScriptedPrompter.h"
#include "models/BuiltinModel.h"
#include "report/ui/ModelReportTab.h"
#include "workbench/Workbench.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same, and a failed export shows up as a mismatch rather than an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test calls init before each test slot and cleanup after it, so every test starts with a fresh
// temporary folder, workbench, prompter script, live counters and tab.
class ModelReportTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> temporary;
    // Points into the current temporary folder; it is reassigned in each init because the folder
    // is recreated.
    QDir dir;
    // Tests queue answers with answerText and answerButton before clicking, then inspect shown()
    // and messageTexts(); init clears it so answers and records from one test do not carry into
    // the next.
    ScriptedPrompter prompter;
    // The tab receives this object, so tests change its counters directly; init resets it so
    // counter values do not leak between tests.
    report_test::FixedLiveSession live;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<ModelReportTab> tab;

    // Searches all descendants of content by object name, so lookups go through the widget tree
    // rather than through tab accessors.
    template <typename T> T *widget(const char *name) { return content->findChild<T *>(QString::fromLatin1(name)); }
    // Reads the tab's last built report rather than the browser text, so it changes only when the
    // tab rebuilds.
    QString shownHtml() { return tab->report().html; }
    void click(const char *name) { widget<QPushButton>(name)->click(); }

private slots:
    // The layout is installed on content before the tab is built, and the built-in command model
    // is loaded first, so the tab's first report describes that model.
    void init()
    {
        temporary = std::make_unique<QTemporaryDir>();
        dir = QDir(temporary->path());
        prompter.clear();
        live = report_test::FixedLiveSession();
        workbench = std::make_unique<Workbench>(builtinmodel::package());
        QVERIFY(workbench->models().loadBuiltinModel(builtinmodel::commandLabel));
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        tab = std::make_unique<ModelReportTab>(*workbench, prompter, content.get(), live);
    }

    // The tab is released before content and the workbench because it was built from references to
    // both; the temporary folder goes last, after anything that might use its files.
    void cleanup()
    {
        tab.reset();
        content.reset();
        workbench.reset();
        temporary.reset();
    }

    void showsTheReportWithItsPictures()
    {
        QCOMPARE(widget<QLabel>("modelReportNote")->text(),
                 QString("Read-only report for the loaded model, not the next training configuration."));
        QCOMPARE(widget<QPushButton>("modelReportRefresh")->text(), QString("Refresh report"));
        QCOMPARE(widget<QPushButton>("modelReportCopy")->text(), QString("Copy report"));
        QCOMPARE(widget<QPushButton>("modelReportExport")->text(), QString("Export HTML..."));
        QTextBrowser *browser = widget<QTextBrowser>("modelReportBrowser");
        QVERIFY(browser->toPlainText().contains("Sonavex 1.1.1 - Model Report"));
        QVERIFY(browser->toPlainText().contains("Supplied model"));

        // A model with a training report: the browser draws both embedded pictures.
        const fixture::Package p = fixture::package(
            fixture::classRecords({"GO", "UNKNOWN", "QUIET"}, {"command", "unknown", "background"}), 4, 2.0 / 3.0);
        // The confusion matrix has one row per true class; the history gives epoch 1, 2, 3 the
        // accuracies 0.25, 0.5, 0.75 and the losses 1.0, 0.5, about 0.333.
        fixture::Package reported = p;
        reported.report["validation_confusion"] = QJsonArray{QJsonArray{1, 0, 0}, QJsonArray{0, 0, 1}, QJsonArray{0, 0, 1}};
        reported.report["best_epoch"] = 2;
        QJsonArray history;
        for (int e = 1; e <= 3; ++e)
            history.append(QJsonObject{{"epoch", e}, {"validation_accuracy", e / 4.0}, {"validation_loss", 1.0 / e}});
        reported.report["history"] = history;
        QVERIFY(fixture::writePackage(dir.filePath("run/model"), reported));
        // No refresh is clicked, so the new page must come from the tab following the model
        // change.
        QVERIFY(workbench->models().loadModelFolder(dir.filePath("run/model"), true)); // refreshes the tab
        QVERIFY(shownHtml().contains("<p>Report SHA256 verified against model metadata.</p>"));
        const QStringList sources = report_test::imageSources(shownHtml());
        QCOMPARE(sources.size(), 2);
        for (const QString &source : sources) {
            // Resolving each source through the browser's own document shows that the picture
            // loads as a non-null QImage, not merely that an img tag exists.
            const QVariant image = browser->document()->resource(QTextDocument::ImageResource, QUrl(source));
            QVERIFY2(image.isValid() && !image.value<QImage>().isNull(), "Qt rich text cannot show the picture");
        }
    }

    // A package folder without report.json: sections 1-5 and 9 in full, the fallback sentences in 6-8.
    void folderWithoutTrainingReport()
    {
        const fixture::Package p = fixture::package(
            fixture::classRecords({"GO", "UNKNOWN", "QUIET"}, {"command", "unknown", "background"}), 6, 0.75, true);
        QVERIFY(fixture::writePackage(dir.filePath("run/model"), p));
        // Writing the full package and then deleting report.json leaves a folder that differs from
        // a complete package only by the missing training report.
        QVERIFY(QFile::remove(dir.filePath("run/model/report.json")));
        QVERIFY(workbench->models().loadModelFolder(dir.filePath("run/model"), false));
        const QString page = shownHtml();
        QCOMPARE(report_test::sectionHeadings(page), report_test::allSections());
        // Each expected row is checked separately and the failure message joins its cells with " |
        // ", so a failing check names the row that is missing.
        for (const QStringList &cells : QList<QStringList>{{"Model source", "Project"},
                                                           {"Class count", "3"},
                                                           {"Validation accuracy (stored)", "75.00%"},
                                                           {"Band-pass", "200-5000 Hz (nominal metadata)"},
                                                           {"2", "QUIET", "background", p.metadata["class_records"].toArray()[2].toObject()["id"].toString()},
                                                           {"Reviewed correct", "0"}})
            QVERIFY2(page.contains(report_test::row(cells)), qPrintable(cells.join(" | ")));
        // Three classes at 33 each give the 99 in the row.
        QVERIFY(page.contains("<tr><td>Linear2</td><td>99</td>")); // 33 weights and biases per class
        QVERIFY(page.contains("<p>Training report unavailable or inconsistent; only verified model data and metadata are "
                              "shown.</p><p>Full training statistics not available for this model. No values are inferred "
                              "from the current dataset.</p><h2>7."));
        QVERIFY(!page.contains("Historical clip TEST accuracy")); // not the supplied model
        QVERIFY(page.contains("<h2>7. Validation confusion and per-class statistics</h2><p>Confusion matrix missing or "
                              "inconsistent with recorded validation metrics.</p><h2>8. Epoch history</h2><p>No epoch "
                              "history recorded.</p><h2>9."));
        QCOMPARE(report_test::imageSources(page).size(), 0);
        // An empty list means the strict check found no problem in the page.
        QCOMPARE(report_test::strictHtmlProblems(page), QStringList());
    }

    void refreshReadsTheLiveCountersAnew()
    {
        // The counter changes after the tab has built its page, so the first check shows the page
        // is not rebuilt by the change alone.
        live.counters.reviewCorrect = 7;
        QVERIFY(!shownHtml().contains(report_test::row({"Reviewed correct", "7"})));
        click("modelReportRefresh");
        QVERIFY(shownHtml().contains(report_test::row({"Reviewed correct", "7"})));
        QCOMPARE(widget<QPushButton>("modelReportRefresh")->toolTip(),
                 QString("Refresh details of the currently loaded model and live counters."));
    }

    // What happened in the Live Test since the last build shows as soon as the page is opened.
    void openingThePageReadsTheLiveCountersAnew()
    {
        live.counters.events = 2;
        // 14 * 16000 = 224000 samples, shown as 14.0 s; 2 events over 14 s give 2 * 3600 / 14 =
        // 514.29, shown as 514.3 events/h.
        live.counters.monitoredSamples = 14 * 16000;
        QVERIFY(!shownHtml().contains("2 events in 14.0 s of monitored audio"));
        // Entering the tab rebuilds the page on its own, with no Refresh click.
        tab->enterTab();
        QVERIFY(shownHtml().contains(
            report_test::row({"Last continuous run", "2 events in 14.0 s of monitored audio (514.3 events/h, threshold 0.95)"})));
    }

    void followsTheHeldModel()
    {
        // Clearing the model and then loading another built-in model checks that the page follows
        // both changes without a Refresh click.
        workbench->models().clear("No model");
        QVERIFY(shownHtml().contains(">No model loaded. Open a project or train a model first.</body>"));
        QVERIFY(workbench->models().loadBuiltinModel(builtinmodel::projectLabel));
        QVERIFY(shownHtml().contains(report_test::row({"Model source", "Supplied model"})));
    }

    void copyPutsPlainTextAndHtmlOnTheClipboard()
    {
        click("modelReportCopy");
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime);
        QCOMPARE(mime->text(), tab->report().plainText);
        QCOMPARE(mime->html(), tab->report().html);
        // The built-in model loaded in init has ten classes; in the plain text a tab separates the
        // label from its value.
        QVERIFY(mime->text().contains("Class count\t10"));
        QCOMPARE(widget<QLabel>("modelReportStatus")->text(), QString("Model report copied"));
    }

    void exportWithoutModelWarns()
    {
        workbench->models().clear("No model");
        click("modelReportExport");
        // Exactly one prompt shows that the export stops at the warning and opens no save prompt.
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Warning);
        QCOMPARE(prompter.shown()[0].title, QString("Report"));
        QCOMPARE(prompter.shown()[0].text, QString("Train or load a model first."));
    }

    void exportWritesTheShownPage()
    {
        // The answer has no extension; the checks below expect the file under the same path with
        // ".html" added.
        prompter.answerText(dir.filePath("kova"));
        click("modelReportExport");
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].title, QString("Export model report"));
        // The save prompt offers the name reportFileName gives for the held model.
        QCOMPARE(prompter.shown()[0].text, reportFileName(workbench->models().model()));
        // The written bytes must equal the UTF-8 of the shown page, so the export writes the
        // current page and does not build a new one.
        QCOMPARE(readAll(dir.filePath("kova.html")), tab->report().html.toUtf8());
        QCOMPARE(widget<QLabel>("modelReportStatus")->text(), "Report saved: " + dir.filePath("kova.html"));
    }

    void exportAsksBeforeReplacing()
    {
        const QString target = dir.filePath("report.html");
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("previous");
        file.close();
        // The first round answers No, so the earlier content must stay; the save prompt itself is
        // not among messageTexts, which hold only the replace question.
        prompter.answerText(dir.filePath("report"));
        prompter.answerButton(QMessageBox::No);
        click("modelReportExport");
        QCOMPARE(prompter.messageTexts(), QStringList{"Replace existing file?\n" + target});
        QCOMPARE(prompter.shown().last().title, QString("Report"));
        QCOMPARE(readAll(target), QByteArray("previous"));

        // The second answer already ends in ".html", and the content lands at that exact path.
        prompter.answerText(target);
        prompter.answerButton(QMessageBox::Yes);
        click("modelReportExport");
        QCOMPARE(readAll(target), tab->report().html.toUtf8());
    }

    void failedExportWarnsAndLeavesTheTarget()
    {
        // A folder named taken.html exists, so the replace question is asked, but writing a file
        // there fails.
        dir.mkpath("taken.html/inside");
        prompter.answerText(dir.filePath("taken.html"));
        prompter.answerButton(QMessageBox::Yes);
        click("modelReportExport");
        QCOMPARE(prompter.messageTexts(), (QStringList{"Replace existing file?\n" + dir.filePath("taken.html"),
                                                       "Cannot save report: " + dir.filePath("taken.html")}));
        QCOMPARE(prompter.shown().last().icon, QMessageBox::Warning);
        // The folder and its child survive the failed write, so a failed export leaves the
        // existing target in place.
        QVERIFY(QFileInfo(dir.filePath("taken.html/inside")).isDir());
    }
};

// QTEST_MAIN creates the application object that the widgets and the clipboard need; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ModelReportTabTest)
#include "tst_modelreporttab.moc"
