/*
 * Checks and derives where a new project goes. The workspace must be an existing absolute
 * directory, the name must be usable as a Windows folder name, and the project folder is
 * workspace/name. The path-field helpers compare the user's field texts with the defaults under a
 * folder, and propose those defaults without overwriting paths the user chose.
 */
#include "project/ProjectLocation.h"

#include "project/ProjectFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char kInvalidWorkspace[] = "Select an existing absolute workspace directory first.";
const char kInvalidName[] = "Enter a project name valid as a Windows folder name.";

bool hasForbiddenCharacter(const QString &name)
{
    // The characters Windows forbids in file names; every control character below 0x20 is refused
    // as well.
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (const QChar c : name)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return true;
    return false;
}

bool isReservedDeviceName(const QString &name)
{
    // A device name is refused alone or followed by a dot, e.g. "con" or "COM3.txt", while
    // "CONSOLE" and "COM0" pass.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(?:\\.|$)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

} // namespace

QString cleanedPath(const QString &text)
{
    return text.isEmpty() ? QString() : QDir::cleanPath(QDir::fromNativeSeparators(text));
}

bool isExistingAbsoluteDirectory(const QString &text)
{
    // The cleaned form is tested, so "C:/w/../w" passes whenever C:/w exists.
    const QString path = cleanedPath(text.trimmed());
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

bool isValidProjectName(const QString &trimmedName)
{
    // Windows drops trailing dots from folder names, which would give a folder of another name;
    // "." and ".." name existing directories.
    return !trimmedName.isEmpty() && trimmedName != QLatin1String(".") && trimmedName != QLatin1String("..")
        && !trimmedName.endsWith(QLatin1Char('.')) && !hasForbiddenCharacter(trimmedName)
        && !isReservedDeviceName(trimmedName);
}

QString projectFolder(const QString &workspaceText, const QString &nameText, QString *message)
{
    const QString workspace = cleanedPath(workspaceText.trimmed());
    // The cleaned workspace, not the raw text, is what the folder is built from.
    if (!isExistingAbsoluteDirectory(workspace)) {
        *message = QString::fromLatin1(kInvalidWorkspace);
        return QString();
    }
    const QString name = nameText.trimmed();
    if (!isValidProjectName(name)) {
        *message = QString::fromLatin1(kInvalidName);
        return QString();
    }
    // message is written on every path, cleared on success, so it must not be null.
    message->clear();
    return QDir::cleanPath(workspace + QLatin1Char('/') + name);
}

QString defaultProjectPath(const QString &folder, const QString &key)
{
    // Joined without cleaning, so folder must already be in cleaned '/' form for the comparisons
    // below to match.
    return folder + QLatin1Char('/') + key;
}

bool pathFieldsDifferFromDefaults(const PathFields &fields, const QString &folder)
{
    for (const QString &key : projectPathKeys()) {
        const QString text = fields.value(key).trimmed();
        // The field is cleaned before comparing, so a default typed with native separators, such
        // as "C:\w\P\cache", still counts as the default.
        if (!text.isEmpty() && cleanedPath(text) != defaultProjectPath(folder, key))
            return true;
    }
    return false;
}

PathFields proposedPathFields(const PathFields &fields, const QString &folder, const QString &lastProposedFolder,
                              bool replaceAll)
{
    PathFields proposed = fields;
    for (const QString &key : projectPathKeys()) {
        const QString text = fields.value(key).trimmed();
        // A field still showing the last proposed folder's default follows the new folder: after a
        // rename from P to Q, /w/P/cache becomes /w/Q/cache, while /d/mycache stays as it is.
        const bool followsLastProposal =
            !lastProposedFolder.isEmpty() && cleanedPath(text) == defaultProjectPath(lastProposedFolder, key);
        if (replaceAll || text.isEmpty() || followsLastProposal)
            proposed[key] = QDir::toNativeSeparators(defaultProjectPath(folder, key));
    }
    return proposed;
}
