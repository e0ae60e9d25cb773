#include "common/Activity.h"

#include <algorithm>
#include <utility>

namespace {

const char kTrainingProcessRunning[] = "A training process is running. Stop it first.";

// The activity table: one row per activity, in the order of kActivities.
const ActivityRule kRules[] = {
    {Activity::VoiceCapture, "Finish or cancel the voice recording first.", PageId::VoiceAnalysis, {}, false},
    {Activity::AutomaticTraining, "Stop automatic training first.", PageId::Training, {}, false},
    {Activity::LiveTest, "Stop the live test first.", std::nullopt, {}, false},
    {Activity::AdvancedRun, kTrainingProcessRunning, PageId::AdvancedTraining, {}, false},
    {Activity::Probe, kTrainingProcessRunning, std::nullopt, {}, false},
    {Activity::DatasetOperation, "Dataset operation in progress. Finish or cancel it first.", std::nullopt, {}, false},
    {Activity::GuidedRecording, "Finish or discard the pending guided recording first.", std::nullopt,
     {PageId::Training, PageId::Dataset}, true},
};

// Pairs that run side by side, in either order. The diagnostic only reads the interpreter; a live test,
// a dataset pass and a guided sample do not disturb it, and a dataset pass runs under a modal dialog.
const std::pair<Activity, Activity> kTogether[] = {
    {Activity::Probe, Activity::LiveTest},
    {Activity::Probe, Activity::DatasetOperation},
    {Activity::Probe, Activity::GuidedRecording},
    {Activity::LiveTest, Activity::DatasetOperation},
    {Activity::DatasetOperation, Activity::GuidedRecording},
};

// (newcomer, holder): TRAIN ends a running live test before it starts.
const std::pair<Activity, Activity> kPreempts[] = {
    {Activity::AutomaticTraining, Activity::LiveTest},
};

} // namespace

const ActivityRule &activityRule(Activity activity)
{
    return kRules[int(activity)];
}

Meeting meeting(Activity held, Activity wanted)
{
    for (const auto &[a, b] : kTogether)
        if ((a == held && b == wanted) || (a == wanted && b == held))
            return Meeting::Together;
    for (const auto &[newcomer, holder] : kPreempts)
        if (newcomer == wanted && holder == held)
            return Meeting::Preempts;
    return Meeting::Refused;
}

bool pageEnabledDuring(Activity activity, PageId page)
{
    const ActivityRule &rule = activityRule(activity);
    if (rule.onlyPage)
        return *rule.onlyPage == page;
    return std::find(rule.lockedPages.begin(), rule.lockedPages.end(), page) == rule.lockedPages.end();
}
