#pragma once

#include "dataset/DatasetFileWrite.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// session_roles.json in the dataset directory: the role the user reserved for each session.
// {"schema": 1, "roles": {session id: "train" | "validation" | "test"}}; sessions not listed are
// assigned automatically by the split search.

inline constexpr char kSessionRolesFile[] = "session_roles.json";
inline constexpr qint64 kMaxSessionRolesBytes = 4 * 1024 * 1024;
inline constexpr char kSessionRoleTitle[] = "Session role";

// Session id -> role name.
using SessionRoleMap = QMap<QString, QString>;

// The three role names in index order: train 0, validation 1, test 2.
const QStringList &splitRoleNames();

// 0, 1 or 2 for a role name (exact, lower case); -1 for anything else.
int splitRoleIndex(const QString &role);

struct SessionRoles {
    bool valid = false;
    SessionRoleMap roles;
};

// The roles of a file's bytes: invalid unless they are a JSON object with schema 1 and a roles object
// whose keys are non-empty and whose values are the three role names.
SessionRoles parseSessionRoles(const QByteArray &bytes);

// The roles of the dataset directory. A missing file is valid and empty; an empty directory path, a
// symbolic link, an unreadable file or one larger than 4 MiB is invalid.
SessionRoles readSessionRoles(const QString &datasetDir);

QString sessionRolesPath(const QString &datasetDir);

// The file form of a roles map: indented, sorted keys, schema 1.
QByteArray sessionRolesJson(const SessionRoleMap &roles);

// Writes the roles atomically; a warning is shown titled "Session role". A missing directory fails
// without a message; a symbolic link at the file's place is refused.
DatasetFileWrite writeSessionRoles(const SessionRoleMap &roles, const QString &datasetDir);
