/*
 * Checks how validation sessions in a report are summed into an acceptance figure, and the text
 * and warning built from that figure. Each case hands a report to validationAcceptance, then
 * passes the result to acceptanceText, acceptsFewCommands and acceptanceWarning. The cases show
 * the rule: a warning appears exactly when fewer than half of the command clips were accepted
 * correctly. The threshold shows as 95% unless the report records its own.
 */
#include "models/ValidationAcceptance.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Sets "total" to commands + 2 so that it differs from "commands". The expected denominators (9
// rather than 11) then prove that the code sums the "commands" field. The device and session names
// stay fixed because no case depends on them.
QJsonObject session(int commands, int correctAccepted, int wrongAccepts)
{
    return {{"device", "Mic"}, {"session", "s"}, {"total", commands + 2}, {"correct", commands},
            {"commands", commands}, {"correct_accepted", correctAccepted}, {"wrong_accepts", wrongAccepts}};
}

struct AcceptanceCase {
    const char *name;
    QJsonObject report;
    const char *text;
    bool few;
};

TEST(ValidationAcceptance, SumsSessionsAndWarnsWhenFewCommandsAreAccepted)
{
    const QJsonObject threshold80{{"threshold", 0.8}, {"min_rms", 0.00015}, {"mode", "isolated clip"}};
    // Traced limits: 2 of 4 is exactly half and does not warn, while 2 of 5 does. With 0 command
    // clips the fraction is undefined, and the case expects no warning even though one wrong
    // accept was counted. The last case records 0.8, which is shown as 80%.
    const AcceptanceCase cases[] = {
        {"no sessions recorded", QJsonObject{}, "", false},
        {"empty session list", QJsonObject{{"validation_sessions", QJsonArray{}}}, "", false},
        {"nothing accepted", QJsonObject{{"validation_sessions", QJsonArray{session(9, 0, 0)}}},
         "commands accepted-correct 0 / 9 at 95%, wrong accepts 0", true},
        {"two sessions summed", QJsonObject{{"validation_sessions", QJsonArray{session(5, 4, 1), session(4, 3, 2)}}},
         "commands accepted-correct 7 / 9 at 95%, wrong accepts 3", false},
        {"exactly half is enough", QJsonObject{{"validation_sessions", QJsonArray{session(4, 2, 0)}}},
         "commands accepted-correct 2 / 4 at 95%, wrong accepts 0", false},
        {"just under half", QJsonObject{{"validation_sessions", QJsonArray{session(5, 2, 0)}}},
         "commands accepted-correct 2 / 5 at 95%, wrong accepts 0", true},
        {"no command clips", QJsonObject{{"validation_sessions", QJsonArray{session(0, 0, 1)}}},
         "commands accepted-correct 0 / 0 at 95%, wrong accepts 1", false},
        {"recorded threshold",
         QJsonObject{{"validation_sessions", QJsonArray{session(3, 3, 0)}}, {"validation_acceptance", threshold80}},
         "commands accepted-correct 3 / 3 at 80%, wrong accepts 0", false},
    };
    for (const AcceptanceCase &c : cases) {
        const ValidationAcceptance acceptance = validationAcceptance(c.report);
        EXPECT_EQ(acceptanceText(acceptance), c.text) << c.name;
        EXPECT_EQ(acceptsFewCommands(acceptance), c.few) << c.name;
        // The warning must be empty exactly when acceptsFewCommands is false, so the two functions
        // cannot disagree.
        EXPECT_EQ(acceptanceWarning(acceptance).isEmpty(), !c.few) << c.name;
    }
}

TEST(ValidationAcceptance, WarningSaysHowManyAndWhatToDo)
{
    // Uses one session in which 1 of 9 commands was accepted correctly, well under half, so a
    // warning is produced. The 2 wrong accepts do not appear in the warning text.
    const QJsonObject report{{"validation_sessions", QJsonArray{session(9, 1, 2)}}};
    EXPECT_EQ(acceptanceWarning(validationAcceptance(report)),
              "Warning: this model accepts only 1 of its 9 validation commands at the 95% threshold, so live it will "
              "refuse most commands. Record more sessions per class, then TRAIN again.");
}

} // namespace
