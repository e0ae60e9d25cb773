/*
 * Keeps the window's project state: the file path, the saved snapshot and the edited copy, and
 * emits signals when they change. Every change of the edited value goes through setEdited. It
 * emits editedChanged only on a real change, then recomputes the modified flag, so modifiedChanged
 * fires only when that flag flips.
 */
#include "project/ProjectSession.h"

#include <QDir>
#include <QFileInfo>

bool ProjectSession::isProjectSavedAndClean() const
{
    if (m_filePath.isEmpty() || isModified())
        return false;
    const QString dataset = m_saved.path(QStringLiteral("dataset"));
    // The saved snapshot's dataset is checked, not the edited one, so an unsaved change to the
    // path does not count.
    return QDir::isAbsolutePath(dataset) && QFileInfo(dataset).isDir();
}

QString ProjectSession::editorDatasetPath() const
{
    return m_edited.paths.value(QStringLiteral("dataset"));
}

bool ProjectSession::saveEdited()
{
    // Without a saver this returns false and nothing is saved.
    return m_saver && m_saver->saveEditedProject();
}

void ProjectSession::edit(const Project &project)
{
    setEdited(project);
}

void ProjectSession::load(const Project &project)
{
    // The snapshot is set before setEdited, so the modified flag worked out there compares against
    // the new snapshot.
    m_saved = project;
    setEdited(project);
}

void ProjectSession::setEdited(const Project &project)
{
    if (project != m_edited) {
        m_edited = project;
        emit editedChanged();
    }
    // Runs even when the edited value is unchanged, because load or opened may have replaced the
    // snapshot just before.
    announceModified();
}

void ProjectSession::announceModified()
{
    const bool modified = isModified();
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void ProjectSession::startedNewProject()
{
    m_filePath.clear();
    announceModified();
    emit newProjectStarted();
}

void ProjectSession::opened(const QString &filePath, const Project &saved, const Project &edited)
{
    m_filePath = filePath;
    m_saved = saved;
    setEdited(edited);
    emit projectOpened();
}

void ProjectSession::saved(const QString &filePath, const Project &project)
{
    // Taken before the path is overwritten; an empty previous path means the project had never
    // been saved.
    const bool firstSave = m_filePath.isEmpty();
    m_filePath = filePath;
    // load makes the written value both snapshot and edited value, so the session reads as
    // unmodified after the save.
    load(project);
    emit projectSaved(firstSave);
}
