// The live session as a state machine: one table of (state, input) -> (state, effects). Each row builds a
// fresh session, drives it into the starting state through its own interface, applies one input and
// compares the state it ends in and everything it did on the way: the events it announced in order, and
// the microphone and playback it started or stopped.

#include "ModelPackageFixture.h"
#include "ScriptedAudio.h"
#include "live/LiveSession.h"
#include "models/ModelHolder.h"
#include "workbench/Workbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using S = LiveState;

// Each input is one stimulus the table can apply. apply() turns it into a call on the session, a
// signal from the scripted audio, or a change to the workbench.
enum class Input {
    StartClip,        // "Record 2 s / recognize"
    StartClipDeclined, // the same, answering No to discarding the pending review
    StartContinuous,
    Stop,
    ClipComplete,     // the rest of the 2 s clip arrives in one block, then the event loop runs
    EventLoop,
    SilentMicrophone, // two seconds without a block, then the status tick
    StatusTick,
    MicrophoneStopping,
    StreamFailure,    // a stream handler throws while the detector decides a segment
    Play,
    StopPlayback,
    PlaybackEnds,
    Correct,
    Discard,
    SaveCorrection,
    StartGuided,
    RecordTrial,
    Skip,
    EndGuided,
    Leave,
    Interrupt,        // the live test is told to end without saving
    TrainingBegins,   // the TRAIN activity begins
    ModelLoaded,
};

// Gives event kinds the short names used in the effect strings; the happened handler in SetUp
// appends them.
const char *kindName(LiveEvent::Kind kind)
{
    using K = LiveEvent::Kind;
    switch (kind) {
    case K::Started: return "Started";
    case K::Progress: return "Progress";
    case K::Decided: return "Decided";
    case K::Result: return "Result";
    case K::Accepted: return "Accepted";
    case K::StreamStatus: return "StreamStatus";
    case K::Stopped: return "Stopped";
    case K::ReviewOpened: return "ReviewOpened";
    case K::ReviewClosed: return "ReviewClosed";
    case K::ReviewClass: return "ReviewClass";
    case K::GuidedPrompt: return "GuidedPrompt";
    case K::GuidedStatus: return "GuidedStatus";
    case K::Counters: return "Counters";
    case K::Notice: return "Notice";
    }
    return "?";
}

// Used both for the state comparison and for the failure trace, so a mismatch prints readable
// names.
const char *stateName(LiveState state)
{
    switch (state) {
    case S::Idle: return "Idle";
    case S::Capturing: return "Capturing";
    case S::Continuous: return "Continuous";
    case S::Reviewing: return "Reviewing";
    case S::PlayingReview: return "PlayingReview";
    case S::Guided: return "Guided";
    case S::GuidedCapturing: return "GuidedCapturing";
    case S::GuidedDeciding: return "GuidedDeciding";
    }
    return "?";
}

// The scripted microphone and output, writing what is started and stopped into the effects.
class EffectAudio : public ScriptedAudio
{
public:
    explicit EffectAudio(QStringList &effects) : m_effects(effects) {}

    // "mic on" is logged only when the base is not already running, so starting a live microphone
    // adds no effect; stopMicrophone likewise logs "mic off" only when it was running.
    bool startMicrophone() override
    {
        if (!running)
            m_effects << "mic on";
        return ScriptedAudio::startMicrophone();
    }
    void stopMicrophone(const QString &reason) override
    {
        if (running)
            m_effects << "mic off";
        ScriptedAudio::stopMicrophone(reason);
    }
    PlaybackStart startPlayback(const PcmClip &clip, PlaybackStopped onStopped) override
    {
        // Playback start and stop are logged on every call, whatever the playing state.
        m_effects << "play on";
        return ScriptedAudio::startPlayback(clip, std::move(onStopped));
    }
    void stopPlayback(const QString &reason) override
    {
        m_effects << "play off";
        ScriptedAudio::stopPlayback(reason);
    }

private:
    // Refers to the fixture's effects list, so audio effects and session events land in one
    // ordered list.
    QStringList &m_effects;
};

