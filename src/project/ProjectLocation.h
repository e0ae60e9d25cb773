#pragma once

#include <QMap>
#include <QString>

// Where a project lives: the workspace folder, the project folder named after the project, and the
// default working directories inside it. No dialogs here; callers show the messages.

// Native separators converted to '/', then cleaned ("a//b/../c" -> "a/c"); empty stays empty.
QString cleanedPath(const QString &text);

// True for a non-empty absolute path of an existing directory (the text is trimmed and cleaned first).
bool isExistingAbsoluteDirectory(const QString &text);

// The same rule on every platform, so that a project folder made anywhere can be opened on Windows.
bool isValidProjectName(const QString &trimmedName);

// workspace/name, cleaned; empty with *message set when the workspace or the name is unusable.
QString projectFolder(const QString &workspaceText, const QString &nameText, QString *message);

// Path field texts by path key.
using PathFields = QMap<QString, QString>;

// The default directory of a key under a project folder, in '/' form.
QString defaultProjectPath(const QString &folder, const QString &key);

// True when some field holds a path other than the default under folder (empty fields do not count).
bool pathFieldsDifferFromDefaults(const PathFields &fields, const QString &folder);

// The fields after proposing the defaults under folder (in native form). A field takes its default
// when replaceAll is set, when it is empty, or when it still holds the default of lastProposedFolder;
// any other path the user typed stays as it is.
PathFields proposedPathFields(const PathFields &fields, const QString &folder, const QString &lastProposedFolder,
                              bool replaceAll);
