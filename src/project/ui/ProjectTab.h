#pragma once

#include "project/ui/ProjectForm.h"

#include <QJsonObject>
#include <QMessageBox>
#include <QObject>
#include <QString>

class Workbench;

// The Project tab: one project at a time, edited in the form and saved as a *.snx.json file. Other tabs
// read the saved snapshot (savedProject), never the editor, and most of them require
// isProjectSavedAndClean() before they work on the project's directories.
class ProjectTab : public QObject
{
    Q_OBJECT
public:
    // Fills projectContent with the editor and trainingContent with the project's training options, and
    // connects the buttons and the window's File actions (actionNew, actionOpen, actionSave,
    // actionDuplicate). The empty editor becomes the saved state.
    ProjectTab(Workbench &workbench, QWidget *projectContent, QWidget *trainingContent);

    ProjectForm &form() { return m_form; }

    QString projectFilePath() const { return m_projectFilePath; }
    const QJsonObject &savedProject() const { return m_savedProject; }
    QJsonObject projectFromEditor() const { return m_form.project(); }
    // The editor differs from the saved snapshot.
    bool isModified() const;
    // A saved project, unchanged in the editor, whose saved dataset directory exists.
    bool isProjectSavedAndClean() const;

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
    // The class records "KOVA demo" loads: the built-in model's vocabulary.
    void setKovaVocabulary(const QVector<ClassRecord> &records) { m_kovaVocabulary = records; }
    void removeCurrentClass();
    void saveWorkspaceSetting();
    void browseWorkspace();
    void browseDirectory(const QString &key);

signals:
    // Before a new project replaces the current one (live acquisition and pending reviews end here).
    void newProjectStarting();
    // The editor now holds a new, never-saved project.
    void newProjectStarted();
    // A project file was opened: its model is chosen here, and the dataset counters refreshed.
    void projectOpened();
    // The project was written to projectFilePath(); firstSave when it had no file before.
    void projectSaved(bool firstSave);

private:
    void connectControls();
    bool trainingProcessRunning() const;
    QString chooseSaveTarget(bool duplicate, const QString &folder);
    bool confirmSaveTarget(bool duplicate, const QString &target);
    void commitSaved(const QString &target, const QJsonObject &project);
    void logMissingDirectories(const QJsonObject &project);
    bool ensureKovaWorkspace();
    void warn(const QString &title, const QString &text);
    bool askYes(const QString &title, const QString &text, QMessageBox::StandardButton defaultButton);

    Workbench &m_workbench;
    ProjectForm m_form;
    QString m_projectFilePath;
    QJsonObject m_savedProject;
    QString m_lastProposedFolder;
    QVector<ClassRecord> m_kovaVocabulary; // the supplied demo model's class records, set by the window
};
