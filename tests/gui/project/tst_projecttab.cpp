/*
 * Exercises the Project tab of the workbench end to end through its buttons, actions and form
 * fields, using a scripted prompter instead of real dialogs so each test can queue answers and
 * then inspect every question shown. A `Fixture` builds a window holding the four File actions, a
 * content widget, a `Workbench` on the builtin model package and the `ProjectTab` under test, and
 * collects the workbench's log lines. Each test runs against freshly cleared settings and its own
 * temporary workspace directory, so saved files, created directories and the stored workspace
 * never leak between tests. The tests check the confirmations asked, the files and directories
 * written, the log lines, and how the session's edited and saved projects change.
 */
#include "common/Json.h"
#include "common/Settings.h"
#include "workbench/Workbench.h"
#include "models/BuiltinModel.h"
#include "project/Vocabulary.h"
#include "project/ProjectFile.h"
#include "project/ui/ProjectTab.h"
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Order matters: index 1 is the cache path that several tests replace, and `pathTexts` and
// `pathsUnder` both list the five paths in this order so their results compare item by item.
const QStringList kPathKeys = {"dataset", "cache", "temporary", "checkpoints", "reports"};

// Returns the whole file, or an empty array when it cannot be opened, so comparing against an
// absent file yields an empty result rather than failing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY inside a void helper returns only from this helper on failure, recording the failure
// while the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A Project tab on its own: a window with the four File actions, a Project and a Training content widget.
// The class records of the supplied demo model, which "KOVA demo" loads.
QVector<ClassRecord> builtinKovaRecords()
{
    // Reads the model description from the source tree through a build-time directory macro; an
    // unreadable file gives an empty list, which makes the preset comparisons fail rather than
    // crash.
    QFile file(SONAVEX_SOURCE_DIR "/src/models/builtin/model.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return classRecordsFromJson(QJsonDocument::fromJson(file.readAll()).object().value("class_records").toArray());
}

// Members are destroyed in reverse order, so the tab goes first, then the workbench, then the
// window that owns the actions and the content widget, and the prompter last, keeping everything
// the tab refers to alive while it is torn down.
struct Fixture {
    ScriptedPrompter prompter;
    QWidget window;
    QWidget *projectContent = new QWidget(&window);
    Workbench workbench{builtinmodel::package()};
    QStringList log;
    std::unique_ptr<ProjectTab> tab;

    // Builds the actions and the layout before the tab, because the tab is constructed with both
    // and is expected to find its parent widget ready for its content.
    Fixture()
    {
        // Each action is parented to the window and given an object name so `action()` can later
        // find it with `findChild` by that name.
        const auto action = [this](const char *name) {
            auto *made = new QAction(&window);
            made->setObjectName(name);
            return made;
        };
        const ProjectActions actions{action("actionNew"), action("actionOpen"), action("actionSave"),
                                     action("actionDuplicate")};
        // The layout is owned by `projectContent` and installed on it; the tab receives a content
        // widget that already has a layout.
        new QVBoxLayout(projectContent);
        // Connected before the tab exists so that any log line emitted while the tab is built is
        // captured as well.
        QObject::connect(&workbench, &Workbench::logLine, [this](const QString &line) { log << line; });
        tab = std::make_unique<ProjectTab>(workbench, prompter, projectContent, actions);
    }

    // The form belongs to the tab and the session to the workbench; these accessors let tests
    // reach both without repeating the chain.
    ProjectForm &form() { return tab->form(); }
    ProjectSession &session() { return workbench.project(); }
    // What the Training tab does when the user changes its options.
    void editTraining(const TrainingOptions &options)
    {
        // Copies the edited project, changes only its training options and hands it back through
        // `edit`, the same path the Training tab uses, so the form fields stay untouched.
        Project edited = session().edited();
        edited.training = options;
        session().edit(edited);
    }
    // Looks the line edit up by path key; an unknown key returns a null pointer from the map.
    QLineEdit *path(const QString &key) { return form().paths.value(key); }
    // Collects the five path texts in `kPathKeys` order so a test can compare them in one step
    // against `pathsUnder` or a hand-made list.
    QStringList pathTexts()
    {
        QStringList texts;
        for (const QString &key : kPathKeys)
            texts << path(key)->text();
        return texts;
    }
    // `setText` does not emit `editingFinished`, which Qt sends only on Return or focus loss, so
    // the signal is emitted by hand to trigger the tab's reaction to a finished name edit, such as
    // filling default paths.
    void setLocation(const QString &workspace, const QString &name)
    {
        form().workspace->setText(workspace);
        form().projectName->setText(name);
        emit form().projectName->editingFinished();
    }
    // Finds the action by the object name the constructor gave it, for example "actionDuplicate".
    QAction *action(const char *name) { return window.findChild<QAction *>(name); }
    // Column 0 holds the class ID and column 1 the name; a row or column without an item would
    // give a null pointer here.
    QString cell(int row, int column) { return form().table->item(row, column)->text(); }
    // The type column is a combo box placed as a cell widget rather than a table item, so it is
    // fetched with `cellWidget` and cast; the cast yields null if column 2 holds another kind of
    // widget.
    QComboBox *typeBox(int row) { return qobject_cast<QComboBox *>(form().table->cellWidget(row, 2)); }
};

// Builds the five default directories under a folder, e.g. "/w/P" gives "/w/P/dataset",
// "/w/P/cache", "/w/P/temporary", "/w/P/checkpoints", "/w/P/reports".
QStringList pathsUnder(const QString &folder)
{
    QStringList paths;
    for (const QString &key : kPathKeys)
        paths << folder + "/" + key;
    return paths;
}

} // namespace

// Each private slot is one test; `initTestCase` runs once, `init` before every test, and the
// `_data` slots feed rows to the slot of the same name.
class ProjectTabTest : public QObject
{
    Q_OBJECT

private:
    // Lives for the whole run and holds the isolated settings storage set up in `initTestCase`.
    QTemporaryDir m_settingsDir;
    // Replaced in every `init`, so the previous test's workspace is removed when the old temporary
    // directory is destroyed.
    std::unique_ptr<QTemporaryDir> m_workspaceDir;
    // A copy of the current workspace path, used to build every expected path and message.
    QString W; // the workspace of the current test