class LiveSessionTest : public ::testing::Test
{
protected:
    // Creates a QCoreApplication once for the suite if none exists, so processEvents can deliver
    // queued work. argc and argv are static because the application keeps referring to them.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "unit_live";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    void SetUp() override
    {
        // Reset explicitly because the test body calls SetUp again for every row.
        answer = true;
        // The fake clock starts at 1000 ms; feed and SilentMicrophone advance it.
        now = 1000;
        dir = std::make_unique<QTemporaryDir>();
        const QString dataset = dir->path() + "/dataset";
        QDir().mkpath(dataset);
        workbench = std::make_unique<Workbench>(PackageBytes());
        // The project and the model package are built from the same three class records, and the
        // model must load before the session is created.
        const QJsonArray records = fixture::classRecords({"GO", "HALT", "LEFT"});
        package = fixture::package(records, 11);
        Project project;
        project.classes = classRecordsFromJson(records);
        project.paths.insert("dataset", dataset);
        workbench->project().saved(dir->path() + "/p.snx.json", project);
        ASSERT_TRUE(workbench->models().loadModel(package.clipModel, package.metadataBytes(), "test model"));
        audio = std::make_unique<EffectAudio>(effects);
        // The session receives the workbench and audio by reference, a confirmation callback that
        // returns answer, the fake clock, and a fixed 42u.
        session = std::make_unique<LiveSession>(
            *workbench, *audio, [this](const QString &, const QString &) { return answer; },
            [this] { return now; }, [] { return 42u; });
        // Every announced event is appended to the same effects list the audio writes to.
        QObject::connect(session.get(), &LiveSession::happened,
                         [this](const LiveEvent &e) { effects << kindName(e.kind); });
    }

    void TearDown() override
    {
        // Ends the training token first, then destroys the session before the audio and workbench
        // it was built on.
        training.end();
        session.reset();
        audio.reset();
        workbench.reset();
    }

    void feed(const QByteArray &pcm)
    {
        // Each block arrives 128 ms after the previous one on the fake clock.
        now += 128;
        emit audio->pcmBlock(pcm);
    }

    // Drives a fresh session into `state` through its own interface.
    void enter(LiveState state)
    {
        switch (state) {
        case S::Idle:
            break;
        case S::Capturing:
            session->startSingleClip();
            break;
        case S::Continuous:
            session->startContinuous();
            break;
        case S::Reviewing:
            session->startSingleClip();
            // The block completes the 2 s clip, and processEvents lets the decision run, leaving a
            // review open.
            feed(speechLike(2.0, 0.5, 1.0));
            QCoreApplication::processEvents();
            break;
        case S::PlayingReview:
            enter(S::Reviewing);
            session->playReview();
            break;
        case S::Guided:
            session->startGuidedTest();
            break;
        case S::GuidedCapturing:
            enter(S::Guided);
            session->startTrial();
            break;
        case S::GuidedDeciding:
            enter(S::GuidedCapturing);
            // 64000 zero bytes complete a silent trial. Events are not processed, so the session
            // stays in the deciding state.
            feed(QByteArray(64000, '\0'));
            break;
        }
        // Checks that the state was really reached, then clears the effects so that only the
        // applied input's effects are compared.
        ASSERT_EQ(stateName(session->state()), std::string(stateName(state)));
        effects.clear();
    }

    void apply(Input input)
    {
        switch (input) {
        case Input::StartClip:
            session->startSingleClip();
            break;
        case Input::StartClipDeclined:
            // Setting answer to false makes the confirmation prompt return No.
            answer = false;
            session->startSingleClip();
            break;
        case Input::StartContinuous:
            session->startContinuous();
            break;
        case Input::Stop:
            session->stop();
            break;
        case Input::ClipComplete:
            // A guided trial gets silence, which makes it an invalid trial, while a single clip
            // gets speech-like audio.
            feed(session->state() == S::GuidedCapturing ? QByteArray(64000, '\0') : speechLike(2.0, 0.5, 1.0));
            QCoreApplication::processEvents();
            break;
        case Input::EventLoop:
            QCoreApplication::processEvents();
            break;
        case Input::SilentMicrophone:
            now += 2000;
            emit audio->statusTick();
            break;
        case Input::StatusTick:
            emit audio->statusTick();
            break;
        case Input::MicrophoneStopping:
            emit audio->monitorStopping(QString());
            break;
        case Input::StreamFailure:
            // A decision handler that throws makes the next decided segment fail inside the
            // stream.
            workbench->models().recognizer().onDecision = [](const snx::VoiceCommandResult &) {
                throw std::runtime_error("handler failed");
            };
            feed(speechLike(1.5, 9, 9) + speechLike(1.5, 0.3, 0.8));
            QCoreApplication::processEvents();
            break;
        case Input::Play:
            session->playReview();
            break;
        case Input::StopPlayback:
            session->stopReviewPlayback();
            break;
        case Input::PlaybackEnds:
            audio->playing = false;
            // exchange empties the stored callback before calling it, so the same stop notice
            // cannot fire twice.
            std::exchange(audio->onPlaybackStopped, AudioPort::PlaybackStopped())("Playback finished");
            break;
        case Input::Correct:
            session->markReviewCorrect();
            break;
        case Input::Discard:
            session->discardReviewByUser();
            break;
        case Input::SaveCorrection:
            // Saving under the review's own predicted class is a valid correction, because the
            // random model's decisions are rejected at the 0.95 threshold.
            session->saveCorrection(session->review().predictedClassId);
            break;
        case Input::StartGuided:
            session->startGuidedTest();
            break;
        case Input::RecordTrial:
            session->startTrial();
            break;
        case Input::Skip:
            session->skipPrompt();
            break;
        case Input::EndGuided:
            session->endGuidedTest();
            break;
        case Input::Leave:
            session->leave();
            break;
        case Input::Interrupt:
            session->interrupt();
            break;
        case Input::TrainingBegins:
            // The token is kept in training and holds the activity until TearDown ends it.
            training = workbench->activities().tryBegin(Activity::AutomaticTraining);
            ASSERT_TRUE(training);
            break;
        case Input::ModelLoaded:
            // Loading the same package again still counts as a new model for the session.
            ASSERT_TRUE(workbench->models().loadModel(package.clipModel, package.metadataBytes(), "again"));
            break;
        }
    }

