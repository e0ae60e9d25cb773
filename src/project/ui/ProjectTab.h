#pragma once

#include "common/ui/Page.h"
#include "project/ProjectSession.h"
#include "project/ui/ProjectForm.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QObject>
#include <QString>

class Prompter;
class QAction;
class QTableWidgetItem;
class Workbench;

// The window's File actions that run the project operations (any may be null).
struct ProjectActions {
    QAction *newProject = nullptr;
    QAction *openProject = nullptr;
    QAction *saveProject = nullptr;
    QAction *duplicateProject = nullptr;
};

// The Project tab: one project at a time, edited in the form and saved as a *.snx.json file. The
// Workbench's project session holds the file, the saved snapshot that other tabs read and the edited
// value, which this tab writes as the user types; it saves the session's project with its dialogs.
class ProjectTab : public QObject, public ProjectSaver, public Page
{
    Q_OBJECT
public:
    // Fills projectContent with the editor and connects the buttons and the window's File actions. The
    // empty editor with the default training options becomes the saved and the edited project.
    ProjectTab(Workbench &workbench, Prompter &prompter, QWidget *projectContent, const ProjectActions &actions = {});
    ~ProjectTab() override;

    ProjectForm &form() { return m_form; }

    // The form's project with the edited training options (which the Training tab edits).
    QJsonObject projectFromEditor() const { return editorProject(m_session.edited().training); }
    bool isModified() const { return m_session.isModified(); }

    // ProjectSaver
    bool saveEditedProject() override { return saveProject(false); }

    void loadProjectIntoEditor(const QJsonObject &project);
    // workspace/name from the editor, or empty with *message set.
    QString projectFolder(QString *message) const;
    void proposeDefaultPaths(bool interactive);
    bool ensureProjectDirectories(const QJsonObject &project, const QString &projectFilePath);
    // True when the editor holds no unsaved changes, or the user discarded or saved them.
    bool confirmUnsavedChanges();

    bool newProject();
    bool openProject();
    bool saveProject(bool duplicate);
    void loadKovaVocabulary();
    void removeCurrentClass();
    // A class of the saved vocabulary whose recorded samples would be relabelled by a new name: says how
    // many and asks; No restores the saved name.
    void confirmRename(QTableWidgetItem *nameItem);
    void saveWorkspaceSetting();
    void browseWorkspace();
    void browseDirectory(const QString &key);

private:
    // The form's project with the given training options.
    QJsonObject editorProject(const TrainingOptions &training) const;
    void connectControls(const ProjectActions &actions);
    bool trainingProcessRunning() const;
    QString chooseSaveTarget(bool duplicate, const QString &folder);
    bool confirmSaveTarget(bool duplicate, const QString &target);
    void commitSaved(const QString &target, const QJsonObject &project);
    void logMissingDirectories(const QJsonObject &project);
    bool ensureKovaWorkspace();
    void warn(const QString &title, const QString &text);
    bool askYes(const QString &title, const QString &text, QMessageBox::StandardButton defaultButton);
    // The samples of the saved dataset whose sidecar names the class.
    int samplesOfClass(const QString &classId) const;

    QString filePath() const { return m_session.filePath(); }

    Workbench &m_workbench;
    ProjectSession &m_session;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    ProjectForm m_form;
    QString m_lastProposedFolder;
    bool m_restoringName = false;
};
