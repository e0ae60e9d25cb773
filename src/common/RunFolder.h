#pragma once

#include <QString>

// A new run folder named by a fresh lower-case UUID (without braces) inside base/group, where the group
// folder is created with its parents and must not be a symbolic link. On failure `error` is
// `groupRefused` (the group folder is a link or cannot be made) or `runRefused` (the run folder cannot).
bool createRunFolder(const QString &base, const QString &group, const QString &groupRefused,
                     const QString &runRefused, QString *runDir, QString *error);
