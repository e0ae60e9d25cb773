/*
 * Tests parsePulseDescriptions, which reads a JSON array of device objects into a hash from name
 * to description.
 */
#include "audio/PulseDescriptions.h"

#include <gtest/gtest.h>

TEST(PulseDescriptions, NamesMapToDescriptions)
{
    // Only entries with both a name and a non-blank description are kept, and descriptions come
    // back trimmed, so entries 2 to 4 drop out.
    const QByteArray json = R"([
        {"index": 0, "name": "sonavex_spk.monitor", "description": "Monitor of SonavexSpeaker"},
        {"index": 1, "name": "sonavex_mic", "description": " SonavexMic "},
        {"index": 2, "name": "bare"},
        {"index": 3, "description": "nameless"},
        {"index": 4, "name": "blank", "description": "  "}
    ])";
    const QHash<QString, QString> expected{{"sonavex_spk.monitor", "Monitor of SonavexSpeaker"},
                                           {"sonavex_mic", "SonavexMic"}};
    EXPECT_EQ(parsePulseDescriptions(json), expected);
}

TEST(PulseDescriptions, AnythingButAListGivesNone)
{
    // An empty buffer, a plain error text, a single object and an array without objects all give
    // an empty hash, not an error.
    for (const QByteArray &text : {QByteArray(), QByteArray("Connection failure: Connection refused"),
                                   QByteArray(R"({"name": "a", "description": "b"})"), QByteArray("[1, \"x\"]")})
        EXPECT_TRUE(parsePulseDescriptions(text).isEmpty()) << text.constData();
}
