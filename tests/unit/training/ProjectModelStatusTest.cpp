/*
 * Checks that projectModelStatusText gives a fixed summary line for each ProjectModelSource in the
 * table; a failing row prints its source as an int.
 */
#include "training/ProjectModelStatus.h"

#include <gtest/gtest.h>

TEST(ProjectModelStatus, EachModelSourceHasItsSummaryLine)
{
    const struct {
        ProjectModelSource source;
        const char *text;
    } rows[] = {
        {ProjectModelSource::NoProjectFile, "Open your saved project, then press TRAIN."},
        {ProjectModelSource::InvalidCheckpoints, "Invalid checkpoints path. Save project and train."},
        {ProjectModelSource::TrainedRun, "Last compatible trained model loaded."},
        {ProjectModelSource::BuiltinModel, "Supplied KOVA model loaded."},
        {ProjectModelSource::NoCompatibleModel, "No trained model for this project's vocabulary yet: press TRAIN."},
    };
    for (const auto &row : rows)
        EXPECT_EQ(projectModelStatusText(row.source), QString::fromUtf8(row.text)) << static_cast<int>(row.source);
}