    std::unique_ptr<QTemporaryDir> dir;
    fixture::Package package;
    std::unique_ptr<Workbench> workbench;
    QStringList effects;
    std::unique_ptr<EffectAudio> audio;
    std::unique_ptr<LiveSession> session;
    ActivityToken training;
    bool answer = true;
    qint64 now = 1000;
};

// One table row. effects is the expected list joined with ", ", and it is empty when the input is
// ignored.
struct Transition {
    LiveState from;
    Input input;
    LiveState to;
    const char *effects;
};

// The random test model is never sure enough for the 0.95 threshold: a decided clip is rejected, so its
// own class is a valid correction. A silent guided trial is invalid.
const Transition kTransitions[] = {
    {S::Idle, Input::StartClip, S::Capturing, "mic on, Progress, Started"},
    {S::Idle, Input::StartContinuous, S::Continuous, "mic on, Progress, Started"},
    {S::Idle, Input::Stop, S::Idle, ""},
    {S::Idle, Input::StartGuided, S::Guided, "GuidedStatus, Counters, GuidedPrompt"},
    {S::Idle, Input::RecordTrial, S::Idle, ""},
    {S::Idle, Input::Play, S::Idle, ""},
    {S::Idle, Input::ModelLoaded, S::Idle, "Counters"},

    {S::Capturing, Input::ClipComplete, S::Reviewing, "Progress, ReviewOpened, Decided, mic off"},
    {S::Capturing, Input::Stop, S::Idle, "Progress, mic off, Stopped"},
    {S::Capturing, Input::SilentMicrophone, S::Idle, "Progress, mic off, Stopped"},
    {S::Capturing, Input::MicrophoneStopping, S::Idle, "Progress, mic off, Stopped"},
    {S::Capturing, Input::StartClip, S::Capturing, ""},
    {S::Capturing, Input::StartGuided, S::Capturing, ""},
    {S::Capturing, Input::Leave, S::Idle, "Progress, mic off, Stopped"},

    {S::Continuous, Input::StatusTick, S::Continuous, "StreamStatus"},
    {S::Continuous, Input::Stop, S::Idle, "mic off, Stopped"},
    {S::Continuous, Input::StreamFailure, S::Idle, "mic off, Stopped"},
    {S::Continuous, Input::Interrupt, S::Idle, "mic off, Stopped, ReviewClosed"},
    {S::Continuous, Input::StartContinuous, S::Continuous, ""},
    {S::Continuous, Input::TrainingBegins, S::Idle, "mic off, Stopped"},

    {S::Reviewing, Input::Correct, S::Idle, "ReviewClosed, Counters"},
    {S::Reviewing, Input::Discard, S::Idle, "ReviewClosed"},
    {S::Reviewing, Input::Play, S::PlayingReview, "play on"},
    {S::Reviewing, Input::StartClip, S::Capturing, "ReviewClosed, mic on, Progress, Started"},
    {S::Reviewing, Input::StartClipDeclined, S::Reviewing, ""},
    {S::Reviewing, Input::SaveCorrection, S::Idle, "ReviewClosed, Counters"},
    {S::Reviewing, Input::StartGuided, S::Guided, "ReviewClosed, GuidedStatus, Counters, GuidedPrompt"},
    {S::Reviewing, Input::ModelLoaded, S::Idle, "ReviewClosed, Counters"},
    {S::Reviewing, Input::Interrupt, S::Idle, "ReviewClosed"},
    {S::Reviewing, Input::Leave, S::Reviewing, ""},
    {S::Reviewing, Input::TrainingBegins, S::Idle, "ReviewClosed"},

    {S::PlayingReview, Input::PlaybackEnds, S::Reviewing, ""},
    {S::PlayingReview, Input::StopPlayback, S::Reviewing, "play off"},
    {S::PlayingReview, Input::Correct, S::PlayingReview, ""},
    {S::PlayingReview, Input::Discard, S::PlayingReview, ""},
    {S::PlayingReview, Input::StartClip, S::PlayingReview, ""},
    {S::PlayingReview, Input::StartGuided, S::PlayingReview, ""},
    {S::PlayingReview, Input::Leave, S::Reviewing, "play off"},
    {S::PlayingReview, Input::ModelLoaded, S::Idle, "play off, ReviewClosed, Counters"},

    {S::Guided, Input::RecordTrial, S::GuidedCapturing, "mic on, Progress, Started, GuidedStatus"},
    {S::Guided, Input::Skip, S::Guided, "GuidedPrompt"},
    {S::Guided, Input::StartClip, S::Guided, ""},
    {S::Guided, Input::EndGuided, S::Idle, "ReviewClosed, GuidedPrompt, GuidedStatus"},
    {S::Guided, Input::Leave, S::Idle, "ReviewClosed, GuidedPrompt, GuidedStatus"},
    {S::Guided, Input::Interrupt, S::Idle, "ReviewClosed, GuidedPrompt, GuidedStatus, ReviewClosed"},
    {S::Guided, Input::TrainingBegins, S::Idle, "ReviewClosed, GuidedPrompt, GuidedStatus, ReviewClosed"},

    {S::GuidedCapturing, Input::ClipComplete, S::Guided,
     "Progress, ReviewOpened, Decided, mic off, ReviewClosed, GuidedStatus, Counters"},
    {S::GuidedCapturing, Input::Stop, S::Guided, "Progress, mic off, Stopped, GuidedStatus, Counters"},
    {S::GuidedCapturing, Input::SilentMicrophone, S::Guided, "Progress, mic off, Stopped, GuidedStatus, Counters"},
    {S::GuidedCapturing, Input::MicrophoneStopping, S::Guided, "Progress, mic off, Stopped, GuidedStatus, Counters"},
    {S::GuidedCapturing, Input::Skip, S::GuidedCapturing, ""},
    {S::GuidedCapturing, Input::RecordTrial, S::GuidedCapturing, ""},
    {S::GuidedCapturing, Input::EndGuided, S::Idle,
     "Progress, mic off, Stopped, ReviewClosed, GuidedPrompt, GuidedStatus"},
    {S::GuidedCapturing, Input::TrainingBegins, S::Idle,
     "Progress, mic off, Stopped, GuidedStatus, Counters, ReviewClosed, GuidedPrompt, GuidedStatus, ReviewClosed"},

    {S::GuidedDeciding, Input::EventLoop, S::Guided, "mic off, ReviewClosed, GuidedStatus, Counters"},
    {S::GuidedDeciding, Input::EndGuided, S::Idle, "ReviewClosed, ReviewClosed, GuidedPrompt, GuidedStatus"},
    {S::GuidedDeciding, Input::RecordTrial, S::GuidedDeciding, ""},
};

} // namespace

TEST_F(LiveSessionTest, TransitionsAndTheirEffects)
{
    int row = 0;
    for (const Transition &t : kTransitions) {
        // The trace names the row index and the start state, so a failure points to its row.
        SCOPED_TRACE("row " + std::to_string(row++) + " from " + stateName(t.from));
        // gtest has already run SetUp for this test. Tearing down and setting up again gives each
        // row its own session, audio and dataset, and gtest's own TearDown cleans up after the
        // last row.
        TearDown();
        SetUp();
        enter(t.from);
        apply(t.input);
        // EXPECT rather than ASSERT, so every row is checked even after one fails.
        EXPECT_STREQ(stateName(session->state()), stateName(t.to));
        EXPECT_EQ(effects.join(", ").toStdString(), t.effects);
    }
}
