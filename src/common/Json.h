#pragma once

#include <QByteArray>
#include <QJsonObject>

// The program's JSON file form: keys sorted, 4-space indentation, trailing newline.
QByteArray indentedJson(const QJsonObject &object);

// Parses a JSON object; false (and an empty object) for anything that is not one.
bool parseJsonObject(const QByteArray &bytes, QJsonObject *object);
