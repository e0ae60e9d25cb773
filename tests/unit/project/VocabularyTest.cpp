#include "project/Vocabulary.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(VocabularyTest, PresetKeepsIdsOfRowsWithTheSameTypeAndFoldedName)
{
    const QVector<ClassRecord> preset = {{"p1", "KOVA", "command"}, {"p2", "STOP", "command"},
                                         {"p3", "UNKNOWN", "unknown"}, {"p4", "SILENCE", "background"}};
    const QVector<ClassRecord> current = {{"mine-stop", " stop ", "command"},
                                          {"mine-kova", "Kova", "unknown"}, // other type: not kept
                                          {"mine-silence", "silence", "background"},
                                          {"mine-extra", "EXTRA", "command"}};
    const QVector<ClassRecord> expected = {{"p1", "KOVA", "command"}, {"mine-stop", "STOP", "command"},
                                           {"p3", "UNKNOWN", "unknown"},
                                           {"mine-silence", "SILENCE", "background"}};
    EXPECT_EQ(presetKeepingIds(current, preset), expected);
    EXPECT_EQ(presetKeepingIds({}, preset), preset);
}

TEST(VocabularyTest, TypesInDropDownOrderAndFreshIdsWithoutBraces)
{
    EXPECT_EQ(classTypes(), (QStringList{"command", "unknown", "background"}));
    const QString id = newClassId();
    EXPECT_EQ(id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_NE(id, newClassId());
}

TEST(VocabularyTest, JsonRoundTrip)
{
    const QVector<ClassRecord> records = {{"a", "Stop", "command"}, {"b", "Noise", "background"}};
    EXPECT_EQ(classRecordsFromJson(classRecordsToJson(records)), records);
    EXPECT_EQ(classRecordToJson(records[0]), (QJsonObject{{"id", "a"}, {"name", "Stop"}, {"type", "command"}}));
}

} // namespace
