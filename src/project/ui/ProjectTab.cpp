/*
 * Runs the Project tab's operations on top of a ProjectForm and the Workbench's ProjectSession.
 * The constructor links the workspace edit to the session and loads the empty editor into the
 * session. It then registers itself as saver and, from then on, turns every form edit into a whole
 * rebuilt project passed to the session. New, open and save share guards: no training process, an
 * unsaved-changes prompt, then the Prompter's dialogs. Save validates, chooses and confirms a
 * target, creates missing directories and writes the file, and only then records the saved
 * snapshot. Class removal, renaming and preset loading ask first when recorded samples of the
 * saved dataset or existing rows may be affected.
 */
#include "project/ui/ProjectTab.h"

#include "dataset/DatasetIndex.h"
#include "project/VocabularyQuestions.h"

#include "common/ui/Prompter.h"
#include "common/Settings.h"
#include "workbench/Workbench.h"
#include "project/ProjectDirectories.h"
#include "project/ProjectFile.h"
#include "project/TrainingOptions.h"
#include "project/ProjectLocation.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

const char kProjectTitle[] = "Project";
const char kNewProjectLabel[] = "New project (not saved)";
// Shown before the preset replaces a non-empty vocabulary.
const char kKovaQuestion[] = "Load the KOVA demo vocabulary? Matching class IDs will be preserved. Removed classes "
                             "may still be referenced by existing recordings.";

// Used for displayed paths and for texts written into edits; values stored in settings go through
// cleanedPath instead.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

ProjectTab::ProjectTab(Workbench &workbench, Prompter &prompter, QWidget *projectContent,
                       const ProjectActions &actions)
    : m_workbench(workbench),
      m_session(workbench.project()),
      m_prompter(prompter),
      m_dialogParent(projectContent),
      m_form(projectContent)
{
    // Connected before the stored workspace is set, so the session receives that initial text as
    // well.
    connect(m_form.workspace, &QLineEdit::textChanged, &m_session, &ProjectSession::setEditorWorkspace);
    m_form.workspace->setText(settings::workspace());
    connectControls(actions);
    // The session is loaded with default training options before edited is assigned, so building
    // the initial state raises no edit.
    m_session.load(Project::fromJson(editorProject(TrainingOptions())));
    m_session.setSaver(this);
    // From here on, every form change sends the whole editor project, with the session's edited
    // training options, to the session.
    m_form.edited = [this] { m_session.edit(Project::fromJson(projectFromEditor())); };
}

ProjectTab::~ProjectTab()
{
    // Clears the registration so the session keeps no pointer to the destroyed tab.
    m_session.setSaver(nullptr);
}

void ProjectTab::connectControls(const ProjectActions &actions)
{
    // The button is always connected; the File action only when it is non-null. Both run the same
    // operation, with the tab as context.
    const auto onTrigger = [this](QAction *action, QPushButton *button, auto operation) {
        connect(button, &QPushButton::clicked, this, operation);
        if (action)
            connect(action, &QAction::triggered, this, operation);
    };
    onTrigger(actions.newProject, m_form.newProject, [this] { newProject(); });
    onTrigger(actions.openProject, m_form.openProject, [this] { openProject(); });
    onTrigger(actions.saveProject, m_form.saveProject, [this] { saveProject(false); });
    onTrigger(actions.duplicateProject, m_form.duplicateProject, [this] { saveProject(true); });
    // The four project buttons wait, like the File actions, while an activity holds the project still.
    connect(&m_workbench.activities(), &ActivityCoordinator::changed, this, [this] {
        const bool enabled = m_workbench.activities().projectActionsEnabled();
        for (QPushButton *button : {m_form.newProject, m_form.openProject, m_form.saveProject, m_form.duplicateProject})
            button->setEnabled(enabled);
    });

    connect(m_form.kovaPreset, &QPushButton::clicked, this, &ProjectTab::loadKovaVocabulary);
    connect(m_form.addClass, &QPushButton::clicked, this,
            [this] { m_form.addVocabularyRow(QString(), snx::ClassType::Command, QString()); });
    connect(m_form.removeClass, &QPushButton::clicked, this, &ProjectTab::removeCurrentClass);
    // confirmRename receives every itemChanged, including those raised while rows are built or
    // loaded, and filters them itself.
    connect(m_form.table, &QTableWidget::itemChanged, this, &ProjectTab::confirmRename);
    connect(m_form.defaultPaths, &QPushButton::clicked, this, [this] { proposeDefaultPaths(true); });
    // Leaving the workspace or name field proposes defaults silently; proposeDefaultPaths does
    // nothing once the project has a file.
    for (QLineEdit *edit : {m_form.workspace, m_form.projectName})
        connect(edit, &QLineEdit::editingFinished, this, [this] { proposeDefaultPaths(false); });
    connect(m_form.workspaceBrowse, &QPushButton::clicked, this, &ProjectTab::browseWorkspace);
    connect(m_form.workspaceSave, &QPushButton::clicked, this, &ProjectTab::saveWorkspaceSetting);
    for (auto it = m_form.pathBrowse.constBegin(); it != m_form.pathBrowse.constEnd(); ++it) {
        const QString key = it.key();
        // key is captured by value, so each button browses its own field.
        connect(it.value(), &QPushButton::clicked, this, [this, key] { browseDirectory(key); });
    }
}

