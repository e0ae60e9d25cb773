/*
 * Pure helpers for two role flows: assigning a role to chosen sessions, and adopting every
 * unassigned session as train. Each flow checks a precondition, gathers sessions from the
 * non-excluded records, builds its question, and returns a changed copy of the role map; nothing
 * is written here. An Invalid or session-less non-excluded record stops either gathering.
 * adoptTrainConflict compares freshly loaded roles and plan with the state the flow started from.
 */
#include "dataset/SessionRoleFlows.h"

#include "dataset/Sidecar.h"

#include <QSet>

#include <algorithm>

namespace {

QStringList sortedList(const QSet<QString> &set)
{
    // Sorting makes the session order independent of QSet's iteration order.
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Non-excluded records are the ones a role applies to; an Invalid or session-less one blocks the flows.
bool blocksRoles(const SampleRecord &record)
{
    // Callers skip excluded records before asking, so an excluded record never blocks, even an
    // Invalid one.
    return recordState(record) == RecordState::Invalid || sidecarText(record.sidecar.sessionId).isEmpty();
}

} // namespace

QString sessionRolePrecondition(bool fullVerificationDone, bool rolesValid)
{
    if (fullVerificationDone && rolesValid)
        return {};
    return QStringLiteral("Verify dataset and repair invalid role file first.");
}

RoleSessionSelection selectRoleSessions(const QVector<SampleRecord> &records, const QString &sessionFilter)
{
    RoleSessionSelection selection;
    QSet<QString> sessions;
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        // With a filter set, only that session's records are looked at, and a blocking record in
        // another session is ignored.
        if (record.sidecar.isExcluded() || (!sessionFilter.isEmpty() && session != sessionFilter))
            continue;
        if (blocksRoles(record)) {
            // Returning here leaves sessions empty, so a blocked selection assigns nothing.
            selection.warning = QStringLiteral(
                "Invalid active record or missing session ID. Repair before assigning roles.");
            return selection;
        }
        sessions.insert(session);
    }
    selection.sessions = sortedList(sessions);
    if (selection.sessions.isEmpty())
        selection.information = QStringLiteral("No active sessions selected.");
    return selection;
}

QStringList sessionRoleChoices()
{
    // The clear choice always comes last, after the split role names.
    return splitRoleNames() + QStringList{kClearRoleChoice};
}

QString sessionRoleChoiceLabel(int sessionCount)
{
    return QStringLiteral("Assign %1 selected session(s) to:").arg(sessionCount);
}

QString liveFeedbackWarning(const QVector<SampleRecord> &records, const QStringList &sessions,
                            const QString &choice)
{
    // Train is exempt. Any other choice, clearing included, is refused when a selected session
    // holds a live-feedback record, whether or not that record is excluded.
    if (choice == QLatin1String("train"))
        return {};
    const QSet<QString> selected(sessions.begin(), sessions.end());
    for (const SampleRecord &record : records) {
        const QString session = sidecarText(record.sidecar.sessionId);
        if (selected.contains(session)
            && record.sidecar.source == SampleSource::LiveFeedback)
            return QStringLiteral("Live feedback must remain in TRAIN. Session: ") + session;
    }
    return {};
}

QString sessionRoleQuestion(int sessionCount, const QString &choice, bool filterSet, bool planExists)
{
    // The first argument fills %1 with the count and the second fills %2 with the choice.
    QString text = QStringLiteral("Reserve %1 session(s) for %2?\nAll samples of these sessions receive the same "
                                  "role, including future samples in those sessions.")
                       .arg(sessionCount)
                       .arg(choice);
    if (!filterSet)
        text += QStringLiteral("\nAll active sessions are selected. Use the session filter to select just one.");
    if (planExists)
        text += QStringLiteral("\nThis may invalidate the existing split. Do not change roles after test evaluation.");
    return text;
}

SessionRoleMap withSessionRole(SessionRoleMap roles, const QStringList &sessions, const QString &choice)
{
    for (const QString &session : sessions) {
        // A choice starting with "automatic" removes the session's role; any other choice is
        // stored as given.
        if (choice.startsWith(QLatin1String("automatic")))
            roles.remove(session);
        else
            roles.insert(session, choice);
    }
    return roles;
}

QString adoptTrainPrecondition(bool planExists, bool verifiedCurrentIndex, bool rolesValid)
{
    // The plan check comes first, so its message shows even when verification also failed.
    if (planExists)
        return QStringLiteral("An existing split plan is present. Use Dataset session management instead.");
    if (!verifiedCurrentIndex || !rolesValid)
        return QStringLiteral("Dataset verification failed or was cancelled.");
    return {};
}

UnassignedSessions collectUnassignedSessions(const QVector<SampleRecord> &records, const SessionRoleMap &roles)
{
    UnassignedSessions unassigned;
    QSet<QString> sessions;
    for (const SampleRecord &record : records) {
        if (record.sidecar.isExcluded())
            continue;
        if (blocksRoles(record)) {
            unassigned.warning = QStringLiteral(
                "Repair invalid records or missing session IDs before assigning roles.");
            // Partial results are cleared so a blocked run reports zero sessions and zero samples.
            unassigned.sessions.clear();
            unassigned.sampleCount = 0;
            return unassigned;
        }
        const QString session = sidecarText(record.sidecar.sessionId);
        // Sessions that already have a role are skipped. sampleCount counts the records of the
        // rest, so two unassigned sessions with 3 and 4 records give 2 sessions and 7 samples.
        if (roles.contains(session))
            continue;
        sessions.insert(session);
        ++unassigned.sampleCount;
    }
    unassigned.sessions = sortedList(sessions);
    return unassigned;
}

QString adoptTrainQuestion(const UnassignedSessions &unassigned)
{
    return QStringLiteral("Reserve %1 unassigned sessions (%2 active samples) for TRAIN?\nOnly confirm if these "
                          "recordings were intended for training. Existing assigned roles are preserved.")
        .arg(unassigned.sessions.size())
        .arg(unassigned.sampleCount);
}

QString adoptTrainConflict(const SessionRoles &rolesNow, const SessionRoleMap &loadedRoles, bool planExists)
{
    // An invalid role file, roles that differ from those loaded, or a plan that appeared since
    // loading all refuse the adoption.
    if (!rolesNow.valid || rolesNow.roles != loadedRoles || planExists)
        return QStringLiteral("Roles or split changed. Refresh and retry.");
    return {};
}

SessionRoleMap withTrainSessions(SessionRoleMap roles, const QStringList &sessions)
{
    // insert overwrites any role already present for a listed session.
    for (const QString &session : sessions)
        roles.insert(session, QStringLiteral("train"));
    return roles;
}
