#pragma once

#include "project/Project.h"

#include <QObject>
#include <QString>

// Saves the edited project the way the Project tab's Save button does, its dialogs included.
class ProjectSaver
{
public:
    virtual ~ProjectSaver() = default;
    // True when the project was saved.
    virtual bool saveEditedProject() = 0;
};

// The one project the window holds: its file, its last saved snapshot (what every other tab reads) and
// the project as it is being edited, which the Project tab (and the Training tab for the training options)
// writes as the user types. Changes are announced so that tabs can follow a new, opened, saved or edited
// project.
class ProjectSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Absolute path of the project file; empty for a new, never-saved project.
    QString filePath() const { return m_filePath; }
    // The project as last loaded or saved.
    const Project &saved() const { return m_saved; }
    // The project as edited: trimmed name and path texts, the vocabulary in table order.
    const Project &edited() const { return m_edited; }
    // The edited project differs from the saved snapshot.
    bool isModified() const { return m_edited != m_saved; }
    // A saved project, unchanged since, whose saved dataset directory exists.
    bool isProjectSavedAndClean() const;
    // The editor's workspace folder as typed (it is not part of the project).
    QString editorWorkspace() const { return m_workspace; }
    // The edited project's dataset folder text.
    QString editorDatasetPath() const;

    void setSaver(ProjectSaver *saver) { m_saver = saver; }
    // Saves the edited project through the saver; false when there is none or the save did not happen.
    bool saveEdited();

    // The project as the user has edited it so far.
    void edit(const Project &project);
    void setEditorWorkspace(const QString &text) { m_workspace = text; }
    // The editor was filled from a project: it is the edited value and the saved snapshot (the file stays).
    void load(const Project &project);
    // A new project is about to replace the current one.
    void beginNewProject() { emit newProjectStarting(); }
    // The editor now holds a new project without a file.
    void startedNewProject();
    // A project file was opened: `saved` is what it holds, `edited` what the editor shows (a moved project
    // adapted to its new place stays modified until it is saved there).
    void opened(const QString &filePath, const Project &saved, const Project &edited);
    void opened(const QString &filePath, const Project &project) { opened(filePath, project, project); }
    // `project`, the edited value, was written to filePath.
    void saved(const QString &filePath, const Project &project);

signals:
    // Before a new project replaces the current one (live acquisition and pending reviews end here).
    void newProjectStarting();
    // The editor now holds a new, never-saved project.
    void newProjectStarted();
    // A project file was opened.
    void projectOpened();
    // The project was written to filePath(); firstSave when it had no file before.
    void projectSaved(bool firstSave);
    // The edited project started or stopped differing from the saved snapshot.
    void modifiedChanged(bool modified);
    // The edited project took another value (an edit, a load, an open or a save); views of it follow here.
    void editedChanged();

private:
    // Takes the edited value and announces a change of it, then of the modified mark.
    void setEdited(const Project &project);
    void announceModified();

    ProjectSaver *m_saver = nullptr;
    bool m_modified = false;
    QString m_filePath;
    QString m_workspace;
    Project m_saved;
    Project m_edited;
};