    // Saves a new project P in the workspace with one class, answering the two confirmations.
    void saveNewProject(Fixture &f, const QString &name = "P")
    {
        // The two Yes answers are consumed in order by the "Save project" and "Create directories"
        // questions; the prompter and log are then cleared so the calling test sees only what
        // happens after this save.
        f.setLocation(W, name);
        f.form().addVocabularyRow("Stop", snx::ClassType::Command, "");
        f.prompter.answerButton(QMessageBox::Yes);
        f.prompter.answerButton(QMessageBox::Yes);
        // Returns from this helper on failure, not from the calling test, which then goes on
        // against an unsaved project.
        QVERIFY(f.tab->saveProject(false));
        f.prompter.clear();
        f.log.clear();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        // Runs once, before any test, so no test reads or writes the user's real settings.
        isolateSettings(m_settingsDir);
    }

    void init()
    {
        // Clears every stored setting, including the workspace, so tests that need a workspace
        // must set it before building their fixture.
        QSettings().clear();
        m_workspaceDir = std::make_unique<QTemporaryDir>();
        W = m_workspaceDir->path();
    }

    void editorStartsEmptyAndClean()
    {
        // Set before the fixture because the tab reads the stored workspace when it is built,
        // which the first comparison checks.
        settings::setWorkspace(W);
        Fixture f;
        QCOMPARE(f.form().workspace->text(), W);
        QCOMPARE(f.form().projectFile->text(), QString("No project loaded"));
        QVERIFY(!f.tab->isModified());
        // With no project file yet the session is not counted as saved and clean, even though
        // nothing has been edited.
        QVERIFY(!f.session().isProjectSavedAndClean());
        // The editor's JSON read back as a `Project` equals the session's saved project, so a
        // fresh editor starts in step with the session.
        QCOMPARE(f.session().saved(), Project::fromJson(f.tab->projectFromEditor()));
        QCOMPARE(f.session().edited(), f.session().saved());
        QCOMPARE(f.form().table->horizontalHeaderItem(0)->text(), QString("ID"));
        QCOMPARE(f.form().table->horizontalHeaderItem(1)->text(), QString("Name"));
        QCOMPARE(f.form().table->horizontalHeaderItem(2)->text(), QString("Type"));
        QCOMPARE(f.form().table->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.form().table->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(f.form().table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        QCOMPARE(f.path("dataset")->toolTip(), QString("Original WAV recordings, dataset manifest and sessions."));
        QCOMPARE(f.path("temporary")->toolTip(), QString("Temporary working files. No system-drive fallback."));
        QCOMPARE(f.path("reports")->placeholderText(), QString("<workspace>/<project>/reports"));
        for (const QString &key : kPathKeys) {
            QVERIFY(f.projectContent->findChild<QLineEdit *>(key + "Path"));
            QVERIFY(f.projectContent->findChild<QPushButton *>(key + "Browse"));
        }
        // QVERIFY2 prints the missing object name, telling which of the ten buttons could not be
        // found.
        for (const char *name : {"newProject", "openProject", "saveProject", "duplicateProject", "kovaPreset",
                                 "addClass", "removeClass", "defaultPaths", "browse", "save"})
            QVERIFY2(f.projectContent->findChild<QPushButton *>(name), name);
        QCOMPARE(f.projectContent->findChild<QPushButton *>("save")->text(), QString("Save settings"));
        QCOMPARE(f.projectContent->findChild<QPushButton *>("defaultPaths")->text(), QString("Use default paths"));
    }

    void typingWritesTheEditedProject()
    {
        Fixture f;
        QSignalSpy modified(&f.session(), &ProjectSession::modifiedChanged);
        // Name and dataset path are trimmed into the edited project, while the workspace text
        // keeps its leading space: it is held as the editor workspace, not as part of the project.
        f.form().projectName->setText("  Kitchen ");
        f.form().paths.value("dataset")->setText(" /data/set ");
        f.form().workspace->setText(" /work/space");
        QCOMPARE(f.session().edited().name, QString("Kitchen"));
        QCOMPARE(f.session().editorDatasetPath(), QString("/data/set"));
        QCOMPARE(f.session().editorWorkspace(), QString(" /work/space"));
        QCOMPARE(f.session().edited(), Project::fromJson(f.tab->projectFromEditor()));
        QVERIFY(f.session().isModified());
        // Three edits raise `modifiedChanged` only once, because the signal fires on a change of
        // the modified state, not on every keystroke.
        QCOMPARE(modified.size(), 1);
        // Clearing the name and dataset returns the edited project to the saved one, so the
        // session is unmodified again even though the workspace text still differs; the second
        // signal carries false.
        f.form().projectName->clear();
        f.form().paths.value("dataset")->clear();
        QVERIFY(!f.session().isModified());
        QCOMPARE(modified.size(), 2);
        QCOMPARE(modified.last().first().toBool(), false);
    }

    // The training options are not the form's: the Training tab edits them in the session, and the
    // project the tab saves carries the session's value.
    void trainingOptionsAreTheEditedProjectsAndSavedWithIt()
    {
        Fixture f;
        QCOMPARE(f.session().edited().training, TrainingOptions());
        // The default options written into the project JSON are an enabled band of 200 to 5000 Hz
        // and no microphone simulation.
        const QJsonObject band = f.tab->projectFromEditor()["training_bandpass"].toObject();
        QCOMPARE(band, (QJsonObject{{"enabled", true}, {"low_hz", 200}, {"high_hz", 5000}}));
        QCOMPARE(f.tab->projectFromEditor()["simulate_microphone"], QJsonValue(false));

        // The options are in the order simulate microphone, band enabled, low Hz, high Hz, as the
        // JSON checks below show: {true, true, 300, 4000} gives simulate_microphone true and an
        // enabled 300 to 4000 Hz band.
        f.editTraining({true, true, 300, 4000});
        QVERIFY(f.tab->isModified());
        QCOMPARE(f.tab->projectFromEditor()["simulate_microphone"], QJsonValue(true));
        // Typing in the form keeps the options the session holds.
        f.setLocation(W, "P");
        QCOMPARE(f.session().edited().training, (TrainingOptions{true, true, 300, 4000}));
        saveNewProject(f);
        QVERIFY(!f.tab->isModified());
        // Reads the file back from disk, so the check covers what was written rather than the
        // session's copy.
        const QJsonObject saved = readProjectFile(f.session().filePath()).project;
        QCOMPARE(saved["simulate_microphone"], QJsonValue(true));
        QCOMPARE(saved["training_bandpass"].toObject(), (QJsonObject{{"enabled", true}, {"low_hz", 300}, {"high_hz", 4000}}));
        QCOMPARE(f.session().saved().training, (TrainingOptions{true, true, 300, 4000}));

        // Loading a project puts its options into the session.
        QJsonObject other = f.tab->projectFromEditor();
        // Only the band is replaced; the simulate flag still true from above is kept, giving
        // {true, false, 250, 6000} after loading.
        other["training_bandpass"] = QJsonObject{{"enabled", false}, {"low_hz", 250}, {"high_hz", 6000}};
        f.tab->loadProjectIntoEditor(other);
        QCOMPARE(f.session().edited().training, (TrainingOptions{true, false, 250, 6000}));
        // Loading makes the loaded project both the edited and the saved one, so nothing counts as
        // modified.
        QVERIFY(!f.tab->isModified());
    }

    void addClassGivesAFreshReadOnlyIdAndATypeDropDown()
    {
        Fixture f;
        // Two clicks give two rows whose IDs must differ, showing each row gets a new ID.
        f.projectContent->findChild<QPushButton *>("addClass")->click();
        f.projectContent->findChild<QPushButton *>("addClass")->click();
        QCOMPARE(f.form().table->rowCount(), 2);
        const QString id = f.cell(0, 0);
        // The ID parses as a UUID but has no braces, so it is stored in the bare 36-character
        // form.
        QVERIFY(!QUuid::fromString(id).isNull());
        QVERIFY(!id.startsWith('{'));
        QVERIFY(id != f.cell(1, 0));
        // The ID cell is read-only while the name cell can be edited; only name and type are user
        // choices.
        QVERIFY(!(f.form().table->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(f.form().table->item(0, 1)->flags() & Qt::ItemIsEditable);
        QStringList items;
        for (int i = 0; i < f.typeBox(0)->count(); ++i)
            items << f.typeBox(0)->itemText(i);
        // The combo lists the three class types in this order and a new row starts as "command".
        QCOMPARE(items, (QStringList{"command", "unknown", "background"}));
        QCOMPARE(f.typeBox(0)->currentText(), QString("command"));

        // The name with spaces is trimmed in the project JSON, which holds exactly id, name and
        // type for each class.
        f.form().table->item(0, 1)->setText("  Stop ");
        f.typeBox(0)->setCurrentText("unknown");
        const QJsonObject first = f.tab->projectFromEditor()["classes"].toArray().first().toObject();
        QCOMPARE(first, (QJsonObject{{"id", id}, {"name", "Stop"}, {"type", "unknown"}}));
    }

    void newProjectSaveCreatesTheSixDirectoriesAfterOneConfirmation()
    {
        Fixture f;
        // Finishing the name edit fills the five paths with defaults under workspace/name before
        // anything is saved.
        f.setLocation(W, "P");
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/P"));
        f.form().addVocabularyRow("Stop", snx::ClassType::Command, "");
        f.projectContent->findChild<QPushButton *>("saveProject")->click();

        // A new project asks exactly two questions, in this order, both defaulting to Yes.
        QCOMPARE(f.prompter.titles(), (QStringList{"Save project", "Create directories"}));
        const QList<ScriptedPrompter::Shown> &shown = f.prompter.shown();
        QCOMPARE(shown[0].text, "Save new project as:\n" + W + "/P/P.snx.json");
        QCOMPARE(shown[0].defaultButton, QMessageBox::Yes);
        // The directory list starts with the project folder itself, then the five default
        // directories, six in all.
        QCOMPARE(shown[1].text, "Create these missing directories?\n\n" + (QStringList{W + "/P"} + pathsUnder(W + "/P")).join('\n')
                                    + "\n\nNo existing files will be modified.");
        QCOMPARE(shown[1].defaultButton, QMessageBox::Yes);

        const QString file = W + "/P/P.snx.json";
        for (const QString &dir : QStringList{W + "/P"} + pathsUnder(W + "/P"))
            QVERIFY2(QFileInfo(dir).isDir(), qPrintable(dir));
        // The file on disk must match the indented JSON of the editor byte for byte.
        QCOMPARE(contents(file), indentedJson(f.tab->projectFromEditor()));
        QCOMPARE(f.session().filePath(), file);
        QCOMPARE(f.form().projectFile->text(), file);
        QCOMPARE(f.session().saved(), Project::fromJson(f.tab->projectFromEditor()));
        QCOMPARE(f.session().edited(), f.session().saved());
        QVERIFY(f.session().isProjectSavedAndClean());
        // A successful save also stores the workspace in the settings.
        QCOMPARE(settings::workspace(), W);
        // One "Directory created" line per directory in the order they were listed, then a single
        // "Project saved" line.
        QStringList expectedLog;
        for (const QString &dir : QStringList{W + "/P"} + pathsUnder(W + "/P"))
            expectedLog << "Directory created: " + dir;
        expectedLog << "Project saved: " + file;
        QCOMPARE(f.log, expectedLog);
    }

    void savedSignalTellsWhetherTheProjectHadAFile()
    {
        Fixture f;
        QSignalSpy saved(&f.session(), &ProjectSession::projectSaved);
        saveNewProject(f);
        // Renaming and saving again targets the current file directly, with no questions.
        f.form().projectName->setText("P2");
        QVERIFY(f.tab->saveProject(false));
        // The argument is true for the save that created the file and false for the later save
        // over the existing file.
        QCOMPARE(saved.count(), 2);
        QCOMPARE(saved[0][0].toBool(), true);
        QCOMPARE(saved[1][0].toBool(), false);
        QVERIFY(f.prompter.shown().isEmpty()); // the current file is overwritten without questions
        QCOMPARE(readProjectFile(W + "/P/P.snx.json").project["name"], QJsonValue("P2"));
    }

    void defaultPathsFollowNameEditsButTypedPathsStay()
    {
        Fixture f;
        // "A" fills defaults under W/A; the cache path is then typed by hand, and renaming to "B"
        // moves only the untyped paths, so expected holds W/B paths with index 1 replaced.
        f.setLocation(W, "A");
        f.path("cache")->setText("/fast/cache");
        f.setLocation(W, "B");
        QStringList expected = pathsUnder(W + "/B");
        expected[1] = "/fast/cache";
        QCOMPARE(f.pathTexts(), expected);
        QVERIFY(f.prompter.shown().isEmpty());

        // A name that is not a valid folder name changes nothing, silently.
        f.setLocation(W, "aux");
        QCOMPARE(f.pathTexts(), expected);
        QVERIFY(f.prompter.shown().isEmpty());

        // After the first save the paths no longer follow the name.
        f.setLocation(W, "B");
        f.prompter.answerButton(QMessageBox::Yes);
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(f.tab->saveProject(false));
        // Once the project has a file, renaming to "C" no longer rewrites any path.
        f.setLocation(W, "C");
        QCOMPARE(f.pathTexts(), expected);
    }

    void useDefaultPathsAsksBeforeReplacingOtherPaths()
    {
        Fixture f;
        f.setLocation(W, "P");
        // One path outside the defaults makes the button ask before replacing anything.
        f.path("reports")->setText("/elsewhere/reports");
        auto *button = f.projectContent->findChild<QPushButton *>("defaultPaths");
        // With no scripted answer the prompter takes the dialog's default button, here No, so the
        // reports path is kept.
        button->click(); // default answer No
        QCOMPARE(f.prompter.titles(), QStringList{"Default paths"});
        QCOMPARE(f.prompter.messageTexts().first(),
                 "Replace the current directory paths with defaults under:\n" + W
                     + "/P\n\nNo files will be moved or copied. Existing data may no longer be referenced.");
        QCOMPARE(f.prompter.shown().first().defaultButton, QMessageBox::No);
        QCOMPARE(f.path("reports")->text(), QString("/elsewhere/reports"));

        f.prompter.clear();
        f.prompter.answerButton(QMessageBox::Yes);
        button->click();
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/P"));

        f.prompter.clear();
        button->click(); // nothing differs: no question
        QVERIFY(f.prompter.shown().isEmpty());

        // "a:b" contains a colon, which Windows forbids in folder names, so the button shows an
        // error instead of the question.
        f.form().projectName->setText("a:b");
        button->click();
        QCOMPARE(f.prompter.titles(), QStringList{"Default paths"});
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Enter a project name valid as a Windows folder name."});
    }

    void saveIsRefusedWithTheFirstProblem_data()
    {
        // The "problem" column selects one extra fault to introduce after the location is set; "W"
        // in the workspace column stands for the current test's workspace.
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Rows are ordered to show which check comes first: an empty workspace, then a reserved
        // name ("Com1.txt" begins with a reserved device name), then vocabulary, band and paths.
        QTest::newRow("no workspace") << "" << "P" << "" << "Save project"
                                      << "Select an existing absolute workspace directory first.";
        QTest::newRow("reserved name") << "W" << "Com1.txt" << "" << "Save project"
                                       << "Enter a project name valid as a Windows folder name.";
        QTest::newRow("duplicate class") << "W" << "P" << "duplicate" << "Project"
                                         << "Invalid or duplicate vocabulary entry.";
        // An enabled band with low 5000 and high 200 breaks low < high; the message states the
        // allowed range of 20 to 7900 Hz.
        QTest::newRow("band reversed") << "W" << "P" << "band" << "Project"
                                       << "Invalid training band: require 20 <= low < high <= 7900 Hz when enabled.";
        // Only checkpoints gets a relative path, so the message names that key.
        QTest::newRow("relative path") << "W" << "P" << "relative" << "Project"
                                       << "Select an absolute directory for: checkpoints";
    }

    void saveIsRefusedWithTheFirstProblem()
    {
        QFETCH(QString, workspace);
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QFETCH(QString, title);
        QFETCH(QString, text);
        Fixture f;
        // The "W" marker is replaced by the temporary workspace; an empty workspace string is
        // passed through as it is.
        f.setLocation(workspace == "W" ? W : workspace, name);
        if (problem == "duplicate") {
            f.form().addVocabularyRow("Stop", snx::ClassType::Command, "");
            // " stop " equals "Stop" once trimmed and compared without case, so the second row
            // counts as a duplicate.
            f.form().addVocabularyRow(" stop ", snx::ClassType::Command, "");
        } else if (problem == "band") {
            f.editTraining({false, true, 5000, 200});
        } else if (problem == "relative") {
            f.path("checkpoints")->setText("P/checkpoints");
        }
        // A refused save shows exactly one message, sets no file path and creates no project
        // folder.
        QVERIFY(!f.tab->saveProject(false));
        QCOMPARE(f.prompter.titles(), QStringList{title});
        QCOMPARE(f.prompter.messageTexts(), QStringList{text});
        QVERIFY(f.session().filePath().isEmpty());
        QVERIFY(!QFileInfo::exists(W + "/P"));
    }

    void disabledBandMayBeReversedButStaysInRange()
    {
        Fixture f;
        f.setLocation(W, "P");
        // The band is disabled, so low 5000 above high 200 is accepted, both values lying within
        // 20 to 7900 Hz, and the file keeps them as entered.
        f.editTraining({false, false, 5000, 200});
        f.prompter.answerButton(QMessageBox::Yes);
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(f.tab->saveProject(false));
        QCOMPARE(readProjectFile(f.session().filePath()).project["training_bandpass"].toObject(),
                 (QJsonObject{{"enabled", false}, {"low_hz", 5000}, {"high_hz", 200}}));
    }

    void declinedQuestionsWriteNothing()
    {
        Fixture f;
        f.setLocation(W, "P");
        // Declining the first question stops before the directory question is asked.
        f.prompter.answerButton(QMessageBox::No); // "Save new project as"
        QVERIFY(!f.tab->saveProject(false));
        QCOMPARE(f.prompter.titles(), QStringList{"Save project"});

        f.prompter.clear();
        f.prompter.answerButton(QMessageBox::Yes);
        f.prompter.answerButton(QMessageBox::No); // "Create directories"
        QVERIFY(!f.tab->saveProject(false));
        QCOMPARE(f.prompter.titles(), (QStringList{"Save project", "Create directories"}));
        // Even after agreeing to the save, declining the directories leaves no folder, no file
        // path and no log line.
        QVERIFY(!QFileInfo::exists(W + "/P"));
        QVERIFY(f.session().filePath().isEmpty());
        QVERIFY(f.log.isEmpty());
    }

    void aFileWhereADirectoryBelongsStopsTheSave()
    {
        Fixture f;
        f.setLocation(W, "P");
        QVERIFY(QDir().mkpath(W + "/P"));
        // A plain file sits where the cache directory should be, so the save stops with an error
        // after the first question and never asks to create directories.
        writeBytes(W + "/P/cache", "not a folder");
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(!f.tab->saveProject(false));
        QCOMPARE(f.prompter.titles(), (QStringList{"Save project", "Project"}));
        QCOMPARE(f.prompter.messageTexts().last(), "Not a directory: " + W + "/P/cache");
        // No directory is made, not even dataset, which comes before cache in the list; the check
        // over all paths finishes before anything is created.
        QVERIFY(!QFileInfo::exists(W + "/P/dataset"));
    }

    void existingNewProjectFileNeedsOverwriteConsent()
    {
        Fixture f;
        f.setLocation(W, "P");
        QVERIFY(QDir().mkpath(W + "/P"));
        // An existing file with the new project's name triggers an extra "Project" question before
        // overwriting.
        writeBytes(W + "/P/P.snx.json", "old");
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(!f.tab->saveProject(false)); // the overwrite question defaults to No
        QCOMPARE(f.prompter.titles(), (QStringList{"Save project", "Project"}));
        QCOMPARE(f.prompter.messageTexts().last(), QString("Overwrite existing configuration?"));
        // The old bytes remain, showing the refusal happened before any write.
        QCOMPARE(contents(W + "/P/P.snx.json"), QByteArray("old"));
    }

    void duplicateWritesAnotherFileThatBecomesCurrent()
    {
        Fixture f;
        saveNewProject(f);
        const QString original = f.session().filePath();

        // With no scripted text the save-file dialog is cancelled; the dialog opens in the
        // project's folder.
        f.action("actionDuplicate")->trigger(); // cancelled
        QCOMPARE(f.prompter.shown().size(), 1);
        QCOMPARE(f.prompter.shown()[0].kind, ScriptedPrompter::Kind::SaveFile);
        QCOMPARE(f.prompter.shown()[0].title, QString("Duplicate configuration"));
        QCOMPARE(f.prompter.shown()[0].text, W + "/P");

        f.prompter.clear();
        // This path differs from the current file only in letter case, and the save is refused as
        // the same file.
        f.prompter.answerText(W + "/P/p.SNX.JSON");
        QVERIFY(!f.tab->saveProject(true));
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Select a different file."});

        f.prompter.clear();
        // The chosen name lacks the extension, so ".snx.json" is appended, and the copy becomes
        // the session's current file.
        f.prompter.answerText(W + "/P/copy");
        QVERIFY(f.tab->saveProject(true));
        QCOMPARE(f.prompter.messageTexts(), QStringList());
        QCOMPARE(f.session().filePath(), W + "/P/copy.snx.json");
        // Nothing was edited since the first save, so the copy's bytes equal the original's.
        QCOMPARE(contents(W + "/P/copy.snx.json"), contents(original));
        QCOMPARE(f.log, QStringList{"Project saved: " + W + "/P/copy.snx.json"});

        f.prompter.clear();
        f.form().projectName->setText("Changed");
        // Choosing the original file as the duplicate target asks for overwrite consent; No
        // refuses the save.
        f.prompter.answerText(original);
        f.prompter.answerButton(QMessageBox::No);
        QVERIFY(!f.tab->saveProject(true));
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Overwrite existing configuration?"});
        f.prompter.clear();
        f.prompter.answerText(original);
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(f.tab->saveProject(true));
        QCOMPARE(readProjectFile(original).project["name"], QJsonValue("Changed"));
        QCOMPARE(f.session().filePath(), original);
    }

    void writeErrorIsShownAndNothingChanges()
    {
        Fixture f;
        saveNewProject(f);
        const QString original = f.session().filePath();
        const Project saved = f.session().saved();
        // A directory with the project file's name, holding a subfolder, makes the write fail
        // after the overwrite question is answered Yes.
        QVERIFY(QDir().mkpath(W + "/folder.snx.json/inside"));
        f.form().projectName->setText("Changed");
        f.prompter.answerText(W + "/folder.snx.json");
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(!f.tab->saveProject(true));
        // Three prompts: the file dialog, the overwrite question, then the error message that must
        // differ from the question.
        QCOMPARE(f.prompter.titles(), (QStringList{"Duplicate configuration", "Project", "Project"}));
        QVERIFY(!f.prompter.messageTexts().last().isEmpty());
        QVERIFY(f.prompter.messageTexts().last() != "Overwrite existing configuration?");
        // A failed write keeps the previous file path and saved project, and the directory is left
        // as it was.
        QCOMPARE(f.session().filePath(), original);
        QCOMPARE(f.session().saved(), saved);
        QVERIFY(QFileInfo(W + "/folder.snx.json/inside").isDir());
    }

    void openLoadsACleanProjectAndLogsMissingDirectories()
    {
        // A minimal schema 1 project without training options; opening it reads the options as
        // defaults, so the project is not marked modified.
        QJsonObject project{{"schema", 1},
                            {"name", "Remote"},
                            {"classes", QJsonArray{QJsonObject{{"id", "id-1"}, {"name", "Go"}, {"type", "command"}}}}};
        QJsonObject paths;
        for (const QString &key : kPathKeys)
            paths[key] = W + "/elsewhere/" + key;
        project["paths"] = paths;
        // Only the dataset directory exists, so the other four paths each produce a warning when
        // opened.
        QVERIFY(QDir().mkpath(W + "/elsewhere/dataset"));
        writeBytes(W + "/r.snx.json", indentedJson(project));

        settings::setWorkspace(W);
        Fixture f;
        QSignalSpy opened(&f.session(), &ProjectSession::projectOpened);
        f.prompter.answerText(W + "/r.snx.json");
        f.projectContent->findChild<QPushButton *>("openProject")->click();
        QCOMPARE(f.prompter.shown().size(), 1);
        QCOMPARE(f.prompter.shown()[0].title, QString("Open project"));
        // The open dialog starts in the stored workspace.
        QCOMPARE(f.prompter.shown()[0].text, W);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(f.session().filePath(), W + "/r.snx.json");
        QCOMPARE(f.form().projectFile->text(), W + "/r.snx.json");
        QCOMPARE(f.form().projectName->text(), QString("Remote"));
        QCOMPARE(f.cell(0, 0), QString("id-1"));
        QVERIFY(!f.tab->isModified()); // absent training options read as their defaults
        QVERIFY(f.session().isProjectSavedAndClean());
        QCOMPARE(f.session().edited().training.lowHz, 200);
        QStringList expectedLog{"Project opened: " + W + "/r.snx.json"};
        // `mid(1)` skips dataset, the first key and the only directory created; opening only warns
        // and never creates the missing ones.
        for (const QString &key : kPathKeys.mid(1))
            expectedLog << "WARNING: Missing directory (not recreated): " + W + "/elsewhere/" + key;
        QCOMPARE(f.log, expectedLog);
        QVERIFY(!QFileInfo::exists(W + "/elsewhere/cache"));
    }

    void failedOpenLeavesTheCurrentProject_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail"); // after the message on the log line
        QJsonParseError parseError;
        // The same bytes are parsed here to get the exact error text and offset the tab must
        // report; the input is 11 bytes long, matching " of 11".
        QJsonDocument::fromJson("{\"schema\": ", &parseError);
        QTest::newRow("broken JSON") << QByteArray("{\"schema\": ") << parseError.errorString()
                                     << QString(" at byte %1 of 11").arg(parseError.offset);
        QTest::newRow("schema 2") << QByteArray("{\"schema\": 2, \"name\": \"X\", \"paths\": {}, \"classes\": []}")
                                  << "Invalid schema or missing project name." << "";
        // With empty bytes no file is written, so opening a missing file must show some non-empty
        // message.
        QTest::newRow("missing file") << QByteArray() << "" << "";
    }

    void failedOpenLeavesTheCurrentProject()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        Fixture f;
        saveNewProject(f);
        const QString file = W + "/bad.snx.json";
        if (!bytes.isEmpty())
            writeBytes(file, bytes);
        // The editor's JSON before the attempt must be unchanged after a failed open.
        const QJsonObject before = f.tab->projectFromEditor();
        f.prompter.answerText(file);
        QVERIFY(!f.tab->openProject());
        QCOMPARE(f.prompter.titles(), (QStringList{"Open project", "Project"}));
        if (!message.isEmpty())
            QCOMPARE(f.prompter.messageTexts(), QStringList{message});
        else
            QVERIFY(!f.prompter.messageTexts().first().isEmpty());
        QCOMPARE(f.tab->projectFromEditor(), before);
        QCOMPARE(f.session().filePath(), W + "/P/P.snx.json");
        const QString shown = f.prompter.messageTexts().first();
        // The log line joins the file, a " | ", the shown message and, for broken JSON, the byte
        // position detail.
        QCOMPARE(f.log, QStringList{"Project not opened: " + file + " | " + shown + detail});
    }

    void openAsksAboutUnsavedChangesAfterTheFileIsChosen()
    {
        {
            // Saves W/Other/Other.snx.json through a separate fixture that is destroyed before the
            // main fixture is built.
            Fixture other;
            saveNewProject(other, "Other");
        }
        Fixture f;
        saveNewProject(f, "P");
        f.form().projectName->setText("Edited");
        f.prompter.answerText(W + "/Other/Other.snx.json");
        // The file is chosen first, then the unsaved-changes question is answered Cancel, which
        // keeps the edited name.
        f.prompter.answerButton(QMessageBox::Cancel);
        QVERIFY(!f.tab->openProject());
        QCOMPARE(f.prompter.titles(), (QStringList{"Open project", "Project"}));
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Unsaved changes"});
        QCOMPARE(f.prompter.shown()[1].buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(f.prompter.shown()[1].defaultButton, QMessageBox::Save);
        QCOMPARE(f.form().projectName->text(), QString("Edited"));

        f.prompter.clear();
        f.prompter.answerText(W + "/Other/Other.snx.json");
        // Discard opens the other project without saving the edit, so the P file still holds "P".
        f.prompter.answerButton(QMessageBox::Discard);
        QVERIFY(f.tab->openProject());
        QCOMPARE(f.form().projectName->text(), QString("Other"));
        QCOMPARE(readProjectFile(W + "/P/P.snx.json").project["name"], QJsonValue("P"));
    }

    void savingFromTheUnsavedChangesQuestionRunsTheSave()
    {
        Fixture f;
        saveNewProject(f);
        f.form().projectName->setText("Edited");
        // Save on the unsaved-changes question runs a real save into the current file, after which
        // the tab is clean.
        f.prompter.answerButton(QMessageBox::Save);
        QVERIFY(f.tab->confirmUnsavedChanges());
        QCOMPARE(readProjectFile(W + "/P/P.snx.json").project["name"], QJsonValue("Edited"));
        QVERIFY(!f.tab->isModified());
        QVERIFY(f.tab->confirmUnsavedChanges()); // clean: no question
        QCOMPARE(f.prompter.titles(), QStringList{"Project"});
    }

    void copiedProjectFolderOffersRelocationAndStaysModified()
    {
        Fixture f;
        saveNewProject(f);
        // Each folder gets a dataset directory; the copied project file in Copy still points at
        // W/P paths.
        QVERIFY(QDir().mkpath(W + "/P/dataset/guided"));
        QVERIFY(QDir().mkpath(W + "/Copy/dataset/guided"));
        QVERIFY(QFile::copy(W + "/P/P.snx.json", W + "/Copy/P.snx.json"));

        f.prompter.answerText(W + "/Copy/P.snx.json");
        // Declining the offer keeps the file's paths and leaves the project clean.
        f.prompter.answerButton(QMessageBox::No);
        QVERIFY(f.tab->openProject());
        QCOMPARE(f.prompter.titles(), (QStringList{"Open project", "Moved project"}));
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"A dataset exists beside this project file. Use that dataset and its local work "
                             "directories?\n" + W + "/Copy/dataset"});
        QCOMPARE(f.prompter.shown()[1].defaultButton, QMessageBox::Yes);
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/P"));
        QVERIFY(!f.tab->isModified());

        f.prompter.clear();
        f.log.clear();
        f.prompter.answerText(W + "/Copy/P.snx.json");
        // Accepting rewrites the paths to defaults under W/Copy in the editor only; the saved
        // project still points at W/P, so the session is modified and not saved and clean.
        f.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(f.tab->openProject());
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/Copy"));
        QVERIFY(f.tab->isModified());
        QVERIFY(!f.session().isProjectSavedAndClean());
        QCOMPARE(f.session().saved().path("dataset"), W + "/P/dataset");
        QCOMPARE(f.log.first(), "Project opened: " + W + "/Copy/P.snx.json");
        // One "Project opened" line plus four warnings, since only the dataset directory exists
        // under Copy.
        QCOMPARE(f.log.size(), 5); // the four work directories of the copy do not exist

        // The original project's own dataset is not offered.
        f.prompter.clear();
        // The relocated project is modified, so opening again asks about unsaved changes and
        // Discard lets it go on; the second title is that question, and no "Moved project" offer
        // follows.
        f.prompter.answerButton(QMessageBox::Discard);
        f.prompter.answerText(W + "/P/P.snx.json");
        QVERIFY(f.tab->openProject());
        QCOMPARE(f.prompter.titles(), (QStringList{"Open project", "Project"}));
    }

    void kovaPresetChoosesAWorkspaceAndNamesTheProject()
    {
        Fixture f;
        auto *preset = f.projectContent->findChild<QPushButton *>("kovaPreset");
        // Settings were cleared in `init`, so the preset first asks for a workspace, and the
        // unanswered dialog cancels it without loading rows.
        preset->click(); // no workspace: the folder dialog is cancelled
        QCOMPARE(f.prompter.shown().size(), 1);
        QCOMPARE(f.prompter.shown()[0].kind, ScriptedPrompter::Kind::Directory);
        QCOMPARE(f.prompter.shown()[0].title, QString("Select workspace for KOVA demo"));
        QCOMPARE(f.form().table->rowCount(), 0);

        f.prompter.clear();
        f.prompter.answerText(W);
        preset->click();
        // The chosen workspace is put in the form and stored in the settings, and the project is
        // named with default paths under it.
        QCOMPARE(f.form().workspace->text(), W);
        QCOMPARE(settings::workspace(), W);
        QCOMPARE(f.form().projectName->text(), QString("KOVA"));
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/KOVA"));
        // The rows equal the class records read from the model description, ten of them.
        QCOMPARE(f.tab->form().vocabulary(), builtinKovaRecords());
        QCOMPARE(f.tab->form().vocabulary().size(), 10);
        QCOMPARE(f.log, QStringList{"KOVA demo vocabulary loaded. Dataset recordings are not included."});
    }

    void reapplyingKovaKeepsIdsOfMatchingRows()
    {
        settings::setWorkspace(W);
        Fixture f;
        f.form().projectName->setText("Mine");
        // Two rows with custom IDs; " stop " should match a preset class by trimmed name
        // regardless of case and keep "my-stop".
        f.form().addVocabularyRow(" stop ", snx::ClassType::Command, "my-stop");
        f.form().addVocabularyRow("Kova", snx::ClassType::Unknown, "my-kova");
        auto *preset = f.projectContent->findChild<QPushButton *>("kovaPreset");
        // A non-empty vocabulary makes the preset ask first; with the default No the two rows
        // stay.
        preset->click(); // default No
        QCOMPARE(f.prompter.titles(), QStringList{"Vocabulary"});
        QCOMPARE(f.prompter.messageTexts(),
                 QStringList{"Load the KOVA demo vocabulary? Matching class IDs will be preserved. Removed classes "
                             "may still be referenced by existing recordings."});
        QCOMPARE(f.form().table->rowCount(), 2);

        f.prompter.clear();
        f.prompter.answerButton(QMessageBox::Yes);
        preset->click();
        const QVector<ClassRecord> demo = builtinKovaRecords();
        // After Yes the table holds exactly the preset classes, with the matching row taking the
        // preset's name "STOP" but keeping the user's ID.
        QCOMPARE(f.form().table->rowCount(), demo.size());
        QCOMPARE(f.cell(5, 1), QString("STOP"));
        QCOMPARE(f.cell(5, 0), QString("my-stop"));
        QCOMPARE(f.cell(0, 0), demo[0].id); // type differed
        QCOMPARE(f.typeBox(9)->currentText(), QString("background"));
        // The preset keeps the name already typed instead of renaming the project.
        QCOMPARE(f.form().projectName->text(), QString("Mine"));
    }

    void removeClassAsksFirst()
    {
        Fixture f;
        f.form().addVocabularyRow("A", snx::ClassType::Command, "");
        f.form().addVocabularyRow("B", snx::ClassType::Command, "");
        auto *remove = f.projectContent->findChild<QPushButton *>("removeClass");
        // Selects row 0 so the removal targets "A"; the first click is answered by the default No.
        f.form().table->setCurrentCell(0, 1);
        remove->click(); // No
        QCOMPARE(f.prompter.titles(), QStringList{"Vocabulary"});
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Remove selected class?"});
        QCOMPARE(f.form().table->rowCount(), 2);
        f.prompter.answerButton(QMessageBox::Yes);
        remove->click();
        QCOMPARE(f.form().table->rowCount(), 1);
        QCOMPARE(f.cell(0, 1), QString("B"));
    }

    void workspaceSaveSettingsNeedsAnExistingAbsoluteDirectory()
    {
        Fixture f;
        auto *save = f.projectContent->findChild<QPushButton *>("save");
        // Empty, relative and missing paths each give the same error, and nothing is stored.
        for (const QString &text : {QString(""), QString("relative"), W + "/missing"}) {
            f.prompter.clear();
            f.form().workspace->setText(text);
            save->click();
            QCOMPARE(f.prompter.titles(), QStringList{"Workspace"});
            QCOMPARE(f.prompter.messageTexts(), QStringList{"Select an existing absolute directory."});
        }
        QVERIFY(!QSettings().contains("workspace"));
        // Surrounding spaces are trimmed and "/./" is resolved in the stored setting, while the
        // log line shows the trimmed text as typed.
        f.form().workspace->setText("  " + W + "/./ ");
        save->click();
        QCOMPARE(settings::workspace(), W);
        QCOMPARE(f.log, QStringList{"Workspace saved: " + W + "/./"});
    }

    void browseButtonsFillTheFields()
    {
        Fixture f;
        f.form().projectName->setText("P");
        f.prompter.answerText(W);
        // Choosing a workspace with a name already set also fills the default paths under it.
        f.projectContent->findChild<QPushButton *>("browse")->click();
        QCOMPARE(f.prompter.shown()[0].title, QString("Select workspace"));
        QCOMPARE(f.form().workspace->text(), W);
        QCOMPARE(f.pathTexts(), pathsUnder(W + "/P"));

        f.prompter.clear();
        f.path("cache")->clear();
        f.prompter.answerText(W + "/fast");
        f.projectContent->findChild<QPushButton *>("cacheBrowse")->click();
        QCOMPARE(f.prompter.shown()[0].title, QString("Select directory"));
        // An empty field makes the directory dialog start at the workspace; a filled field starts
        // at its own value.
        QCOMPARE(f.prompter.shown()[0].text, W); // empty field: starts at the workspace
        QCOMPARE(f.path("cache")->text(), W + "/fast");

        f.prompter.clear();
        f.projectContent->findChild<QPushButton *>("cacheBrowse")->click(); // cancelled
        QCOMPARE(f.prompter.shown()[0].text, W + "/fast");
        QCOMPARE(f.path("cache")->text(), W + "/fast");
    }

    void newProjectClearsTheEditorAfterConfirmation()
    {
        Fixture f;
        saveNewProject(f);
        // Changing the training options after the save leaves unsaved changes, so New must ask
        // first.
        f.editTraining({true, true, 200, 5000});
        QSignalSpy starting(&f.session(), &ProjectSession::newProjectStarting);
        QSignalSpy started(&f.session(), &ProjectSession::newProjectStarted);
        // Cancel blocks the new project before `newProjectStarting` is emitted.
        f.prompter.answerButton(QMessageBox::Cancel);
        f.action("actionNew")->trigger();
        QCOMPARE(f.prompter.messageTexts(), QStringList{"Unsaved changes"});
        QCOMPARE(starting.count(), 0);

        f.prompter.answerButton(QMessageBox::Discard);
        // The button and the action run the same command; Discard lets it clear the name, rows,
        // paths and training options, while the workspace stays.
        f.projectContent->findChild<QPushButton *>("newProject")->click();
        QCOMPARE(starting.count(), 1);
        QCOMPARE(started.count(), 1);
        QVERIFY(f.session().filePath().isEmpty());
        QCOMPARE(f.form().projectFile->text(), QString("New project (not saved)"));
        QCOMPARE(f.form().projectName->text(), QString());
        QCOMPARE(f.form().table->rowCount(), 0);
        QCOMPARE(f.pathTexts(), (QStringList{"", "", "", "", ""}));
        QVERIFY(!f.session().edited().training.simulateMicrophone);
        QVERIFY(!f.tab->isModified());
        QCOMPARE(f.log, QStringList{"New project"});
        QCOMPARE(f.form().workspace->text(), W);
    }

    void aRunningTrainingBlocksNewOpenSaveAndDuplicate_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("training run") << false;
        QTest::newRow("automatic training") << true;
    }

