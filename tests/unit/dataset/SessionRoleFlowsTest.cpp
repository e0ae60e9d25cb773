/*
 * Exercises the pure helpers behind session role assignment. These cover which sessions may be
 * selected, the texts for choices, questions and warnings, merging a role map, and adopting
 * unassigned sessions as train. kRecords is the shared base: s2 has two guided records, s1 has
 * one, s3 is live feedback, and s4's only record is an excluded import. Several cases append one
 * extra record to kRecords to probe the blocking rules.
 */
#include "dataset/SessionRoleFlows.h"

#include <gtest/gtest.h>

namespace {

SampleRecord record(const QString &stem, const QString &session, const QString &source = "guided_recording",
                    bool excluded = false, const QString &issue = QString())
{
    // A record is valid exactly when no issue text is given. The sidecar carries only session id,
    // source and excluded.
    SampleRecord r;
    r.stem = stem;
    r.valid = issue.isEmpty();
    r.issue = issue;
    r.sidecar = Sidecar::fromJson({{"session_id", session}, {"source", source}, {"excluded", excluded}});
    return r;
}

const QVector<SampleRecord> kRecords = {record("a", "s2"), record("b", "s1"), record("c", "s2"),
                                        record("d", "s3", "live_feedback"), record("e", "s4", "wav_import", true)};

TEST(SessionRoleFlowsTest, SelectionOfSessions)
{
    // An empty filter gives every session with an active record, sorted and without duplicates. s4
    // is left out because its only sample is excluded.
    EXPECT_EQ(selectRoleSessions(kRecords, "").sessions, (QStringList{"s1", "s2", "s3"}));
    EXPECT_EQ(selectRoleSessions(kRecords, "s2").sessions, QStringList{"s2"});
    // A filter that matches only excluded records yields no sessions and an information text, not
    // a warning.
    const RoleSessionSelection excludedOnly = selectRoleSessions(kRecords, "s4");
    EXPECT_TRUE(excludedOnly.sessions.isEmpty());
    EXPECT_EQ(excludedOnly.information, "No active sessions selected.");

    struct Case {
        const char *name;
        SampleRecord extra;
        const char *filter;
        bool blocked;
    };
    // An active invalid record, or an active record without a session id, blocks selection. It
    // does not block when the filter names another session. An excluded invalid record never
    // blocks.
    const Case cases[] = {
        {"invalid record", record("x", "s1", "guided_recording", false, "Missing WAV"), "", true},
        {"invalid record of the filtered session", record("x", "s1", "guided_recording", false, "Missing WAV"), "s1", true},
        {"invalid record of another session", record("x", "s1", "guided_recording", false, "Missing WAV"), "s2", false},
        {"no session id", record("x", ""), "", true},
        {"excluded invalid record", record("x", "s1", "guided_recording", true, "Missing WAV"), "", false},
    };
    for (const Case &c : cases) {
        const RoleSessionSelection selection = selectRoleSessions(kRecords + QVector<SampleRecord>{c.extra}, c.filter);
        // A selection is blocked exactly when the warning is non-empty, and a blocked selection
        // carries no sessions.
        EXPECT_EQ(selection.warning.isEmpty(), !c.blocked) << c.name;
        if (c.blocked) {
            EXPECT_EQ(selection.warning, "Invalid active record or missing session ID. Repair before assigning roles.");
            EXPECT_TRUE(selection.sessions.isEmpty()) << c.name;
        }
    }
}

TEST(SessionRoleFlowsTest, ChoicesQuestionAndResult)
{
    EXPECT_EQ(sessionRoleChoices(), (QStringList{"train", "validation", "test", "automatic (clear role)"}));
    EXPECT_EQ(sessionRoleChoiceLabel(2), "Assign 2 selected session(s) to:");
    // The precondition passes only when both flags are true; either false gives the same text.
    EXPECT_EQ(sessionRolePrecondition(true, true), "");
    EXPECT_EQ(sessionRolePrecondition(false, true), "Verify dataset and repair invalid role file first.");
    EXPECT_EQ(sessionRolePrecondition(true, false), "Verify dataset and repair invalid role file first.");

    // A live feedback session (s3) may only go to train. Any other role, including clearing, names
    // that session in the warning.
    EXPECT_EQ(liveFeedbackWarning(kRecords, {"s1", "s3"}, "train"), "");
    EXPECT_EQ(liveFeedbackWarning(kRecords, {"s1", "s3"}, "test"), "Live feedback must remain in TRAIN. Session: s3");
    EXPECT_EQ(liveFeedbackWarning(kRecords, {"s3"}, kClearRoleChoice), "Live feedback must remain in TRAIN. Session: s3");
    EXPECT_EQ(liveFeedbackWarning(kRecords, {"s1", "s2"}, "validation"), "");

    EXPECT_EQ(sessionRoleQuestion(1, "test", true, false),
              "Reserve 1 session(s) for test?\nAll samples of these sessions receive the same role, including "
              "future samples in those sessions.");
    // With the flags (false, true), two more lines follow the base question. kClearRoleChoice
    // prints as its choice text.
    EXPECT_EQ(sessionRoleQuestion(3, kClearRoleChoice, false, true),
              "Reserve 3 session(s) for automatic (clear role)?\nAll samples of these sessions receive the same "
              "role, including future samples in those sessions.\nAll active sessions are selected. Use the "
              "session filter to select just one.\nThis may invalidate the existing split. Do not change roles "
              "after test evaluation.");

    // Selected sessions are overwritten or added and unselected ones such as s9 stay. The clear
    // choice removes the selected sessions instead.
    const SessionRoleMap loaded = {{"s1", "train"}, {"s9", "test"}};
    EXPECT_EQ(withSessionRole(loaded, {"s1", "s2"}, "validation"),
              (SessionRoleMap{{"s1", "validation"}, {"s2", "validation"}, {"s9", "test"}}));
    EXPECT_EQ(withSessionRole(loaded, {"s1", "s2"}, kClearRoleChoice), (SessionRoleMap{{"s9", "test"}}));
}

TEST(SessionRoleFlowsTest, UseExistingAsTrain)
{
    // An existing split plan is refused first. Otherwise both verification flags must be true.
    EXPECT_EQ(adoptTrainPrecondition(true, true, true),
              "An existing split plan is present. Use Dataset session management instead.");
    EXPECT_EQ(adoptTrainPrecondition(false, false, true), "Dataset verification failed or was cancelled.");
    EXPECT_EQ(adoptTrainPrecondition(false, true, false), "Dataset verification failed or was cancelled.");
    EXPECT_EQ(adoptTrainPrecondition(false, true, true), "");

    // Unassigned means active sessions missing from the map: s1 has a role and s4 is excluded,
    // leaving s2 and s3. Their active samples a, c and d give the count of 3.
    const UnassignedSessions unassigned = collectUnassignedSessions(kRecords, {{"s1", "validation"}});
    EXPECT_EQ(unassigned.sessions, (QStringList{"s2", "s3"}));
    EXPECT_EQ(unassigned.sampleCount, 3);
    EXPECT_EQ(adoptTrainQuestion(unassigned),
              "Reserve 2 unassigned sessions (3 active samples) for TRAIN?\nOnly confirm if these recordings were "
              "intended for training. Existing assigned roles are preserved.");
    // Train is added only for the given sessions, and the existing validation role is kept.
    EXPECT_EQ(withTrainSessions({{"s1", "validation"}}, unassigned.sessions),
              (SessionRoleMap{{"s1", "validation"}, {"s2", "train"}, {"s3", "train"}}));
    EXPECT_TRUE(collectUnassignedSessions(kRecords, {{"s1", "test"}, {"s2", "test"}, {"s3", "train"}}).sessions.isEmpty());

    // Either kind of blocking record refuses the whole collection, even with an empty role map.
    for (const SampleRecord &blocking : {record("x", ""), record("y", "s5", "guided_recording", false, "Invalid metadata")}) {
        const UnassignedSessions refused = collectUnassignedSessions(kRecords + QVector<SampleRecord>{blocking}, {});
        EXPECT_EQ(refused.warning, "Repair invalid records or missing session IDs before assigning roles.");
        EXPECT_TRUE(refused.sessions.isEmpty());
    }

    const SessionRoleMap loaded = {{"s1", "validation"}};
    // The first argument is a fresh read (valid flag and roles), compared with the roles loaded
    // earlier. An invalid re-read, a changed map, or a true third argument each give the conflict
    // text.
    EXPECT_EQ(adoptTrainConflict({true, loaded}, loaded, false), "");
    EXPECT_EQ(adoptTrainConflict({false, {}}, loaded, false), "Roles or split changed. Refresh and retry.");
    EXPECT_EQ(adoptTrainConflict({true, {{"s1", "test"}}}, loaded, false), "Roles or split changed. Refresh and retry.");
    EXPECT_EQ(adoptTrainConflict({true, loaded}, loaded, true), "Roles or split changed. Refresh and retry.");
}

} // namespace
