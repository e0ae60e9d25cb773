/*
 * Maps PulseAudio source or sink names to their descriptions by running pactl with JSON output and
 * parsing the list. pulseDescriptions blocks the caller while it waits on the process, with each
 * wait limited to kTimeoutMs. It returns an empty hash when pactl fails to start, times out or
 * exits abnormally. parsePulseDescriptions works on any bytes, independent of the process.
 */
#include "audio/PulseDescriptions.h"

#include "common/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

constexpr int kTimeoutMs = 1000;
constexpr qint64 kMaxOutputBytes = 4 * 1024 * 1024;

} // namespace

QHash<QString, QString> parsePulseDescriptions(const QByteArray &json)
{
    QHash<QString, QString> descriptions;
    QJsonDocument document;
    parseJsonText(json, &document);
    // A document that is not an array gives an empty array() here, so no entries are added.
    for (const QJsonValue &entry : document.array()) {
        const QString name = entry.toObject().value(QLatin1String("name")).toString();
        const QString description = entry.toObject().value(QLatin1String("description")).toString().trimmed();
        // QHash::insert replaces, so a repeated name keeps the last description seen.
        if (!name.isEmpty() && !description.isEmpty())
            descriptions.insert(name, description);
    }
    return descriptions;
}

QHash<QString, QString> pulseDescriptions(PulseDeviceKind kind)
{
    QProcess pactl;
    pactl.setProcessChannelMode(QProcess::SeparateChannels);
    pactl.start(QStringLiteral("pactl"),
                {QStringLiteral("--format=json"), QStringLiteral("list"),
                 kind == PulseDeviceKind::Sources ? QStringLiteral("sources") : QStringLiteral("sinks")},
                QIODevice::ReadOnly);
    if (!pactl.waitForStarted(kTimeoutMs))
        return {};
    // A pactl that hangs is killed and waited for once more, so it is not left running when the
    // QProcess goes out of scope.
    if (!pactl.waitForFinished(kTimeoutMs)) {
        pactl.kill();
        pactl.waitForFinished(kTimeoutMs);
        return {};
    }
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return {};
    // Only standard output is read, up to 4 MiB; stderr stays on its own channel and is ignored.
    return parsePulseDescriptions(pactl.read(kMaxOutputBytes));
}
