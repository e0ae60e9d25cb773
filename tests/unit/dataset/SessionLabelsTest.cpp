/*
 * Builds a fixture dataset with two sessions plus one sample that has no session, indexes it, and
 * checks that sessionLabels gives one label per session. Each label joins the id's first eight
 * characters, the upper-cased role or "no role", the earliest time to the minute, and the trimmed
 * speaker when one is set.
 */
#include "dataset/SessionLabels.h"

#include "DatasetFixture.h"
#include "dataset/DatasetIndex.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionLabels, ShortIdRoleTimeAndSpeakerInsteadOfTheUuid)
{
    fixture::Dataset dataset;
    const QString a = "3f2a9c1e-0000-4000-8000-000000000001";
    const QString b = "77aa00bb-0000-4000-8000-000000000002";
    const QString first = dataset.add(fixture::kStop, a, fixture::tone(800, 1, 8000, 1));
    const QString second = dataset.add(fixture::kGo, a, fixture::tone(800, 1, 8000, 2));
    dataset.editSidecar(first, "utc", "2026-12-13T15:41:00.000Z");
    // The second sample is earlier, so its minute appears in the label even though it was added
    // later.
    dataset.editSidecar(second, "utc", "2026-12-13T15:40:30.000Z");
    dataset.editSidecar(second, "speaker", " Marco ");
    dataset.add(fixture::kGo, b, fixture::tone(800, 1, 8000, 3));
    const QString bad = dataset.add(fixture::kGo, b, fixture::tone(800, 1, 8000, 4));
    // An unparseable time is skipped, and session b shows the time of its other sample.
    dataset.editSidecar(bad, "utc", "yesterday");
    dataset.add(fixture::kGo, "", fixture::tone(800, 1, 8000, 5)); // no session: no label
    DatasetIndex index;
    index.refresh(dataset.dir(), fixture::kVocabulary, false);
    // Only session a has a role, so b's label reads "no role".
    const QMap<QString, QString> labels = sessionLabels(index.records(), {{a, "train"}});
    EXPECT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.value(a), "3f2a9c1e | TRAIN | 2026-12-13 15:40 | Marco");
    EXPECT_EQ(labels.value(b), "77aa00bb | no role | 2026-01-02 03:04");
}

} // namespace
