/*
 * Tests missingTrainingCoverage, which lists each vocabulary class that lacks an active sample in
 * TRAIN or VALIDATION sessions, with the roles it lacks. It also tests missingCoverageMessage,
 * which turns that list into the user message. Samples count only in sessions whose role is train
 * or validation; TEST sessions, sessions without a role and excluded samples do not count.
 */
#include "DatasetFixture.h"
#include "dataset/SessionRoles.h"
#include "training/TrainingReadiness.h"

#include <gtest/gtest.h>

namespace {

struct ReadinessCase {
    const char *name;
    QVector<std::pair<ClassRecord, QString>> samples; // class and session
    SessionRoleMap roles;
    QStringList missing; // "CLASS:ROLE,ROLE"
};

// Each entry becomes "CLASS:ROLE,ROLE", so whole results compare as string lists in their order.
QStringList described(const QVector<MissingCoverage> &missing)
{
    QStringList texts;
    for (const MissingCoverage &entry : missing)
        texts << entry.className + ":" + entry.roles.join(',');
    return texts;
}

TEST(TrainingReadiness, EveryClassNeedsTrainAndValidationSamples)
{
    using fixture::kGo;
    using fixture::kSilence;
    using fixture::kStop;
    const SessionRoleMap twoRoles{{"t", "train"}, {"v", "validation"}, {"x", "test"}};
    // Entries follow the vocabulary's order and use class names, so kGo appears as AVANTI. TRAIN
    // is listed before VALIDATION.
    const ReadinessCase cases[] = {
        {"all covered", {{kStop, "t"}, {kGo, "t"}, {kSilence, "t"}, {kStop, "v"}, {kGo, "v"}, {kSilence, "v"}}, twoRoles, {}},
        {"no validation session", {{kStop, "t"}, {kGo, "t"}, {kSilence, "t"}}, twoRoles,
         {"STOP:VALIDATION", "AVANTI:VALIDATION", "SILENCE:VALIDATION"}},
        {"a class never recorded", {{kStop, "t"}, {kGo, "t"}, {kStop, "v"}, {kGo, "v"}}, twoRoles,
         {"SILENCE:TRAIN,VALIDATION"}},
        {"TEST does not count", {{kStop, "t"}, {kGo, "t"}, {kSilence, "t"}, {kStop, "v"}, {kGo, "v"}, {kSilence, "x"}},
         twoRoles, {"SILENCE:VALIDATION"}},
        {"a session without role does not count",
         {{kStop, "t"}, {kGo, "t"}, {kSilence, "t"}, {kStop, "v"}, {kGo, "v"}, {kSilence, "loose"}}, twoRoles,
         {"SILENCE:VALIDATION"}},
        {"empty dataset", {}, twoRoles, {"STOP:TRAIN,VALIDATION", "AVANTI:TRAIN,VALIDATION", "SILENCE:TRAIN,VALIDATION"}},
    };
    for (const ReadinessCase &c : cases) {
        fixture::Dataset dataset;
        writeSessionRoles(c.roles, dataset.dir());
        int seed = 0;
        for (const auto &[entry, session] : c.samples)
            dataset.add(entry, session, fixture::tone(32000, 1, 8000, ++seed));
        EXPECT_EQ(described(missingTrainingCoverage(dataset.dir(), fixture::kVocabulary)), c.missing) << c.name;
    }
}

TEST(TrainingReadiness, ExcludedSamplesDoNotCount)
{
    fixture::Dataset dataset;
    writeSessionRoles({{"t", "train"}, {"v", "validation"}}, dataset.dir());
    for (const ClassRecord &entry : fixture::kVocabulary) {
        dataset.add(entry, "t", fixture::tone(32000, 1, 8000, 1 + entry.name.size()));
        // VALIDATION clips get the stem "v-" plus the class id, so one can be excluded later by
        // name.
        dataset.add(entry, "v", fixture::tone(32000, 1, 8000, 20 + entry.name.size()), 16000, 1, "v-" + entry.id);
    }
    EXPECT_TRUE(missingTrainingCoverage(dataset.dir(), fixture::kVocabulary).isEmpty());
    dataset.editSidecar("v-" + fixture::kGo.id, "excluded", true);
    // Excluding the only VALIDATION clip of kGo makes that class miss VALIDATION again.
    EXPECT_EQ(described(missingTrainingCoverage(dataset.dir(), fixture::kVocabulary)), QStringList{"AVANTI:VALIDATION"});
}

TEST(TrainingReadiness, MessageNamesEachClassAndRole)
{
    // An empty list gives an empty message.
    EXPECT_EQ(missingCoverageMessage({}), QString());
    EXPECT_EQ(missingCoverageMessage({{"MUSICA", {"VALIDATION"}}, {"SILENCE", {"TRAIN", "VALIDATION"}}}),
              "Before TRAIN, record every class in TRAIN and in VALIDATION sessions (independent sessions). Missing: "
              "MUSICA in VALIDATION; SILENCE in TRAIN and VALIDATION. Record them in the Recording tab with the session "
              "role set, then press TRAIN.");
}

} // namespace
