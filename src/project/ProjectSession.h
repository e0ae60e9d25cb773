#pragma once

#include "project/Project.h"

#include <QObject>
#include <QString>

// The project being edited, as the Project tab's editor shows it. The editor itself stays the single
// source of its texts; the session asks it whenever a caller needs them.
class ProjectEditor
{
public:
    virtual ~ProjectEditor() = default;
    // The project exactly as the editor shows it (trimmed name and paths, table order).
    virtual Project editedProject() const = 0;
    // The untrimmed texts of the workspace and datasetPath fields.
    virtual QString workspaceText() const = 0;
    virtual QString datasetPathText() const = 0;
    // Saves the edited project as the Save button would (its dialogs included); true when it was saved.
    virtual bool saveEdits() = 0;
};

// The one project the window holds: its file, its last saved snapshot (what every other tab reads) and
// the editor's state. Changes are announced so that tabs can follow a new, opened or saved project.
class ProjectSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void setEditor(ProjectEditor *editor) { m_editor = editor; }

    // Absolute path of the project file; empty for a new, never-saved project.
    QString filePath() const { return m_filePath; }
    // The project as last loaded or saved.
    const Project &saved() const { return m_saved; }
    // The editor differs from the saved snapshot.
    bool isModified() const;
    // A saved project, unchanged in the editor, whose saved dataset directory exists.
    bool isProjectSavedAndClean() const;
    QString editorWorkspace() const;
    QString editorDatasetPath() const;
    // Saves the editor's project through the editor; false when there is none or the save did not happen.
    bool saveEditor();

    // The editor was filled from a project: that is now the saved snapshot (the file stays).
    void setSavedSnapshot(const Project &project);
    // The editor calls this after any edit, so that modifiedChanged follows.
    void editorEdited() { announceModified(); }
    // A new project is about to replace the current one.
    void beginNewProject() { emit newProjectStarting(); }
    // The editor now holds a new project without a file.
    void startedNewProject();
    // A project file was opened; `saved` is what the file held.
    void opened(const QString &filePath, const Project &saved);
    // The project was written to filePath.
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
    // The editor started or stopped differing from the saved snapshot.
    void modifiedChanged(bool modified);

private:
    void announceModified();

    ProjectEditor *m_editor = nullptr;
    bool m_modified = false;
    QString m_filePath;
    Project m_saved;
};