bool ProjectTab::trainingProcessRunning() const
{
    return m_workbench.busy().trainingRun || m_workbench.busy().automaticTraining;
}

void ProjectTab::warn(const QString &title, const QString &text)
{
    m_prompter.warning(m_dialogParent, title, text);
}

bool ProjectTab::askYes(const QString &title, const QString &text, QMessageBox::StandardButton defaultButton)
{
    return m_prompter.question(m_dialogParent, title, text, QMessageBox::Yes | QMessageBox::No, defaultButton)
        == QMessageBox::Yes;
}

QJsonObject ProjectTab::editorProject(const TrainingOptions &training) const
{
    QJsonObject project = m_form.project();
    storeTrainingOptions(project, training);
    return project;
}

// showProject fires edited for each field, so the session sees intermediate projects. The final
// load then sets the session's projects, with training options taken from the given object.
// Clearing the last proposed folder keeps the previous project's folder out of the next proposal.
void ProjectTab::loadProjectIntoEditor(const QJsonObject &project)
{
    m_form.showProject(project);
    m_lastProposedFolder.clear();
    m_session.load(Project::fromJson(editorProject(trainingOptionsFromProject(project))));
}

QString ProjectTab::projectFolder(QString *message) const
{
    return ::projectFolder(m_form.workspace->text(), m_form.projectName->text(), message);
}

void ProjectTab::proposeDefaultPaths(bool interactive)
{
    // Silent proposals never rewrite the paths of a project that already has a file.
    if (!interactive && !filePath().isEmpty())
        return;
    QString message;
    const QString folder = projectFolder(&message);
    if (folder.isEmpty()) {
        if (interactive)
            warn(QStringLiteral("Default paths"), message);
        return;
    }
    const PathFields fields = m_form.pathFields();
    // The interactive question appears only when the current paths differ from the defaults, and
    // it defaults to No.
    if (interactive && pathFieldsDifferFromDefaults(fields, folder)
        && !askYes(QStringLiteral("Default paths"),
                   QStringLiteral("Replace the current directory paths with defaults under:\n") + native(folder)
                       + QStringLiteral("\n\nNo files will be moved or copied. Existing data may no longer be "
                                        "referenced."),
                   QMessageBox::No))
        return;
    m_form.setPathFields(proposedPathFields(fields, folder, m_lastProposedFolder, interactive));
    // Remembered so the next proposal receives this folder as the previous one.
    m_lastProposedFolder = folder;
}

bool ProjectTab::ensureProjectDirectories(const QJsonObject &project, const QString &projectFilePath)
{
    // Stops at the first path that exists but is not a directory. When nothing is missing, it
    // returns true without asking.
    const DirectoryInspection inspection = inspectDirectories(projectDirectoryCandidates(project, projectFilePath));
    if (!inspection.notADirectory.isEmpty()) {
        warn(QString::fromLatin1(kProjectTitle), QStringLiteral("Not a directory: ") + inspection.notADirectory);
        return false;
    }
    if (inspection.missing.isEmpty())
        return true;
    if (!askYes(QStringLiteral("Create directories"),
                QStringLiteral("Create these missing directories?\n\n") + inspection.missing.join(QLatin1Char('\n'))
                    + QStringLiteral("\n\nNo existing files will be modified."),
                QMessageBox::Yes))
        return false;
    // Creates the directories in list order and logs each one. The first failure stops the save
    // and leaves earlier directories in place.
    for (const QString &path : inspection.missing) {
        if (!QDir().mkpath(path)) {
            warn(QString::fromLatin1(kProjectTitle),
                 QStringLiteral("Cannot create directory: ") + path
                     + QStringLiteral("\nSave cancelled. Any directories already created have been left in place."));
            return false;
        }
        m_workbench.log(QStringLiteral("Directory created: ") + path);
    }
    return true;
}

