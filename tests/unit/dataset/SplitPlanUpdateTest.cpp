/*
 * Tests planWithNewTrainSamples, which extends a saved plan with samples added after saving. Each
 * case saves a plan for six sessions, writes session roles, adds samples, optionally relabels a
 * planned sample, then asks for an updated plan against the current fingerprint. Only the cases
 * that add samples in sessions reserved as train, and change nothing else, expect a plan. That
 * plan keeps the saved seed and creation time, holds every old and new sample, gives train to each
 * new stem, and must load as valid once written.
 */
#include "dataset/SplitPlanUpdate.h"

#include "SplitDatasetFixture.h"
#include "dataset/DatasetFingerprint.h"

#include <gtest/gtest.h>

namespace {

struct UpdateCase {
    const char *name;
    SessionRoleMap roles;                      // written before the new samples are added
    QVector<std::pair<ClassRecord, QString>> added; // class and session of each new sample
    bool relabel = false;                      // also relabel a sample the plan names
    // Whether an updated plan is expected.
    bool updated;
};

TEST(SplitPlanUpdate, NewSamplesInTrainSessionsJoinTheSavedPlan)
{
    using fixture::kGo;
    using fixture::kSilence;
    using fixture::kStop;
    const UpdateCase cases[] = {
        {"a new TRAIN session", {{"new", "train"}}, {{kStop, "new"}, {kGo, "new"}, {kSilence, "new"}}, false, true},
        {"one correction in a TRAIN session", {{"feedback", "train"}}, {{kGo, "feedback"}}, false, true},
        {"a new VALIDATION session", {{"new", "validation"}}, {{kStop, "new"}}, false, false},
        {"a session without a role", {}, {{kStop, "loose"}}, false, false},
        {"a relabelled sample besides", {{"new", "train"}}, {{kStop, "new"}}, true, false},
        {"nothing new", {}, {}, false, false},
    };
    for (const UpdateCase &c : cases) {
        // A fresh dataset per case keeps role files, samples and plans from leaking between cases.
        fixture::SplitDataset dataset(6);
        ASSERT_TRUE(dataset.prepareAndSave().canSave()) << c.name;
        const QByteArray saved = fixture::readBytes(splitPlanPath(dataset.dir()));
        // Roles are written before the samples are added, even when the map is empty.
        writeSessionRoles(c.roles, dataset.dir());
        for (const auto &[entry, session] : c.added)
            dataset.add(entry, session, fixture::tone(800, 1, 8000, dataset.nextTone++));
        if (c.relabel) {
            const QString stem = dataset.index.records().first().stem;
            const bool go = dataset.sidecar(stem).value("class_id") == kGo.id;
            dataset.editSidecar(stem, "class_id", go ? kStop.id : kGo.id);
        }
        const SplitStatus stale = dataset.scan();
        // The fingerprint is taken from the current records and loaded roles, so the update is
        // checked against the dataset as it is now.
        const QString fingerprint = datasetFingerprint(fixture::kVocabulary, stale.loadedRoles, dataset.index.records());
        const std::optional<SplitPlan> plan =
            planWithNewTrainSamples(saved, fingerprint, fixture::kVocabulary, stale.loadedRoles, dataset.index.records());
        ASSERT_EQ(plan.has_value(), c.updated) << c.name;
        if (!plan)
            continue;
        // 18 saved assignments plus one per added sample.
        EXPECT_EQ(plan->assignments.size(), 18 + c.added.size()) << c.name;
        EXPECT_EQ(plan->seed, 12345u);
        EXPECT_EQ(plan->createdUtc, "2026-12-13T04:00:00.000Z");
        // Writing the plan and rescanning checks that a full scan accepts it as current.
        writeSplitPlan(dataset.dir(), *plan);
        const SplitStatus updated = dataset.scan();
        EXPECT_EQ(updated.planAssignments, plan->assignments) << c.name;
        for (auto it = updated.planAssignments.begin(); it != updated.planAssignments.end(); ++it) {
            // New stems are the ones that do not appear anywhere in the saved plan's bytes.
            if (!QString(saved).contains(it.key()))
                EXPECT_EQ(it.value(), "train") << c.name;
        }
    }
}

} // namespace
