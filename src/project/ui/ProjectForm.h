#pragma once

#include "project/ProjectLocation.h"
#include "project/Vocabulary.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

// The widgets of the project editor and the conversion between them and a project object. It fills
// the Project tab's content widget. The training options are not among its widgets: the Training tab
// edits them in the project session.
class ProjectForm
{
public:
    explicit ProjectForm(QWidget *projectContent);

    // The project exactly as the editor shows it: schema 1, trimmed name, trimmed path texts and one class
    // per table row (no training options).
    QJsonObject project() const;
    // Shows a project's name, paths and vocabulary.
    void showProject(const QJsonObject &project);

    // Appends a vocabulary row; an empty id gets a new random one.
    void addVocabularyRow(const QString &name, snx::ClassType type, const QString &id);
    QVector<ClassRecord> vocabulary() const;
    void setVocabulary(const QVector<ClassRecord> &records);

    PathFields pathFields() const;
    void setPathFields(const PathFields &fields);

    QLineEdit *workspace;
    QLineEdit *projectName;
    QMap<QString, QLineEdit *> paths;       // by path key: datasetPath, cachePath, ...
    QMap<QString, QPushButton *> pathBrowse; // by path key: datasetBrowse, cacheBrowse, ...
    QTableWidget *table;
    QLabel *projectFile;

    QPushButton *workspaceBrowse;
    QPushButton *workspaceSave;
    QPushButton *newProject;
    QPushButton *openProject;
    QPushButton *saveProject;
    QPushButton *duplicateProject;
    QPushButton *kovaPreset;
    QPushButton *addClass;
    QPushButton *removeClass;
    QPushButton *defaultPaths;

    // Called after any change of the project's texts or vocabulary.
    std::function<void()> edited;

private:
    QWidget *buildFileGroup(QWidget *parent);
    QWidget *buildLocationGroup(QWidget *parent);
    QWidget *buildDirectoriesGroup(QWidget *parent);
    QWidget *buildVocabularyGroup(QWidget *parent);
    void reportEdits();
    void notifyEdited() const;

    bool m_addingRow = false;
};