bool ProjectTab::confirmUnsavedChanges()
{
    if (!isModified())
        return true;
    const auto answer = m_prompter.message(
        m_dialogParent, QMessageBox::Warning, QString::fromLatin1(kProjectTitle),
        QStringLiteral("Unsaved changes"), QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
        QMessageBox::Save);
    if (answer == QMessageBox::Discard)
        return true;
    // The result is saveProject's, so a failed or cancelled save keeps the caller from going on;
    // Cancel or closing the box gives false.
    if (answer == QMessageBox::Save)
        return saveProject(false);
    return false;
}

bool ProjectTab::newProject()
{
    if (trainingProcessRunning() || !confirmUnsavedChanges())
        return false;
    // beginNewProject runs before the empty object is loaded, and startedNewProject after it, with
    // the label already set.
    m_session.beginNewProject();
    loadProjectIntoEditor(QJsonObject());
    m_form.projectFile->setText(QString::fromLatin1(kNewProjectLabel));
    m_workbench.log(QStringLiteral("New project"));
    m_session.startedNewProject();
    return true;
}

bool ProjectTab::openProject()
{
    if (trainingProcessRunning())
        return false;
    // The file dialog comes before the unsaved-changes prompt, so cancelling it asks nothing and
    // changes nothing.
    const QString file = m_prompter.openFile(m_dialogParent, QStringLiteral("Open project"), m_form.workspace->text(),
                                             QString::fromLatin1(kProjectFileFilter));
    if (file.isEmpty() || !confirmUnsavedChanges())
        return false;
    const ProjectFileRead read = readProjectFile(file);
    if (!read.ok()) {
        // The log records the file, the error and any detail; the warning shows only the error.
        m_workbench.log(QStringLiteral("Project not opened: %1 | %2%3")
                            .arg(file, read.error, read.detail.isEmpty() ? QString() : QLatin1Char(' ') + read.detail));
        warn(QString::fromLatin1(kProjectTitle), read.error);
        return false;
    }
    QJsonObject project = read.project;
    const QString besideDataset = datasetBesideMovedProject(project, file);
    const bool relocate = !besideDataset.isEmpty()
        && askYes(QStringLiteral("Moved project"),
                  QStringLiteral("A dataset exists beside this project file. Use that dataset and its local work "
                                 "directories?\n")
                      + besideDataset,
                  QMessageBox::Yes);
    // The relocated project takes the folder of the opened file as its new base.
    if (relocate)
        project = relocatedProject(project, QFileInfo(file).absolutePath());
    loadProjectIntoEditor(project);
    m_form.projectFile->setText(file);
    m_workbench.log(QStringLiteral("Project opened: ") + file);
    // A relocated project stays modified until it is saved at the new place.
    m_session.opened(file, relocate ? Project::fromJson(read.project) : m_session.saved(), m_session.edited());
    logMissingDirectories(project);
    return true;
}

// The check uses the path resolved by projectPath, but the log shows the text as stored; nothing
// is created.
void ProjectTab::logMissingDirectories(const QJsonObject &project)
{
    for (const QString &key : projectPathKeys()) {
        const QString path = project.value(QLatin1String("paths")).toObject().value(key).toString();
        if (!QFileInfo(projectPath(project, key)).isDir())
            m_workbench.log(QStringLiteral("WARNING: Missing directory (not recreated): ") + path);
    }
}

