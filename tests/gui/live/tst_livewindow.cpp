/*
 * Qt Test cases that build a whole MainWindow around a ScriptedPrompter and check, through labels
 * and widgets found by object name, what the Live Test and Export areas show after start-up, after
 * a new project is created and saved, after projects are opened, and when the live tab is entered.
 * Settings are isolated once per run and cleared before every case, so each window starts with
 * empty settings. Projects and model packages are written to disk first, and the prompter is given
 * the answers that the open and save steps then read.
 */
#include "ModelPackageFixture.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "common/Json.h"
#include "live/ui/LiveTestTab.h"
#include "models/BuiltinModel.h"
#include "models/ModelHolder.h"
#include "project/ui/ProjectTab.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The Live Test tab and the held model inside the main window: start-up model, project changes, tab changes.
class LiveWindowTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    // One folder shared by all cases; each case writes into its own subfolder or uses it as the
    // workspace, so files from one case do not land where another looks.
    QTemporaryDir m_dir;

    // Searches the whole window tree for a label with this object name and dereferences it
    // directly, so the label must exist.
    static QString text(MainWindow &w, const char *name) { return w.findChild<QLabel *>(name)->text(); }

    // Builds the expected summary from the built-in package metadata: validation_accuracy is a
    // fraction shown as a percent with one decimal, so 0.875 becomes "87.5". The parse result is
    // ignored; a missing key reads as 0 and gives "0.0".
    static QString builtinSummary(const QString &label)
    {
        QJsonObject metadata;
        parseJsonObject(builtinmodel::package().metadata, &metadata);
        return label
            + QString(" | 10 classes | validation %1% | band-pass OFF")
                  .arg(metadata.value("validation_accuracy").toDouble() * 100.0, 0, 'f', 1);
    }

    // A saved project file with the given vocabulary and directories under `folder`.
    static QString writeProject(const QString &folder, const QJsonArray &classes)
    {
        QJsonObject paths;
        // mkpath also creates `folder` itself, so callers can pass a folder that does not exist
        // yet.
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
            paths[key] = folder + "/" + key;
            QDir().mkpath(folder + "/" + key);
        }
        const QJsonObject project{{"schema", 1}, {"name", "P"}, {"paths", paths}, {"classes", classes}};
        const QString file = folder + "/p.snx.json";
        fixture::writeFile(file, indentedJson(project));
        return file;
    }

private slots:
    void initTestCase()
    {
        // Called once, before any case, with a settings folder that lives as long as the test
        // object.
        isolateSettings(m_settingsDir);
    }

    // Clearing before every case keeps a project or choice stored by an earlier window from
    // changing what the next window loads.
    void init() { QSettings().clear(); }

    void startUpLoadsTheSuppliedModel()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        // Both the live tab and the export box show the same summary; the table below must list
        // the 10 built-in classes with STOP in row 5.
        QCOMPARE(text(w, "liveModel"), builtinSummary("Supplied KOVA model"));
        QCOMPARE(text(w, "exportInfo"), text(w, "liveModel"));
        QCOMPARE(text(w, "liveResult"), QString("Ready"));
        auto *scores = w.findChild<QTableWidget *>("liveScores");
        QCOMPARE(scores->rowCount(), 10);
        QCOMPARE(scores->item(5, 0)->text(), QString("STOP"));
        QVERIFY(scores->alternatingRowColors());
        QVERIFY(w.findChild<QWidget *>("liveStart")->property("primary").toBool());
        QCOMPARE(w.findChild<QGroupBox *>("exportBox")->title(), QString("Voice command model"));
        QCOMPARE(text(w, "exportNote"),
                 QString("Choose the destination VCM file. Existing files are replaced only after confirmation."));
        // Start-up must finish without showing any message or dialog.
        QVERIFY(prompter.shown().isEmpty());
    }

    void newProjectHasNoModelUntilItsKovaVocabularyIsSaved()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QVERIFY(w.project().newProject());
        QCOMPARE(text(w, "liveModel"), QString("No project model. Train first."));
        QCOMPARE(text(w, "exportInfo"), QString("No project model. Train first."));
        QCOMPARE(text(w, "liveResult"), QString("Training required"));
        QCOMPARE(text(w, "autoSummary"), QString("Open your saved project, then press TRAIN."));
        QCOMPARE(w.findChild<QTableWidget *>("liveScores")->rowCount(), 0);
        QVERIFY(!w.workbench().models().hasModel());

        // Giving the form a workspace and the KOVA vocabulary makes its classes equal the built-in
        // records; saving then brings the built-in model back under the shorter label "Supplied
        // model".
        w.project().form().workspace->setText(m_dir.path());
        w.project().loadKovaVocabulary();
        QCOMPARE(w.project().form().vocabulary(), w.workbench().models().builtinClassRecords());
        QVERIFY(w.project().saveProject(false)); // default answers: save here, create the directories
        QCOMPARE(text(w, "liveModel"), builtinSummary("Supplied model"));
    }

    void openedProjectGetsItsNewestCompatibleRun()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        const QString folder = m_dir.path() + "/opened";
        const QJsonArray classes = fixture::classRecords({"GO", "HALT"});
        const QString file = writeProject(folder, classes);
        // The package goes under checkpoints/simple_v1/run1/model, where opening the project looks
        // for compatible runs; its vocabulary matches the project's GO and HALT.
        QVERIFY(fixture::writePackage(folder + "/checkpoints/simple_v1/run1/model", fixture::package(classes, 3)));
        // The queued text is what the open dialog returns, so openProject reads this file.
        prompter.answerText(file);
        QVERIFY(w.project().openProject());
        QCOMPARE(text(w, "liveModel"),
                 folder + "/checkpoints/simple_v1/run1/model | 2 classes | validation 87.5% | band-pass OFF");
        QCOMPARE(text(w, "autoSummary"), QString("Last compatible trained model loaded."));
        QCOMPARE(w.workbench().models().model().reportNote, QString("Report SHA256 verified against model metadata."));

        // This project's X and Y vocabulary has no run under its checkpoints, so opening it must
        // drop the model loaded from the first project.
        const QString other = writeProject(m_dir.path() + "/other", fixture::classRecords({"X", "Y"}));
        prompter.answerText(other);
        QVERIFY(w.project().openProject());
        QCOMPARE(text(w, "liveModel"), QString("No compatible project model. Train first."));
        QCOMPARE(text(w, "liveResult"), QString("Training required"));
        // The saved project is open: the hint is what to do next with it.
        QCOMPARE(text(w, "autoSummary"), QString("No trained model for this project's vocabulary yet: press TRAIN."));
    }

    void enteringTheTabNamesTheMicrophone()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        auto *tabs = w.findChild<QTabWidget *>("tabs");
        // Entering the live tab fills the microphone label; only its fixed prefix and suffix are
        // checked, since the device name depends on the machine.
        tabs->setCurrentWidget(w.findChild<QWidget *>("tab6"));
        QVERIFY(text(w, "liveMic").startsWith("Microphone: "));
        QVERIFY(text(w, "liveMic").endsWith(" (change in Recording)"));
    }
};

QTEST_MAIN(LiveWindowTest)
#include "tst_livewindow.moc"
