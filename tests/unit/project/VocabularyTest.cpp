/*
 * Checks the vocabulary helpers: merging a preset into the current classes while keeping ids, the
 * drop-down order of class types, fresh ids, the type names written to files, and the JSON form of
 * class records.
 */
#include "project/Vocabulary.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(VocabularyTest, PresetKeepsIdsOfRowsWithTheSameTypeAndFoldedName)
{
    const QVector<ClassRecord> preset = {{"p1", "KOVA", snx::ClassType::Command}, {"p2", "STOP", snx::ClassType::Command},
                                         {"p3", "UNKNOWN", snx::ClassType::Unknown}, {"p4", "SILENCE", snx::ClassType::Background}};
    // A current row matches a preset row by type and by name trimmed and case-folded. " stop "
    // matches STOP, but "Kova" of type Unknown does not match KOVA of type Command.
    const QVector<ClassRecord> current = {{"mine-stop", " stop ", snx::ClassType::Command},
                                          {"mine-kova", "Kova", snx::ClassType::Unknown}, // other type: not kept
                                          {"mine-silence", "silence", snx::ClassType::Background},
                                          {"mine-extra", "EXTRA", snx::ClassType::Command}};
    // The result has the preset's rows, order and spelling. A matched row keeps its current id, an
    // unmatched preset row keeps the preset id, and EXTRA, which is absent from the preset, is
    // dropped.
    const QVector<ClassRecord> expected = {{"p1", "KOVA", snx::ClassType::Command}, {"mine-stop", "STOP", snx::ClassType::Command},
                                           {"p3", "UNKNOWN", snx::ClassType::Unknown},
                                           {"mine-silence", "SILENCE", snx::ClassType::Background}};
    EXPECT_EQ(presetKeepingIds(current, preset), expected);
    // With no current rows the preset comes back unchanged.
    EXPECT_EQ(presetKeepingIds({}, preset), preset);
}

TEST(VocabularyTest, TypesInDropDownOrderAndFreshIdsWithoutBraces)
{
    EXPECT_EQ(classTypes(), (QVector<snx::ClassType>{snx::ClassType::Command, snx::ClassType::Unknown,
                                                      snx::ClassType::Background}));
    const QString id = newClassId();
    // 36 characters is a UUID in hyphenated form without braces. Parsing it back must give a
    // non-null UUID, and two calls must differ.
    EXPECT_EQ(id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_NE(id, newClassId());
}

TEST(VocabularyTest, TypeNamesAreTheFileNames)
{
    EXPECT_EQ(classTypeString(snx::ClassType::Command), "command");
    EXPECT_EQ(classTypeString(snx::ClassType::Unknown), "unknown");
    EXPECT_EQ(classTypeString(snx::ClassType::Background), "background");
    for (const snx::ClassType type : classTypes())
        EXPECT_EQ(classTypeFromString(classTypeString(type)), type);
    // Parsing is exact: a capitalised name or an empty string gives no type.
    EXPECT_EQ(classTypeFromString("Background"), std::nullopt);
    EXPECT_EQ(classTypeFromString(QString()), std::nullopt);
}

TEST(VocabularyTest, JsonRoundTrip)
{
    const QVector<ClassRecord> records = {{"a", "Stop", snx::ClassType::Command}, {"b", "Noise", snx::ClassType::Background}};
    EXPECT_EQ(classRecordsFromJson(classRecordsToJson(records)), records);
    // A record is written as an object with its id, its name and the lowercase type name.
    EXPECT_EQ(classRecordToJson(records[0]), (QJsonObject{{"id", "a"}, {"name", "Stop"}, {"type", "command"}}));
}

} // namespace
