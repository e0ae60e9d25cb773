#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The program's JSON file form: keys sorted, 4-space indentation, trailing newline.
QByteArray indentedJson(const QJsonObject &object);

// Parses JSON text the one way every reader of the program does: Qt's parser, then an object that names a
// key twice and a string escape of half a surrogate pair are refused (readers would otherwise disagree
// about which copy counts, and such a string has no UTF-8 form). Returns the reason of
// a refusal (with *errorOffset, when given, the byte where the parser stopped), or an empty text.
QString parseJsonText(const QByteArray &bytes, QJsonDocument *document, int *errorOffset = nullptr);

// Parses a JSON object; false (and an empty object) for anything that is not one.
bool parseJsonObject(const QByteArray &bytes, QJsonObject *object);

// The reasons of those two refusals; the trainer scripts give the same texts.
QString duplicateJsonKeyText(const QString &key);
QString loneSurrogateText();
