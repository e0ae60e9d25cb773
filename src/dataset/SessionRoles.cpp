/*
 * Reads, checks and writes the dataset file that reserves a role for sessions. readSessionRoles
 * builds the path, refuses a symbolic link or an oversized or unreadable file, and hands the bytes
 * to parseSessionRoles, which accepts the whole map or marks it invalid. writeSessionRoles
 * serializes through sessionRolesJson and leaves the atomic write to writeDatasetFile.
 */
#include "dataset/SessionRoles.h"

#include "common/BoundedRead.h"
#include "common/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

const QStringList &splitRoleNames()
{
    // Built once on first use; this order fixes the indices 0, 1 and 2 that callers use to count
    // roles.
    static const QStringList names = {QStringLiteral("train"), QStringLiteral("validation"),
                                      QStringLiteral("test")};
    return names;
}

int splitRoleIndex(const QString &role)
{
    return splitRoleNames().indexOf(role);
}

SessionRoles parseSessionRoles(const QByteArray &bytes)
{
    SessionRoles result;
    QJsonObject object;
    // toInt() gives 0 for a missing or non-numeric schema, so anything but exactly 1 returns the
    // default result with valid false.
    if (!parseJsonObject(bytes, &object) || object.value(QStringLiteral("schema")).toInt() != 1)
        return result;
    const QJsonValue roles = object.value(QStringLiteral("roles"));
    if (!roles.isObject())
        return result;
    const QJsonObject map = roles.toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString role = it.value().toString();
        // One bad entry makes the whole file invalid. For example, {"s1": "train", "s2": "dev"}
        // returns with valid still false.
        if (it.key().isEmpty() || !it.value().isString() || splitRoleIndex(role) < 0)
            return result;
        result.roles.insert(it.key(), role);
    }
    result.valid = true;
    return result;
}

QString sessionRolesPath(const QString &datasetDir)
{
    return QDir(datasetDir).filePath(QString::fromLatin1(kSessionRolesFile));
}

SessionRoles readSessionRoles(const QString &datasetDir)
{
    if (datasetDir.isEmpty())
        return {};
    const QString path = sessionRolesPath(datasetDir);
    const QFileInfo info(path);
    if (info.isSymLink())
        return {};
    // A missing file means that no session is reserved. That is a valid state, unlike a read
    // failure.
    if (!info.exists())
        return {true, {}};
    const BoundedRead read = readFileBounded(path, kMaxSessionRolesBytes);
    if (!read.ok())
        return {};
    return parseSessionRoles(read.bytes);
}

QByteArray sessionRolesJson(const SessionRoleMap &roles)
{
    QJsonObject map;
    for (auto it = roles.begin(); it != roles.end(); ++it)
        map.insert(it.key(), it.value());
    return indentedJson(QJsonObject{{QStringLiteral("schema"), 1}, {QStringLiteral("roles"), map}});
}

DatasetFileWrite writeSessionRoles(const SessionRoleMap &roles, const QString &datasetDir)
{
    // Checked before the path is built, so a missing directory returns the default
    // DatasetFileWrite and shows no message.
    if (datasetDir.isEmpty() || !QFileInfo(datasetDir).isDir())
        return {};
    return writeDatasetFile(sessionRolesPath(datasetDir), sessionRolesJson(roles),
                            QStringLiteral("Refusing to write a symbolic link."), QStringLiteral("Session roles saved: "));
}
