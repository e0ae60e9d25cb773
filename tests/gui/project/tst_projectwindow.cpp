/*
 * Drives a real MainWindow built around a ScriptedPrompter, which lets each test queue the buttons
 * that dialogs are answered with and then read back the titles and texts of the dialogs that were
 * shown. Settings are redirected once into a temporary directory and cleared before every test, so
 * a stored workspace never carries over from one test to the next. Widgets are looked up by object
 * name under the content widget that tabContent returns for a tab. The checks cover where widgets
 * sit, the File actions and their prompts, the window-modified mark against the saved project, and
 * the close guard's Cancel and Save paths.
 */
#include "app/MainWindow.h"
#include "common/Settings.h"
#include "project/ui/ProjectTab.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The Project tab inside the main window: where its widgets land, the File actions and the close guard.
class ProjectWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests; the temporary directory is a member, so the redirected settings
    // stay valid until the whole run ends.
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        isolateSettings(m_settingsDir);
    }

    // Clears before each test, so the workspace stored at the start of the first test is gone when
    // the later tests start.
    void init() { QSettings().clear(); }

    void widgetsLandOnTheirTabsAndTheStoredWorkspaceIsShown()
    {
        QTemporaryDir workspace;
        // Stored before the window is constructed; the workspace field is then expected to show
        // this path.
        settings::setWorkspace(workspace.path());
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QWidget *project = w.tabContent("projectTab");
        QCOMPARE(project->findChild<QLineEdit *>("workspace")->text(), workspace.path());
        QCOMPARE(project->findChild<QLabel *>("projectFile")->text(), QString("No project loaded"));
        QCOMPARE(project->findChild<QPushButton *>("saveProject")->property("primary").toBool(), true);
        // The band-pass and microphone options live on the Training tab ("tab5"), not on the
        // Project tab.
        QVERIFY(w.tabContent("tab5")->findChild<QCheckBox *>("autoBandEnabled"));
        QVERIFY(w.tabContent("tab5")->findChild<QCheckBox *>("autoMicrophoneVariants"));
        // A window that only has a stored workspace still has an unmodified project.
        QVERIFY(!w.project().isModified());
    }

    void fileActionsRunTheProjectOperations()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // No workspace is stored here because init cleared the settings, so Save stops at one
        // message naming the missing workspace.
        w.findChild<QAction *>("actionSave")->trigger();
        QCOMPARE(prompter.titles(), QStringList{"Save project"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Select an existing absolute workspace directory first."});
        prompter.clear();
        w.findChild<QAction *>("actionOpen")->trigger();
        QCOMPARE(prompter.titles(), QStringList{"Open project"});
        prompter.clear();
        // The project is unmodified, so New asks nothing; compare the end of
        // titleMarksUnsavedChanges, where New needs a queued Discard.
        w.findChild<QAction *>("actionNew")->trigger();
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(w.tabContent("projectTab")->findChild<QLabel *>("projectFile")->text(),
                 QString("New project (not saved)"));
    }

    void closingWithUnsavedChangesAsksAndSaves()
    {
        QTemporaryDir workspace;
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        w.show();
        w.tabContent("projectTab")->findChild<QLineEdit *>("projectName")->setText("P");
        // Cancel on the unsaved-changes question makes close() return false, so the window stays
        // open.
        prompter.answerButton(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QCOMPARE(prompter.titles(), QStringList{"Project"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Unsaved changes"});

        // Save fails without a workspace: the window stays open.
        prompter.clear();
        prompter.answerButton(QMessageBox::Save);
        // Save is chosen, but the save itself fails, so close() still refuses; both dialogs are
        // recorded in order.
        QVERIFY(!w.close());
        QCOMPARE(prompter.titles(), (QStringList{"Project", "Save project"}));

        // With a workspace the save runs (two confirmations) and the window closes.
        w.tabContent("projectTab")->findChild<QLineEdit *>("workspace")->setText(workspace.path());
        prompter.clear();
        prompter.answerButton(QMessageBox::Save);
        QVERIFY(w.close());
        QCOMPARE(prompter.titles(), (QStringList{"Project", "Save project", "Create directories"}));
        // The file is written under workspace/name/name.snx.json, so the name "P" gives
        // P/P.snx.json.
        QVERIFY(QFileInfo::exists(workspace.path() + "/P/P.snx.json"));
    }

    void titleMarksUnsavedChanges()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QWidget *project = w.tabContent("projectTab");
        // "[*]" is Qt's placeholder where the modified marker appears while isWindowModified() is
        // true.
        QCOMPARE(w.windowTitle(), QString("Sonavex[*]"));
        QVERIFY(!w.isWindowModified());
        project->findChild<QLineEdit *>("projectName")->setText("P");
        QVERIFY(w.isWindowModified());
        project->findChild<QLineEdit *>("projectName")->clear();
        // Clearing the name restores the saved value and the mark goes away, so the mark comes
        // from comparing against the saved project, not from a flag set on any edit.
        QVERIFY(!w.isWindowModified());
        project->findChild<QPushButton *>("addClass")->click();
        QVERIFY(w.isWindowModified());
        // Loading the editor's own project back into it makes that state the saved baseline, so
        // the added class no longer counts as a change.
        w.project().loadProjectIntoEditor(w.project().projectFromEditor());
        QVERIFY(!w.isWindowModified());
        // Column 2 of a vocabulary row holds a combo box for the class type; the row added by
        // addClass counts as unchanged with "command" selected.
        auto *type = qobject_cast<QComboBox *>(project->findChild<QTableWidget *>("vocabulary")->cellWidget(0, 2));
        type->setCurrentText("unknown");
        QVERIFY(w.isWindowModified());
        type->setCurrentText("command");
        QVERIFY(!w.isWindowModified());
        // A Training-tab option counts as a project change, the same as the Project-tab fields.
        w.tabContent("tab5")->findChild<QCheckBox *>("autoMicrophoneVariants")->toggle();
        QVERIFY(w.isWindowModified());
        // New now faces unsaved changes, so a Discard answer is queued; afterwards the fresh
        // project is unmodified.
        prompter.answerButton(QMessageBox::Discard);
        w.findChild<QAction *>("actionNew")->trigger();
        QVERIFY(!w.isWindowModified());
    }

    void titleFollowsTheEditedProjectWithoutItsWidgets()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        ProjectSession &session = w.workbench().project();
        const Project saved = session.saved();
        Project renamed = saved;
        renamed.name = "Elsewhere";
        // Editing the session directly moves the mark but does not refresh the editor widgets; the
        // name field stays empty.
        session.edit(renamed);
        QVERIFY(w.isWindowModified());
        QVERIFY(w.tabContent("projectTab")->findChild<QLineEdit *>("projectName")->text().isEmpty());
        session.edit(saved);
        QVERIFY(!w.isWindowModified());
    }

    // The Training page's options and the Project page's project are one value, held by the session.
    void trainingOptionsOfBothPagesAreOneValue()
    {
        QTemporaryDir workspace;
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // Exactly one checkbox with this name exists in the whole window, so both pages share one
        // widget rather than holding copies.
        QCOMPARE(w.findChildren<QCheckBox *>("autoMicrophoneVariants").size(), 1);
        QWidget *training = w.tabContent("tab5");
        auto *microphone = training->findChild<QCheckBox *>("autoMicrophoneVariants");
        auto *low = training->findChild<QSpinBox *>("autoBandLow");

        // A project loaded on the Project page shows its options on the Training page.
        QJsonObject project = w.project().projectFromEditor();
        project["simulate_microphone"] = true;
        project["training_bandpass"] = QJsonObject{{"enabled", true}, {"low_hz", 300}, {"high_hz", 4000}};
        w.project().loadProjectIntoEditor(project);
        QVERIFY(microphone->isChecked());
        QCOMPARE(low->value(), 300);
        // Loading makes the loaded options the baseline, so the page showing them is not a change.
        QVERIFY(!w.isWindowModified());

        // A change on the Training page is the Project page's project, and is saved with it.
        low->setValue(400);
        QVERIFY(w.isWindowModified());
        // The editor's project includes the value changed on the Training page.
        QCOMPARE(w.project().projectFromEditor()["training_bandpass"].toObject()["low_hz"], QJsonValue(400));
        QWidget *projectPage = w.tabContent("projectTab");
        projectPage->findChild<QLineEdit *>("workspace")->setText(workspace.path());
        projectPage->findChild<QLineEdit *>("projectName")->setText("P");
        // One Yes for each of the two confirmations the save asks for.
        prompter.answerButton(QMessageBox::Yes);
        prompter.answerButton(QMessageBox::Yes);
        w.findChild<QAction *>("actionSave")->trigger();
        // After a successful save the saved baseline is the current state.
        QVERIFY(!w.isWindowModified());
        QFile file(workspace.path() + "/P/P.snx.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(saved["training_bandpass"].toObject(), (QJsonObject{{"enabled", true}, {"low_hz", 400}, {"high_hz", 4000}}));
        QCOMPARE(saved["simulate_microphone"], QJsonValue(true));

        // Back to the saved value, no mark; a new project shows the defaults.
        low->setValue(300);
        // 300 now differs from the saved 400, so returning to the loaded value still marks the
        // window; only 400 clears it.
        QVERIFY(w.isWindowModified());
        low->setValue(400);
        QVERIFY(!w.isWindowModified());
        w.findChild<QAction *>("actionNew")->trigger();
        QVERIFY(!microphone->isChecked());
        // A new project shows the default options: microphone variants off and a low band edge of
        // 200.
        QCOMPARE(low->value(), 200);
    }

    void vocabularyButtonsAreInViewAtTheDefaultSize()
    {
        // The window a 1280 x 800 screen leaves for the default size.
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // 1200 x 736 is the window size these checks are written for.
        w.resize(1200, 736);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget *viewport = w.findChild<QScrollArea *>("projectTabScroll")->viewport();
        for (const char *name : {"addClass", "removeClass", "kovaPreset", "saveProject"}) {
            auto *button = w.tabContent("projectTab")->findChild<QPushButton *>(name);
            // The button's rectangle is mapped into viewport coordinates; it must lie entirely
            // inside the viewport, neither clipped nor scrolled out of view.
            const QRect inViewport(button->mapTo(viewport, QPoint(0, 0)), button->size());
            QVERIFY2(viewport->rect().contains(inViewport), name);
        }
    }

private:
    // Holds the redirected settings for the whole run; it must stay valid for the lifetime of the
    // test object.
    QTemporaryDir m_settingsDir;
};

QTEST_MAIN(ProjectWindowTest)
#include "tst_projectwindow.moc"
