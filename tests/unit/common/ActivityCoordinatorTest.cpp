/*
 * Pins down the rules for running activities at the same time. For each pair, the test fixes
 * whether the second is refused, runs alongside the first or ends it first, and with which
 * message. It also fixes which pages and project actions each activity locks. tryBegin returns an
 * ActivityToken that is true when granted and carries the refusal text when not. The activity ends
 * on end(), when the token is destroyed, or when another token is assigned over it. The
 * coordinator emits endRequested to ask a holder to give way, and changed whenever the set of
 * holders changes.
 */
#include "common/ActivityCoordinator.h"

#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

using A = Activity;

// The tests compare these strings exactly; advanced runs and probes share one message.
const char kVoice[] = "Finish or cancel the voice recording first.";
const char kTrain[] = "Stop automatic training first.";
const char kLive[] = "Stop the live test first.";
const char kProcess[] = "A training process is running. Stop it first.";
const char kDataset[] = "Dataset operation in progress. Finish or cancel it first.";
const char kGuided[] = "Finish or discard the pending guided recording first.";

// What the holder says when it refuses a newcomer.
const std::map<Activity, const char *> kHolderMessage = {
    {A::VoiceCapture, kVoice}, {A::AutomaticTraining, kTrain}, {A::LiveTest, kLive},
    {A::AdvancedRun, kProcess}, {A::Probe, kProcess},          {A::DatasetOperation, kDataset},
    {A::GuidedRecording, kGuided},
};

// One row per holder, one letter per newcomer in the order of kActivities:
// R refused with the holder's message, T both run, P the newcomer ends the holder first.
//                                                     Voice TRAIN Live Adv Probe Data Guided
const std::map<Activity, const char *> kMeetings = {
    {A::VoiceCapture, "RRRRRRR"},
    {A::AutomaticTraining, "RRRRRRR"},
    {A::LiveTest, "RPRRTTR"},
    {A::AdvancedRun, "RRRRRRR"},
    {A::Probe, "RRTRRTT"},
    {A::DatasetOperation, "RRTRTRT"},
    {A::GuidedRecording, "RRRRTTR"},
};

Meeting expectedMeeting(Activity held, Activity wanted)
{
    // The letter is found by int(wanted), so the column order must follow the enum values. Any
    // letter other than T or P counts as refused.
    const char letter = kMeetings.at(held)[int(wanted)];
    return letter == 'T' ? Meeting::Together : letter == 'P' ? Meeting::Preempts : Meeting::Refused;
}

TEST(ActivityTableTest, EveryRowDescribesItsOwnActivity)
{
    // Fails if the rule looked up for an activity is the row of a different one.
    for (Activity activity : kActivities)
        EXPECT_EQ(activityRule(activity).activity, activity);
}

TEST(ActivityTableTest, EveryPairMeetsAsTheTableSays)
{
    for (Activity held : kActivities)
        for (Activity wanted : kActivities)
            EXPECT_EQ(meeting(held, wanted), expectedMeeting(held, wanted))
                << "held " << int(held) << ", wanted " << int(wanted);
}

// Every pair through the coordinator: the holder runs, the newcomer asks; a preempted holder gives way.
TEST(ActivityCoordinatorTest, EachPairWinsOrIsRefusedWithTheHoldersMessage)
{
    // Each ordered pair gets a fresh coordinator with the holder started first. The handler stands
    // in for a holder that gives way: it records the request and ends the holder's token at once,
    // so the holder is gone by the time tryBegin returns.
    for (Activity held : kActivities) {
        for (Activity wanted : kActivities) {
            SCOPED_TRACE(testing::Message() << "held " << int(held) << ", wanted " << int(wanted));
            ActivityCoordinator coordinator;
            ActivityToken holder = coordinator.tryBegin(held);
            ASSERT_TRUE(holder);
            std::vector<Activity> preempted;
            QObject::connect(&coordinator, &ActivityCoordinator::endRequested, [&](Activity activity) {
                preempted.push_back(activity);
                holder.end();
            });
            const ActivityToken newcomer = coordinator.tryBegin(wanted);
            // Refused leaves the holder untouched and never asks it to end. Together leaves both
            // held. Preempts asks the holder exactly once, then grants the newcomer.
            switch (expectedMeeting(held, wanted)) {
            case Meeting::Refused:
                EXPECT_FALSE(newcomer);
                EXPECT_EQ(newcomer.refusal(), QString::fromUtf8(kHolderMessage.at(held)));
                EXPECT_TRUE(coordinator.isHeld(held));
                EXPECT_TRUE(preempted.empty());
                break;
            case Meeting::Together:
                EXPECT_TRUE(newcomer);
                EXPECT_TRUE(newcomer.refusal().isEmpty());
                EXPECT_TRUE(coordinator.isHeld(held));
                EXPECT_TRUE(coordinator.isHeld(wanted));
                break;
            case Meeting::Preempts:
                EXPECT_TRUE(newcomer);
                EXPECT_EQ(preempted, std::vector<Activity>{held});
                EXPECT_FALSE(coordinator.isHeld(held));
                EXPECT_TRUE(coordinator.isHeld(wanted));
                break;
            }
        }
    }
}

