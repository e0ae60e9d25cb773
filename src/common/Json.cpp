#include "common/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

QByteArray indentedJson(const QJsonObject &object)
{
    // QJsonObject keeps its keys sorted and the indented form uses four spaces.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

bool parseJsonObject(const QByteArray &bytes, QJsonObject *object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *object = QJsonObject();
        return false;
    }
    *object = document.object();
    return true;
}
