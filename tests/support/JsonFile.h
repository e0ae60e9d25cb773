#pragma once

// Files written by the program, read back by tests.

#include "common/Json.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QString>

// The whole file; empty when it cannot be read.
inline QByteArray readFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's JSON object; empty when it cannot be read or parsed.
inline QJsonObject readJsonFile(const QString &path)
{
    QJsonObject object;
    parseJsonObject(readFileBytes(path), &object);
    return object;
}
