/*
 * Builds a readable label for each session id found in the records. A first pass gathers each
 * session's earliest timestamp and first non-empty speaker, and a second joins the id prefix, the
 * role, the recording time and the speaker with " | ".
 */
#include "dataset/SessionLabels.h"

#include "dataset/Sidecar.h"

#include <QDateTime>

namespace {

struct SessionFacts {
    QString firstUtc;
    QString speaker;
};

QString recordedAt(const QString &utc)
{
    const QDateTime time = QDateTime::fromString(utc, Qt::ISODateWithMs);
    // An unparsable timestamp gives an empty text, and the label then leaves the time out.
    return time.isValid() ? time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

} // namespace

QMap<QString, QString> sessionLabels(const QVector<SampleRecord> &records, const SessionRoleMap &roles)
{
    QMap<QString, SessionFacts> facts;
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        if (session.isEmpty())
            continue;
        SessionFacts &entry = facts[session];
        const QString utc = sidecarText(record.sidecar.utc);
        // Earliest by string comparison, which follows time order only while the timestamps share
        // one ISO layout.
        if (!utc.isEmpty() && (entry.firstUtc.isEmpty() || utc < entry.firstUtc))
            entry.firstUtc = utc;
        const QString speaker = sidecarText(record.sidecar.speaker).trimmed();
        // Blank speakers never fill the field, so the first record with a non-blank speaker names
        // the session.
        if (entry.speaker.isEmpty())
            entry.speaker = speaker;
    }
    QMap<QString, QString> labels;
    for (auto it = facts.begin(); it != facts.end(); ++it) {
        QStringList parts{it.key().left(8)};
        const QString role = roles.value(it.key());
        // A session with no reserved role still gets a label, with "no role" in its place.
        parts << (role.isEmpty() ? QStringLiteral("no role") : role.toUpper());
        const QString when = recordedAt(it.value().firstUtc);
        if (!when.isEmpty())
            parts << when;
        if (!it.value().speaker.isEmpty())
            parts << it.value().speaker;
        labels.insert(it.key(), parts.join(QStringLiteral(" | ")));
    }
    return labels;
}
