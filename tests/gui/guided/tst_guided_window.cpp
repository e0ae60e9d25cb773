// Guided recording in the main window: closing with a pending sample asks first and rejects it on Yes.

#include "app/MainWindow.h"
#include "workbench/Workbench.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QCloseEvent>
#include <QAction>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QtTest>

// Checks how the main window behaves while a guided recording is not idle: which tabs and project
// actions it locks, and what closing it does.
class GuidedWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Each test creates its own window, so settings are pointed at the temporary folder once
        // for the whole run.
        isolateSettings(m_settings);
    }

    // QtTest calls init before every test function, so no settings saved by one test reach the
    // next.
    void init() { QSettings().clear(); }

    void trainingDatasetAndProjectActionsWaitForAnIdleRecorder()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.findChild<QAction *>("actionAdvanced")->setChecked(true);
        auto *tabs = w.findChild<QTabWidget *>("tabs");
        // Finds the page by object name, then asks the tab widget whether that page's index is
        // enabled.
        const auto tabEnabled = [&](const char *page) { return tabs->isTabEnabled(tabs->indexOf(w.findChild<QWidget *>(page))); };
        const QStringList locked{"actionNew", "actionOpen", "actionSave", "actionDuplicate",
                                 "newProject", "openProject", "saveProject", "duplicateProject"};
        // Idle comes last, so the loop also checks that returning to Idle unlocks everything the
        // busy phases locked.
        for (GuidedPhase phase : {GuidedPhase::Countdown, GuidedPhase::Capture, GuidedPhase::Review, GuidedPhase::Idle}) {
            w.workbench().setGuidedPhase(phase);
            const bool idle = phase == GuidedPhase::Idle;
            QCOMPARE(tabEnabled("tab5"), idle);
            QCOMPARE(tabEnabled("tab1"), idle);
            // The Recording, tab6 and project pages stay reachable in every phase.
            QVERIFY(tabEnabled("tab0") && tabEnabled("tab6") && tabEnabled("projectTab"));
            for (const QString &name : locked) {
                QObject *control = w.findChild<QObject *>(name);
                QVERIFY2(control, qPrintable(name));
                // Reads the "enabled" property so the list can hold QActions and widgets alike.
                QCOMPARE(control->property("enabled").toBool(), idle);
            }
        }
    }

    void closingWithAPendingSampleRejectsItOnYes()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.workbench().setGuidedPhase(GuidedPhase::Review);
        prompter.answerButton(QMessageBox::No);
        // With a scripted No, the close is refused and the pending sample stays under review.
        QVERIFY(!w.close());
        QCOMPARE(w.workbench().busy().guidedPhase, GuidedPhase::Review);

        prompter.answerButton(QMessageBox::Yes);
        // One question per close attempt, both under the same title.
        QVERIFY(w.close());
        QCOMPARE(prompter.titles(), QStringList({"Guided recording", "Guided recording"}));
        QCOMPARE(prompter.messageTexts().first(), QString("Discard the pending guided sample and close?"));
        // A Yes rejects the sample, so the workbench is back to Idle once the window closes.
        QCOMPARE(w.workbench().busy().guidedPhase, GuidedPhase::Idle);
        QVERIFY(w.findChild<QPlainTextEdit *>("log")->toPlainText().contains(
            "Guided sample rejected/cancelled (no dataset write)"));
    }
};

QTEST_MAIN(GuidedWindowTest)
#include "tst_guided_window.moc"
