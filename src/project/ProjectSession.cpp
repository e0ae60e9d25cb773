#include "project/ProjectSession.h"

#include <QDir>
#include <QFileInfo>

bool ProjectSession::isModified() const
{
    return m_editor && m_editor->editedProject() != m_saved;
}

bool ProjectSession::isProjectSavedAndClean() const
{
    if (m_filePath.isEmpty() || isModified())
        return false;
    const QString dataset = m_saved.path(QStringLiteral("dataset"));
    return QDir::isAbsolutePath(dataset) && QFileInfo(dataset).isDir();
}

QString ProjectSession::editorWorkspace() const
{
    return m_editor ? m_editor->workspaceText() : QString();
}

QString ProjectSession::editorDatasetPath() const
{
    return m_editor ? m_editor->datasetPathText() : QString();
}

bool ProjectSession::saveEditor()
{
    return m_editor && m_editor->saveEdits();
}

void ProjectSession::setSavedSnapshot(const Project &project)
{
    m_saved = project;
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

void ProjectSession::opened(const QString &filePath, const Project &saved)
{
    m_filePath = filePath;
    m_saved = saved;
    announceModified();
    emit projectOpened();
}

void ProjectSession::saved(const QString &filePath, const Project &project)
{
    const bool firstSave = m_filePath.isEmpty();
    m_filePath = filePath;
    m_saved = project;
    announceModified();
    emit projectSaved(firstSave);
}