TEST(ActivityCoordinatorTest, AHolderThatDoesNotGiveWayRefusesThePreemptingNewcomer)
{
    ActivityCoordinator coordinator;
    const ActivityToken live = coordinator.tryBegin(A::LiveTest);
    int asked = 0;
    QObject::connect(&coordinator, &ActivityCoordinator::endRequested, [&] { ++asked; });
    // The handler only counts, so the live test stays held and training is refused with the live
    // test's message after one request.
    const ActivityToken train = coordinator.tryBegin(A::AutomaticTraining);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(train);
    EXPECT_EQ(train.refusal(), QString::fromUtf8(kLive));
    EXPECT_FALSE(coordinator.isHeld(A::AutomaticTraining));
}

TEST(ActivityCoordinatorTest, RequestEndAsksOnlyARunningHolder)
{
    ActivityCoordinator coordinator;
    std::vector<Activity> asked;
    QObject::connect(&coordinator, &ActivityCoordinator::endRequested, [&](Activity activity) { asked.push_back(activity); });
    // With nothing held, the request emits nothing.
    coordinator.requestEnd(A::LiveTest);
    EXPECT_TRUE(asked.empty());
    const ActivityToken live = coordinator.tryBegin(A::LiveTest);
    coordinator.requestEnd(A::LiveTest);
    EXPECT_EQ(asked, std::vector<Activity>{A::LiveTest});
}

TEST(ActivityCoordinatorTest, SeveralHoldersNameTheFirstInTableOrder)
{
    ActivityCoordinator coordinator;
    const ActivityToken guided = coordinator.tryBegin(A::GuidedRecording);
    const ActivityToken probe = coordinator.tryBegin(A::Probe);
    ASSERT_TRUE(guided && probe);
    // Both holders refuse training, and the probe's message is the one given. A live test may run
    // beside the probe, so only guided recording refuses it. Both holders allow a dataset
    // operation.
    EXPECT_EQ(coordinator.refusal(A::AutomaticTraining), QString::fromUtf8(kProcess));
    EXPECT_EQ(coordinator.refusal(A::LiveTest), QString::fromUtf8(kGuided)); // the probe lets a live test run
    EXPECT_TRUE(coordinator.refusal(A::DatasetOperation).isEmpty());
}

TEST(ActivityCoordinatorTest, TheTokenEndsTheActivityWhenItGoesOutOfScopeMovesOrIsReplaced)
{
    ActivityCoordinator coordinator;
    int changes = 0;
    QObject::connect(&coordinator, &ActivityCoordinator::changed, [&] { ++changes; });
    {
        ActivityToken token = coordinator.tryBegin(A::DatasetOperation);
        EXPECT_TRUE(coordinator.isHeld(A::DatasetOperation));
        EXPECT_TRUE(coordinator.any());
        ActivityToken moved = std::move(token);
        EXPECT_FALSE(token); // NOLINT(bugprone-use-after-move): a moved-from token holds nothing
        token.end();
        EXPECT_TRUE(coordinator.isHeld(A::DatasetOperation));
        EXPECT_EQ(changes, 1);
    }
    EXPECT_FALSE(coordinator.isHeld(A::DatasetOperation));
    EXPECT_FALSE(coordinator.any());
    EXPECT_EQ(changes, 2);

    // changed fires once for each begin and each end. The probe begins (3), the live test begins
    // beside it (4), assigning over the token ends the probe (5) and end() ends the live test (6).
    // The second end() does nothing.
    ActivityToken token = coordinator.tryBegin(A::Probe);
    token = coordinator.tryBegin(A::LiveTest); // a new activity while the probe still runs
    EXPECT_FALSE(coordinator.isHeld(A::Probe));
    EXPECT_TRUE(coordinator.isHeld(A::LiveTest));
    token.end();
    token.end();
    EXPECT_FALSE(coordinator.any());
    EXPECT_EQ(changes, 6);
}

