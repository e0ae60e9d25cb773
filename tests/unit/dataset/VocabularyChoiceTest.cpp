/*
 * Checks that vocabularyChoice lists every class name in model order with duplicates kept and
 * starts at the class whose id matches the filter, falling back to 0, and that chosenClassId turns
 * a name back into an id.
 */
#include "dataset/VocabularyChoice.h"

#include <gtest/gtest.h>

namespace {

// STOP belongs to two classes, so the names repeat and a lookup by STOP must return the earlier id
// "a".
const QVector<ClassRecord> kClasses = {{"a", "STOP", snx::ClassType::Command}, {"b", "GO", snx::ClassType::Command}, {"c", "STOP", snx::ClassType::Unknown}};

TEST(VocabularyChoiceTest, StartsAtTheFilteredClass)
{
    struct Case {
        const char *filter;
        int initial;
    };
    const Case cases[] = {{"", 0}, {"b", 1}, {"c", 2}, {"unknown-id", 0}};
    for (const Case &c : cases) {
        const VocabularyChoice choice = vocabularyChoice(kClasses, c.filter);
        EXPECT_EQ(choice.names, (QStringList{"STOP", "GO", "STOP"})) << c.filter;
        EXPECT_EQ(choice.initial, c.initial) << c.filter;
    }
    EXPECT_TRUE(vocabularyChoice({}, "").names.isEmpty());
}

TEST(VocabularyChoiceTest, ANameMapsToItsFirstClass)
{
    EXPECT_EQ(chosenClassId(kClasses, "STOP"), "a");
    EXPECT_EQ(chosenClassId(kClasses, "GO"), "b");
    EXPECT_EQ(chosenClassId(kClasses, ""), "");
    EXPECT_EQ(chosenClassId({}, "STOP"), "");
}

} // namespace