    void aRunningTrainingBlocksNewOpenSaveAndDuplicate()
    {
        QFETCH(bool, automatic);
        Fixture f;
        f.form().projectName->setText("Edited");
        // The token is held to the end of the test, keeping the activity running while each action
        // is triggered.
        const ActivityToken running =
            f.workbench.activities().tryBegin(automatic ? Activity::AutomaticTraining : Activity::AdvancedRun);
        for (const char *action : {"actionNew", "actionOpen", "actionSave", "actionDuplicate"})
            f.action(action)->trigger();
        // No prompt appears for any of the four actions, and a direct save is refused as well.
        QVERIFY(f.prompter.shown().isEmpty());
        QVERIFY(!f.tab->saveProject(false));
        // The label still reads "No project loaded", showing New did not run.
        QCOMPARE(f.form().projectFile->text(), QString("No project loaded"));
    }

    void savedAndCleanNeedsTheSavedDatasetDirectory()
    {
        Fixture f;
        saveNewProject(f);
        QVERIFY(f.session().isProjectSavedAndClean());
        // Pointing the dataset elsewhere differs from the saved project; restoring the saved path
        // makes it clean again.
        f.path("dataset")->setText(W + "/other");
        QVERIFY(!f.session().isProjectSavedAndClean());
        f.path("dataset")->setText(W + "/P/dataset");
        QVERIFY(f.session().isProjectSavedAndClean());
        // Removing the saved dataset directory from disk makes the project no longer count as
        // saved and clean, though nothing in the editor changed.
        QVERIFY(QDir(W + "/P/dataset").removeRecursively());
        QVERIFY(!f.session().isProjectSavedAndClean());
    }
};

QTEST_MAIN(ProjectTabTest)
#include "tst_projecttab.moc"
