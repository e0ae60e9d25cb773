#pragma once

#include <QString>

// A new run folder named by a fresh lower-case UUID (without braces) inside base/group, where the group
// folder is created with its parents and must not be a symbolic link.
enum class RunFolderResult {
    Created,
    GroupRefused, // the group folder is a symbolic link or cannot be made
    RunRefused    // the run folder cannot be made
};

RunFolderResult createRunFolder(const QString &base, const QString &group, QString *runDir);
