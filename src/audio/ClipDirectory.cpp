/*
 * Picks the starting folder for WAV dialogs from the dataset path or the workspace.
 */
#include "audio/ClipDirectory.h"

#include <QFileInfo>

namespace {

QString usableDirectory(const QString &path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isDir() ? path : QString();
}

} // namespace

QString defaultClipDirectory(const QString &datasetPath, const QString &workspace)
{
    const QString dataset = datasetPath.trimmed();
    // A set but unusable dataset path gives an empty result without falling back to the workspace.
    if (!dataset.isEmpty())
        return usableDirectory(dataset);
    const QString root = workspace.trimmed();
    return root.isEmpty() ? QString() : usableDirectory(root);
}
