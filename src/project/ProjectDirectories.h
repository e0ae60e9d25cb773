#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The directories a project needs on disk, and the check for a project folder that was moved or copied.

// The folder of the project file, then the five working directories in canonical order; '/' form, cleaned.
QStringList projectDirectoryCandidates(const QJsonObject &project, const QString &projectFilePath);

struct DirectoryInspection {
    QString notADirectory; // the first candidate that exists but is not a directory
    QStringList missing;   // candidates that do not exist, each once, in order
};

DirectoryInspection inspectDirectories(const QStringList &candidates);

// The dataset folder beside a project file (its folder + "/dataset") when it holds recordings
// (a "guided" folder) and the project's stored dataset path names another place; empty otherwise.
QString datasetBesideMovedProject(const QJsonObject &project, const QString &projectFilePath);

// The project with every working directory moved to projectDirectory + "/" + key.
QJsonObject relocatedProject(const QJsonObject &project, const QString &projectDirectory);