bool ProjectTab::saveProject(bool duplicate)
{
    if (trainingProcessRunning())
        return false;
    QString folder;
    // A folder is needed only for a first save; an open project keeps its own file.
    if (filePath().isEmpty()) {
        QString message;
        folder = projectFolder(&message);
        if (folder.isEmpty()) {
            warn(QStringLiteral("Save project"), message);
            return false;
        }
    }
    // Runs before the project is read, so a project without a file is saved with its proposed
    // default paths.
    proposeDefaultPaths(false);
    const QJsonObject project = projectFromEditor();
    const QString invalid = validateProject(project);
    if (!invalid.isEmpty()) {
        warn(QString::fromLatin1(kProjectTitle), invalid);
        return false;
    }
    QString target = chooseSaveTarget(duplicate, folder);
    if (target.isEmpty())
        return false;
    target = withProjectExtension(target);
    // Directories are checked after the target is known, because candidates are computed from the
    // project and the target file path.
    if (!confirmSaveTarget(duplicate, target) || !ensureProjectDirectories(project, target))
        return false;
    QString error;
    if (!writeProjectFile(target, project, &error)) {
        warn(QString::fromLatin1(kProjectTitle), error);
        return false;
    }
    // The session records the saved snapshot only after the file was written.
    commitSaved(target, project);
    return true;
}

QString ProjectTab::chooseSaveTarget(bool duplicate, const QString &folder)
{
    // Duplicating always asks for a file, starting in the current file's folder or, without a
    // file, in the workspace.
    if (duplicate) {
        const QString start = filePath().isEmpty() ? m_form.workspace->text().trimmed()
                                                          : QFileInfo(filePath()).absolutePath();
        return m_prompter.saveFile(m_dialogParent, QStringLiteral("Duplicate configuration"), start,
                                   QString::fromLatin1(kProjectFileFilter));
    }
    if (!filePath().isEmpty())
        return filePath();
    // For example, folder F and name "Demo" give F + "/Demo" + kProjectExtension, which is shown
    // and confirmed with Yes as the default.
    const QString target = folder + QLatin1Char('/') + m_form.projectName->text().trimmed()
        + QString::fromLatin1(kProjectExtension);
    if (!askYes(QStringLiteral("Save project"), QStringLiteral("Save new project as:\n") + native(target),
                QMessageBox::Yes))
        return QString();
    return target;
}

bool ProjectTab::confirmSaveTarget(bool duplicate, const QString &target)
{
    // Duplicating onto the current file is refused; absolute paths are compared
    // case-insensitively.
    if (duplicate && !filePath().isEmpty()
        && QFileInfo(target).absoluteFilePath().compare(QFileInfo(filePath()).absoluteFilePath(),
                                                        Qt::CaseInsensitive)
            == 0) {
        warn(QString::fromLatin1(kProjectTitle), QStringLiteral("Select a different file."));
        return false;
    }
    // Overwriting is asked about only for new files, duplicate or first save, with No as the
    // default. Saving an open project over itself asks nothing.
    const bool newFile = duplicate || filePath().isEmpty();
    return !newFile || !QFileInfo::exists(target)
        || askYes(QString::fromLatin1(kProjectTitle), QStringLiteral("Overwrite existing configuration?"),
                  QMessageBox::No);
}

void ProjectTab::commitSaved(const QString &target, const QJsonObject &project)
{
    // The workspace is remembered only when it is an existing absolute directory; otherwise the
    // setting is left as it was.
    if (isExistingAbsoluteDirectory(m_form.workspace->text()))
        settings::setWorkspace(cleanedPath(m_form.workspace->text().trimmed()));
    m_lastProposedFolder.clear();
    m_form.projectFile->setText(target);
    m_workbench.log(QStringLiteral("Project saved: ") + target);
    m_session.saved(target, Project::fromJson(project));
}

void ProjectTab::removeCurrentClass()
{
    const int row = m_form.table->currentRow();
    if (row < 0)
        return;
    // Columns 0 and 1 are the form's ID and Name columns. Removing the row emits rowsRemoved,
    // which reports the edit.
    const QString id = m_form.table->item(row, 0)->text();
    const QString name = m_form.table->item(row, 1)->text().trimmed();
    if (!askYes(QStringLiteral("Vocabulary"), removeClassQuestion(name, samplesOfClass(id)), QMessageBox::No))
        return;
    m_form.table->removeRow(row);
}

