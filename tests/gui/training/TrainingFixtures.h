#pragma once

// Interpreters that do what a test says, and saved projects with their directories, for the training tabs.

#include "ProjectEdits.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace training_fixture {

// An executable shell script standing in for the interpreter. It records its arguments (one per line),
// environment and working directory next to itself, then runs `body`.
inline QString writeInterpreter(const QString &folder, const QString &body)
{
    const QString path = folder + "/python";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("#!/bin/sh\n"
                              "printf '%s\\n' \"$@\" > '%1/args.txt'\n"
                              "env > '%1/env.txt'\n"
                              "pwd > '%1/cwd.txt'\n")
                   .arg(folder)
                   .toUtf8()
               + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

inline QStringList readLines(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A saved project under `root` whose five directories exist, unchanged in the editor, `root` its workspace.
inline void openProject(Workbench &workbench, const QString &root, const QVector<ClassRecord> &classes = {})
{
    Project project;
    project.name = "Fixture";
    project.classes = classes;
    for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
        QDir().mkpath(root + "/" + key);
        project.paths.insert(key, root + "/" + key);
    }
    QDir().mkpath(root + "/dataset/guided");
    workbench.project().setEditorWorkspace(root);
    workbench.project().opened(root + "/Fixture.snx.json", project);
}

} // namespace training_fixture
