#include "dataset/Sidecar.h"

#include <QDateTime>

QString sidecarFileName(const QString &stem)
{
    return stem + QStringLiteral(".json");
}

QString wavFileName(const QString &stem)
{
    return stem + QStringLiteral(".wav");
}

bool sidecarMatchesStem(const QJsonObject &sidecar, const QString &stem)
{
    const QJsonValue sampleId = sidecar.value(QLatin1String("sample_id"));
    return sidecar.value(QLatin1String("schema")).toInt(0) == kSidecarSchema && sampleId.isString()
        && sampleId.toString() == stem && sidecar.value(QLatin1String("wav")).toString() == wavFileName(stem)
        && !sidecarClassId(sidecar).isEmpty();
}

bool sidecarExcluded(const QJsonObject &sidecar)
{
    return sidecar.value(QLatin1String("excluded")).toBool(false);
}

QString sidecarClassId(const QJsonObject &sidecar)
{
    return sidecar.value(QLatin1String("class_id")).toString();
}

QString sidecarSessionId(const QJsonObject &sidecar)
{
    return sidecar.value(QLatin1String("session_id")).toString();
}

QString sidecarPcmSha256(const QJsonObject &sidecar)
{
    return sidecar.value(QLatin1String("pcm_sha256")).toString();
}

void setSidecarClass(QJsonObject &sidecar, const ClassRecord &entry)
{
    sidecar.insert(QStringLiteral("class_id"), entry.id);
    sidecar.insert(QStringLiteral("class_name"), entry.name);
    sidecar.insert(QStringLiteral("class_type"), classTypeString(entry.type));
}

QString utcTimestamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}