void ProjectTab::confirmRename(QTableWidgetItem *nameItem)
{
    // Skips the name restored below, non-name columns, and rows whose ID item is not set yet.
    if (m_restoringName || nameItem->column() != 1 || !m_form.table->item(nameItem->row(), 0))
        return;
    const QString id = m_form.table->item(nameItem->row(), 0)->text();
    const QString name = nameItem->text().trimmed();
    // Only a class of the saved snapshot whose name changed is checked. New classes have IDs
    // absent from the snapshot and pass without a question.
    for (const ClassRecord &saved : m_session.saved().classes) {
        if (saved.id != id || saved.name == name)
            continue;
        const int samples = samplesOfClass(id);
        if (samples > 0
            && !askYes(QStringLiteral("Vocabulary"), renameClassQuestion(saved.name, name, samples), QMessageBox::No)) {
            // The flag stops the restoring setText from running this check again; the form still
            // reports the restored name as an edit.
            m_restoringName = true;
            nameItem->setText(saved.name);
            m_restoringName = false;
        }
        return;
    }
}

int ProjectTab::samplesOfClass(const QString &classId) const
{
    // Without a saved file, the count is zero, so rename checks never ask and removal asks without
    // a sample count.
    if (filePath().isEmpty())
        return 0;
    DatasetIndex index;
    // The index is rebuilt on each call from the saved project's dataset path, not the edited one.
    // Each matching sidecar adds 1.
    index.refresh(m_session.saved().path(QStringLiteral("dataset")), {}, false);
    int samples = 0;
    for (const SampleRecord &record : index.records())
        samples += sidecarText(record.sidecar.classId) == classId;
    return samples;
}

void ProjectTab::saveWorkspaceSetting()
{
    const QString text = m_form.workspace->text().trimmed();
    // Requires an existing absolute directory. The cleaned path is stored, while the log shows the
    // text as typed.
    if (!isExistingAbsoluteDirectory(text)) {
        warn(QStringLiteral("Workspace"), QStringLiteral("Select an existing absolute directory."));
        return;
    }
    settings::setWorkspace(cleanedPath(text));
    m_workbench.log(QStringLiteral("Workspace saved: ") + text);
}

void ProjectTab::browseWorkspace()
{
    const QString chosen = m_prompter.chooseDirectory(
        m_dialogParent, QStringLiteral("Select workspace"), m_form.workspace->text());
    if (chosen.isEmpty())
        return;
    // The new text reaches the session through the workspace connection before defaults are
    // proposed silently.
    m_form.workspace->setText(native(chosen));
    proposeDefaultPaths(false);
}

void ProjectTab::browseDirectory(const QString &key)
{
    QLineEdit *field = m_form.paths.value(key);
    // A blank field starts the dialog in the workspace; cancelling leaves the field unchanged.
    const QString start = field->text().trimmed().isEmpty() ? m_form.workspace->text() : field->text();
    const QString chosen =
        m_prompter.chooseDirectory(m_dialogParent, QStringLiteral("Select directory"), start);
    if (!chosen.isEmpty())
        field->setText(native(chosen));
}

bool ProjectTab::ensureKovaWorkspace()
{
    if (isExistingAbsoluteDirectory(m_form.workspace->text()))
        return true;
    const QString chosen = m_prompter.chooseDirectory(
        m_dialogParent, QStringLiteral("Select workspace for KOVA demo"), m_form.workspace->text());
    if (chosen.isEmpty())
        return false;
    m_form.workspace->setText(native(chosen));
    // The chosen workspace is stored in settings at once, without Save settings.
    settings::setWorkspace(cleanedPath(chosen));
    return true;
}

void ProjectTab::loadKovaVocabulary()
{
    const bool withoutFile = filePath().isEmpty();
    // A project without a file needs a workspace first, so its default paths can be proposed
    // below.
    if (withoutFile && !ensureKovaWorkspace())
        return;
    if (m_form.table->rowCount() > 0
        && !askYes(QStringLiteral("Vocabulary"), QString::fromLatin1(kKovaQuestion), QMessageBox::No))
        return;
    // The current rows go into presetKeepingIds together with the built-in records, and the result
    // replaces the whole table.
    m_form.setVocabulary(presetKeepingIds(m_form.vocabulary(), m_workbench.models().builtinClassRecords()));
    if (withoutFile) {
        // Only an unnamed project without a file receives the preset name and silent default
        // paths.
        if (m_form.projectName->text().trimmed().isEmpty())
            m_form.projectName->setText(QStringLiteral("KOVA"));
        proposeDefaultPaths(false);
    }
    m_workbench.log(QStringLiteral("KOVA demo vocabulary loaded. Dataset recordings are not included."));
}
