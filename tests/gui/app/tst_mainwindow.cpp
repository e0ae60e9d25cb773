/*
 * Tests MainWindow against isolated QSettings and a ScriptedPrompter. It covers first-start size
 * and the simple tab set, and the Advanced action that appends and removes four pages. It checks
 * refused switches and closes while an activity or a guided sample is pending, the unsaved-project
 * prompt, help language memory, settings defaults and clamping, and geometry saved on destruction.
 * Settings are cleared before each test, so stored choices only carry across windows created
 * inside one test.
 */
#include "app/HelpDialog.h"
#include "app/MainWindow.h"
#include "common/Settings.h"
#include "project/ui/ProjectTab.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Reads the titles of the main QTabWidget named tabs, in display order.
QStringList tabTitles(MainWindow &w)
{
    auto *tabs = w.findChild<QTabWidget *>("tabs");
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles << tabs->tabText(i);
    return titles;
}

const QStringList kSimpleTabs = {"Project", "Training", "Live Test", "Export", "Model Report", "Voice Analysis"};

// Simple workflow: the shared list with Recording inserted second, seven tabs in all.
QStringList simpleTabs()
{
    QStringList t = kSimpleTabs;
    t.insert(1, "Recording");
    return t;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // From here on, QSettings in this run reads and writes inside the temporary directory.
        QVERIFY(m_settingsDir.isValid());
        isolateSettings(m_settingsDir);
    }

    // Each test starts from empty settings, so stored geometry, advanced tools or help language
    // cannot leak between tests.
    void init() { QSettings().clear(); }

    void firstStartFitsScreenAndShowsSimpleWorkflow()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        const QRect area = w.screen()->availableGeometry();
        // The default size of 1200 x 1172 shrinks to leave 32 px horizontally and 64 px vertically
        // on small screens.
        QCOMPARE(w.width(), std::min(1200, area.width() - 32));
        QCOMPARE(w.height(), std::min(1172, area.height() - 64));
        QCOMPARE(tabTitles(w), simpleTabs());
        w.show();
        auto *log = w.findChild<QPlainTextEdit *>("log");
        // The log panel is hidden in the simple workflow.
        QVERIFY(!log->isVisible());
        // The tabs log their own start-up lines (device listing) after the first line.
        QCOMPARE(log->toPlainText().split('\n').first(), QString("Sonavex 1.1.1 | Simple workflow ready"));
        // The WAV page is absent from the recording modes in the simple workflow; indexOf gives
        // -1.
        QCOMPARE(w.findChild<QTabWidget *>("recordingModes")->indexOf(w.findChild<QWidget *>("wavScroll")), -1);
        QVERIFY(!w.findChild<QAction *>("actionAdvanced")->isChecked());
        QCOMPARE(w.findChild<QLabel *>("recordingIntro")->text(),
                 QString("Choose microphone, then record and accept guided samples. TRAIN, VALIDATION and TEST "
                         "use distinct sessions."));
    }

    void advancedPagesAreAppendedInOrderAfterOffAndOn()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.show();
        auto *advanced = w.findChild<QAction *>("actionAdvanced");
        advanced->trigger();
        // Advanced mode appends four pages after the seven simple ones, eleven tabs in all.
        const QStringList on = simpleTabs() + QStringList{"Dataset", "Signal Analysis", "Augmentation (legacy)",
                                                          "Advanced training (legacy)"};
        QCOMPARE(tabTitles(w), on);
        QVERIFY(w.findChild<QPlainTextEdit *>("log")->isVisible());
        QVERIFY(w.findChild<QTabWidget *>("recordingModes")->indexOf(w.findChild<QWidget *>("wavScroll")) >= 0);
        advanced->trigger();
        QCOMPARE(tabTitles(w), simpleTabs());
        QVERIFY(!w.findChild<QPlainTextEdit *>("log")->isVisible());
        advanced->trigger();
        QCOMPARE(tabTitles(w), on);
        // After off and on, index 7 (the first appended page) is the same widget again, so pages
        // are re-added in the same order.
        QCOMPARE(w.findChild<QTabWidget *>("tabs")->widget(7)->objectName(), QString("tab1"));
    }

    void switchIsRefusedWhileBusy()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        auto *advanced = w.findChild<QAction *>("actionAdvanced");
        // While AutomaticTraining runs, the toggle is refused and stays unchecked.
        ActivityToken training = w.workbench().activities().tryBegin(Activity::AutomaticTraining);
        advanced->trigger();
        QVERIFY(!advanced->isChecked());
        QCOMPARE(tabTitles(w), simpleTabs());

        training.end();
        advanced->trigger();
        QVERIFY(advanced->isChecked());
        // In guided Review, switching back is refused too, and all 11 tabs stay.
        w.workbench().setGuidedPhase(GuidedPhase::Review);
        advanced->trigger();
        QVERIFY(advanced->isChecked());
        QCOMPARE(tabTitles(w).size(), 11);
        w.workbench().setGuidedPhase(GuidedPhase::Idle);
    }

    void advancedToolsComeBackAsLastLeft()
    {
        const QStringList on = simpleTabs() + QStringList{"Dataset", "Signal Analysis", "Augmentation (legacy)",
                                                          "Advanced training (legacy)"};
        {
            // A window that turned advanced tools on leaves them on for the next window.
            ScriptedPrompter prompter;
            MainWindow w(&prompter);
            w.findChild<QAction *>("actionAdvanced")->trigger();
        }
        {
            ScriptedPrompter prompter;
            MainWindow w(&prompter);
            w.show();
            QVERIFY(w.findChild<QAction *>("actionAdvanced")->isChecked());
            QCOMPARE(tabTitles(w), on);
            QVERIFY(w.findChild<QPlainTextEdit *>("log")->isVisible());
            QVERIFY(w.findChild<QTabWidget *>("recordingModes")->indexOf(w.findChild<QWidget *>("wavScroll")) >= 0);
            // A switch refused while something runs is not what the next start shows.
            ActivityToken training = w.workbench().activities().tryBegin(Activity::AutomaticTraining);
            w.findChild<QAction *>("actionAdvanced")->trigger();
            QVERIFY(w.findChild<QAction *>("actionAdvanced")->isChecked());
        }
        // The switch refused while training ran left the stored setting on.
        QVERIFY(settings::advancedTools());
        {
            ScriptedPrompter prompter;
            MainWindow w(&prompter);
            // Turning the tools off is remembered the same way.
            w.findChild<QAction *>("actionAdvanced")->trigger();
        }
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QVERIFY(!w.findChild<QAction *>("actionAdvanced")->isChecked());
        QCOMPARE(tabTitles(w), simpleTabs());
    }

    void mainActionsArePrimaryAndTablesAlternate()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // The primary dynamic property marks the main action buttons; liveStop must not carry it.
        for (const char *name : {"saveProject", "liveStart"})
            QVERIFY2(w.findChild<QPushButton *>(name)->property("primary").toBool(), name);
        QVERIFY(!w.findChild<QPushButton *>("liveStop")->property("primary").toBool());
        const QList<QTableWidget *> tables = w.findChildren<QTableWidget *>();
        QVERIFY(!tables.isEmpty());
        // Every table in the window must alternate row colours.
        for (QTableWidget *table : tables)
            QVERIFY2(table->alternatingRowColors(), qPrintable(table->objectName()));
    }

    void logPanelReceivesWorkbenchLines()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // Lines from Workbench::log reach the log panel after the start-up lines.
        w.workbench().log("A line from a tab");
        const QStringList lines = w.findChild<QPlainTextEdit *>("log")->toPlainText().split('\n');
        QCOMPARE(lines.first(), QString("Sonavex 1.1.1 | Simple workflow ready"));
        QCOMPARE(lines.last(), QString("A line from a tab"));
    }

    void closeGuardsStopAtFirstRefusal_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Each row names the running activity and the one prompt expected. The dataset-operation
        // row expects a refusal with no prompt at all.
        QTest::newRow("voice") << "voice" << "Voice Analysis" << "Finish or cancel the voice recording before closing.";
        QTest::newRow("training") << "training" << "Training" << "Stop automatic training before closing.";
        QTest::newRow("diagnostics") << "diagnostics" << "Training diagnostic"
                                     << "Stop the running process in Training before closing.";
        QTest::newRow("dataset operation, silent") << "dataset" << "" << "";
    }

    void closeGuardsStopAtFirstRefusal()
    {
        QFETCH(QString, flag);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // The unsaved name means a passing guard would lead to the unsaved-changes prompt. Seeing
        // only the activity's prompt shows that the close stopped at the first refusal.
        w.project().form().projectName->setText("Edited");
        const QMap<QString, Activity> activities = {{"voice", Activity::VoiceCapture},
                                                    {"training", Activity::AutomaticTraining},
                                                    {"diagnostics", Activity::Probe},
                                                    {"dataset", Activity::DatasetOperation}};
        ActivityToken running = w.workbench().activities().tryBegin(activities.value(flag));
        // tryBegin must succeed for the guard to have something to refuse.
        QVERIFY(running);
        w.show();
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        if (title.isEmpty()) {
            QVERIFY(prompter.shown().isEmpty());
        } else {
            QCOMPARE(prompter.titles(), QStringList{title});
            QCOMPARE(prompter.messageTexts(), QStringList{text});
        }
        running.end();
        w.project().form().projectName->clear();
    }

    void unsavedProjectIsAskedAboutAndCancelEndsTheClose()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.project().form().projectName->setText("Edited");
        w.show();
        // Cancel at the unsaved-changes prompt keeps the window open; Save is the default button.
        prompter.answerButton(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QCOMPARE(prompter.titles(), QStringList{"Project"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Unsaved changes"});
        QCOMPARE(prompter.shown().first().defaultButton, QMessageBox::Save);

        prompter.clear();
        // Discard closes after the same single prompt, without saving.
        prompter.answerButton(QMessageBox::Discard);
        QVERIFY(w.close());
        QCOMPARE(prompter.titles(), QStringList{"Project"});
    }

    void failedSaveKeepsWindowOpen()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.project().form().projectName->setText("Edited"); // no workspace: the save is refused
        w.show();
        prompter.answerButton(QMessageBox::Save);
        QVERIFY(!w.close());
        // The refused save shows a second prompt titled Save project, and the close is abandoned.
        QCOMPARE(prompter.titles(), (QStringList{"Project", "Save project"}));
        w.project().form().projectName->clear();
    }

    void guidedSampleIsAskedAboutBeforeClosing()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.workbench().setGuidedPhase(GuidedPhase::Review);
        w.show();
        QVERIFY(!w.close()); // default answer No
        QCOMPARE(prompter.titles(), QStringList{"Guided recording"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Discard the pending guided sample and close?"});
        // Yes discards the pending sample and lets the close go through.
        prompter.answerButton(QMessageBox::Yes);
        QVERIFY(w.close());
        w.workbench().setGuidedPhase(GuidedPhase::Idle);
    }

    void helpOpensOnRememberedLanguageAndLicenceWritesNothing()
    {
        {
            // The licence page is index 2; opening there must not store a help language.
            HelpDialog licence(HelpDialog::License);
            QCOMPARE(licence.findChild<QTabWidget *>("tabs")->currentIndex(), 2);
            QVERIFY(licence.findChild<QTextBrowser *>("licenseText")->toPlainText().contains("Freeware"));
            QVERIFY(!licence.findChild<QTextBrowser *>("helpIt")->toPlainText().isEmpty());
            QVERIFY(!licence.findChild<QTextBrowser *>("helpEn")->toPlainText().isEmpty());
        }
        QVERIFY(!QSettings().contains("help/language"));

        HelpDialog help(HelpDialog::English);
        QCOMPARE(help.windowTitle(), QString("Sonavex - Help and License"));
        auto *tabs = help.findChild<QTabWidget *>("tabs");
        // Tabs 0 and 1 are the two guide languages and store their index; the licence tab leaves
        // the stored value as it was.
        tabs->setCurrentIndex(0);
        QCOMPARE(QSettings().value("help/language").toInt(), 0);
        tabs->setCurrentIndex(2);
        QCOMPARE(QSettings().value("help/language").toInt(), 0);
        tabs->setCurrentIndex(1);
        QCOMPARE(settings::helpLanguage(), 1);
    }

    void helpMenuShowsTheGuideOnTheRememberedLanguageAndTheAbout()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        settings::setHelpLanguage(HelpDialog::English);
        int shownPage = -1;
        // The guide dialog is modal, and trigger returns only after it closes. This zero-delay
        // timer runs inside the dialog's event loop to inspect and reject it.
        QTimer::singleShot(0, &w, [&w, &shownPage] {
            auto *dialog = w.findChild<HelpDialog *>();
            QVERIFY(dialog);
            QVERIFY(dialog->isModal());
            shownPage = dialog->findChild<QTabWidget *>("tabs")->currentIndex();
            dialog->reject();
        });
        w.findChild<QAction *>("actionHelpGuide")->trigger();
        QCOMPARE(shownPage, int(HelpDialog::English));
        QVERIFY(!w.findChild<HelpDialog *>()); // gone once closed

        w.findChild<QAction *>("actionAbout")->trigger();
        // About goes through the prompter as a single information message.
        QCOMPARE(prompter.titles(), QStringList{"About Sonavex"});
        QCOMPARE(prompter.shown()[0].icon, QMessageBox::Information);
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"Sonavex 1.1.1\n\nA workbench for building small spoken-command recognizers: vocabulary, "
                             "guided recording, dataset splits, CNN training, live testing, VCM export and model "
                             "reports.\n\nFreeware. See Help > Freeware license."});
    }

    void settingsDefaultsAndClamping()
    {
        // The WAV limit defaults to 30 s; stored values are clamped into 1..300.
        QCOMPARE(settings::wavLimitSeconds(), 30);
        QSettings().setValue("wav/limit", 1000);
        QCOMPARE(settings::wavLimitSeconds(), 300);
        QSettings().setValue("wav/limit", 0);
        QCOMPARE(settings::wavLimitSeconds(), 1);
        QCOMPARE(settings::trainingBackend(), 1);
        QCOMPARE(settings::simpleDevice(), 0);
        QCOMPARE(settings::voiceSubject(), QString("P01"));
        QCOMPARE(settings::voiceDuration(), 4);
        QVERIFY(!settings::advancedTools());
        QVERIFY(settings::trainingPython().endsWith("python3"));
        // The default help language follows the system locale: 0 for Italian, 1 otherwise.
        QCOMPARE(settings::helpLanguage(), QLocale::system().language() == QLocale::Italian ? 0 : 1);
    }

    void geometryAndSplittersAreSavedOnDestruction()
    {
        {
            ScriptedPrompter prompter;
            MainWindow w(&prompter);
            // Geometry and splitter states are written when this window is destroyed at the end of
            // the block.
            w.resize(700, 500);
        }
        QVERIFY(!QSettings().value("simple/geometry").toByteArray().isEmpty());
        QVERIFY(!QSettings().value("recording/splitterA06").toByteArray().isEmpty());
        ScriptedPrompter prompter;
        MainWindow again(&prompter);
        // A new window restores the saved size.
        QCOMPARE(again.size(), QSize(700, 500));
    }

private:
    // Lives for the whole test case, because isolateSettings points QSettings into it.
    QTemporaryDir m_settingsDir;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
