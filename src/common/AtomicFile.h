#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file through a temporary file that is renamed over the target only when every byte
// was written, so a failed write leaves any previous file untouched. There is no direct-write fallback.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error);

// Same, for a file made of two consecutive blocks (a header and its payload) without joining them first.
bool writeFileAtomically(const QString &path, const QByteArray &first, const QByteArray &second, QString *error);

// True when the path itself is a symbolic link (the target is not followed).
bool isSymbolicLink(const QString &path);
