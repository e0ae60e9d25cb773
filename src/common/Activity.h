#pragma once

#include <optional>
#include <vector>

// What the program can be busy with. Two activities either run side by side, or the one that holds the
// program refuses the other, or the newcomer ends the holder first (see meeting()).
enum class Activity {
    VoiceCapture,      // a sustained-vowel capture runs
    AutomaticTraining, // TRAIN is in progress
    LiveTest,          // single clip, continuous or guided-test trial
    AdvancedRun,       // a CNN training or validation run in the diagnostics process slot
    Probe,             // the environment diagnostic in the diagnostics process slot
    DatasetOperation,  // a dataset pass with a progress dialog (import, verification, feature export)
    GuidedRecording,   // a guided sample counts down, is captured, or waits for Accept/Reject
};

// Every activity, in the order in which holders are named when several refuse the same newcomer.
inline constexpr Activity kActivities[] = {Activity::VoiceCapture,     Activity::AutomaticTraining,
                                           Activity::LiveTest,         Activity::AdvancedRun,
                                           Activity::Probe,            Activity::DatasetOperation,
                                           Activity::GuidedRecording};
inline constexpr int kActivityCount = int(std::size(kActivities));

// The pages of the main window, in their defined order.
enum class PageId {
    Project,
    Recording,
    Dataset,
    SignalAnalysis,
    Augmentation,
    AdvancedTraining,
    Training,
    LiveTest,
    Export,
    ModelReport,
    VoiceAnalysis,
};

// What happens when `wanted` is to begin while `held` runs.
enum class Meeting {
    Refused,  // the holder keeps the program; the newcomer gets the holder's message
    Together, // both run
    Preempts, // the holder is asked to end, then the newcomer begins
};

// One row of the activity table: what another activity is told while this one holds the program, and
// which pages and actions of the window stay enabled meanwhile.
struct ActivityRule {
    Activity activity;
    const char *holdingMessage;
    std::optional<PageId> onlyPage;    // set: every other page is disabled
    std::vector<PageId> lockedPages;   // disabled pages when onlyPage is not set
    bool locksProjectActions = false;  // New, Open, Save and Duplicate configuration
};

const ActivityRule &activityRule(Activity activity);
Meeting meeting(Activity held, Activity wanted);
// Whether `page` stays enabled while `activity` runs.
bool pageEnabledDuring(Activity activity, PageId page);