TEST(ActivityCoordinatorTest, ARefusedTokenChangesNothing)
{
    ActivityCoordinator coordinator;
    const ActivityToken voice = coordinator.tryBegin(A::VoiceCapture);
    int changes = 0;
    QObject::connect(&coordinator, &ActivityCoordinator::changed, [&] { ++changes; });
    {
        // Destroying a refused token must not emit changed or touch the existing holder.
        const ActivityToken refused = coordinator.tryBegin(A::Probe);
        EXPECT_FALSE(refused);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(coordinator.isHeld(A::VoiceCapture));
    EXPECT_FALSE(coordinator.isHeld(A::Probe));
}

TEST(ActivityCoordinatorTest, ATokenOutlivingItsCoordinatorEndsQuietly)
{
    ActivityToken token;
    {
        ActivityCoordinator coordinator;
        token = coordinator.tryBegin(A::LiveTest);
        EXPECT_TRUE(token);
    }
    // Once its coordinator is gone the token reads false, and end() on it does nothing.
    EXPECT_FALSE(token);
    token.end();
}

const std::set<PageId> kAllPages = {PageId::Project,         PageId::Recording,    PageId::Dataset,
                                    PageId::SignalAnalysis,  PageId::Augmentation, PageId::AdvancedTraining,
                                    PageId::Training,        PageId::LiveTest,     PageId::Export,
                                    PageId::ModelReport,     PageId::VoiceAnalysis};

struct LockCase {
    Activity activity;
    std::set<PageId> enabledPages;
    bool projectActions;
};

std::set<PageId> allBut(std::set<PageId> pages)
{
    std::set<PageId> rest;
    for (PageId page : kAllPages)
        if (!pages.count(page))
            rest.insert(page);
    return rest;
}

// For each activity, the pages that stay enabled while it runs and whether project actions stay
// on. Voice capture, automatic training and advanced runs leave only their own page. Guided
// recording locks training and dataset and is the only row that turns project actions off.
const LockCase kLocks[] = {
    {A::VoiceCapture, {PageId::VoiceAnalysis}, true},
    {A::AutomaticTraining, {PageId::Training}, true},
    {A::LiveTest, kAllPages, true},
    {A::AdvancedRun, {PageId::AdvancedTraining}, true},
    {A::Probe, kAllPages, true},
    {A::DatasetOperation, kAllPages, true},
    {A::GuidedRecording, allBut({PageId::Training, PageId::Dataset}), false},
};

TEST(ActivityCoordinatorTest, PagesAndProjectActionsFollowTheActivityTable)
{
    for (const LockCase &lock : kLocks) {
        SCOPED_TRACE(int(lock.activity));
        ActivityCoordinator coordinator;
        {
            const ActivityToken token = coordinator.tryBegin(lock.activity);
            for (PageId page : kAllPages)
                EXPECT_EQ(coordinator.pageEnabled(page), lock.enabledPages.count(page) == 1) << int(page);
            EXPECT_EQ(coordinator.projectActionsEnabled(), lock.projectActions);
        }
        // When the token leaves scope every page and the project actions come back.
        for (PageId page : kAllPages)
            EXPECT_TRUE(coordinator.pageEnabled(page));
        EXPECT_TRUE(coordinator.projectActionsEnabled());
    }
}

TEST(ActivityCoordinatorTest, TwoHoldersLockTheUnionOfTheirPages)
{
    ActivityCoordinator coordinator;
    const ActivityToken guided = coordinator.tryBegin(A::GuidedRecording);
    const ActivityToken pass = coordinator.tryBegin(A::DatasetOperation);
    // Guided recording locks the dataset page and the project actions, while the dataset operation
    // locks nothing. The result is that Dataset is off, Recording stays on and project actions are
    // off.
    EXPECT_FALSE(coordinator.pageEnabled(PageId::Dataset));
    EXPECT_TRUE(coordinator.pageEnabled(PageId::Recording));
    EXPECT_FALSE(coordinator.projectActionsEnabled());
}

} // namespace
