#pragma once

#include "common/ActivityCoordinator.h"
#include "engine/snx.h"
#include "live/CorrectionSave.h"
#include "live/LiveCounters.h"
#include "live/LiveReview.h"
#include "live/LiveSessionSource.h"
#include "live/PromptQueue.h"
#include "live/SingleClipCapture.h"

#include <QObject>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class AudioPort;
class ModelHolder;
class Workbench;

// Where the live test stands. A review is pending in Reviewing and PlayingReview, and holds the trial's clip
// in GuidedDeciding; the three Guided states make up a guided test.
enum class LiveState {
    Idle,            // nothing runs and no clip waits for review
    Capturing,       // a single 2 s clip is recorded from the microphone
    Continuous,      // the microphone stream goes through the streaming detector
    Reviewing,       // a decided microphone clip waits for Correct, Discard or a correction
    PlayingReview,   // the clip under review plays
    Guided,          // a guided test waits for the prompted command to be recorded
    GuidedCapturing, // the prompted command is recorded
    GuidedDeciding,  // the prompted command was decided; the trial is evaluated from the event loop
};

// Something the live test did that its view shows. `text` is the line to show where the kind has one.
struct LiveEvent {
    enum class Kind {
        Started,         // a capture began: the result line reads `text`
        Progress,        // `bytes` of the 2 s clip are captured
        Decided,         // a clip or stream segment was decided: result line `text`, `probabilities`
        Result,          // the result line reads `text` (a failed decision, a refused file)
        Accepted,        // the streaming detector accepted an event: result line `text`
        StreamStatus,    // the microphone line of a continuous run: `text`
        Stopped,         // the run ended: result line `text`, microphone line `microphone`
        ReviewOpened,    // a decided microphone clip waits for review
        ReviewClosed,    // the review ended: its status line reads `text` (unchanged when empty)
        ReviewClass,     // the class `text` (an id) is chosen as the actual class of the review
        GuidedPrompt,    // the guided prompt line reads `text`
        GuidedStatus,    // the guided status line reads `text`
        Counters,        // the review or guided counters changed
        Notice,          // a message for the user: `title`, `text`, shown as information or as a warning
    };

    explicit LiveEvent(Kind kind, QString text = QString()) : kind(kind), text(std::move(text)) {}

    Kind kind;
    QString text;
    QString microphone;
    QString title;
    bool information = false;
    int bytes = 0;
    std::vector<float> probabilities;
};

// The live and guided test without widgets: one 2 s microphone clip decided by the held model, the
// microphone stream through the streaming detector, a WAV file, the review of the last microphone clip with
// its correction save, and the guided test that prompts commands and saves every error by itself. The state
// is explicit (LiveState); every change is announced as LiveEvents. The recognizer's stream handlers are
// this session's while a continuous run lasts, and nobody else's.
class LiveSession : public QObject, public LiveSessionSource
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;
    // Asks the user a yes/no question (title, text); true for Yes.
    using Confirm = std::function<bool(const QString &title, const QString &question)>;

    LiveSession(Workbench &workbench, AudioPort &audio, Confirm confirm, Clock clock = Clock(),
                PromptQueue::SeedSource promptSeed = PromptQueue::SeedSource());
    ~LiveSession() override;

    LiveState state() const { return m_state; }
    bool isRunning() const;
    bool isGuided() const;
    const LiveReview &review() const { return m_review; }
    const LiveCounters &counters() const { return m_counters; }
    // The minimum score of the next decision (the threshold of a continuous run is fixed when it starts).
    void setThreshold(float threshold) { m_threshold = threshold; }
    float threshold() const { return m_threshold; }

    // LiveSessionSource
    LiveCounters liveCounters() const override { return m_counters; }
    double confidenceThreshold() const override { return m_threshold; }

    // True when a single clip or a continuous run may start now.
    bool canStart() const;
    // Nothing runs (no capture, trial or review playback, no other activity): the guided controls may act.
    bool nothingRuns() const;
    // Starts recording one clip or the continuous run; a pending review is discarded when the user agrees.
    bool startSingleClip();
    bool startContinuous();
    // Ends any capture and releases the microphone.
    void stop();
    // Ends the guided test, any capture and the review playback: the user left the live test.
    void leave();
    // Stops the live test and discards the review without saving: something else takes over the dataset.
    void interrupt();

    // Test WAV: decides the file as a clip without a review; a refused file is a Notice.
    void decideWavFile(const QString &path);

    // A review is active: pending while nothing else runs.
    bool reviewActive() const;
    bool canSaveFeedback() const;
    // Plays the review clip (also made the Workbench's current clip).
    void playReview();
    void stopReviewPlayback();
    void markReviewCorrect();
    void discardReviewByUser();
    // The correction save of the review with the actual class `classId`.
    CorrectionSave saveCorrection(const QString &classId);

    // Starts the guided test: the saved project and its model are required (a Notice says so otherwise).
    bool startGuidedTest();
    // Records the prompted command.
    void startTrial();
    void skipPrompt();
    void endGuidedTest();
    // The last automatic correction of the open project can be excluded again.
    bool undoAvailable() const;
    void undoLastSaved();

signals:
    void stateChanged(LiveState state);
    void happened(const LiveEvent &event);

private:
    void setState(LiveState state);
    void emitEvent(LiveEvent::Kind kind, const QString &text = QString());
    void notice(const QString &title, const QString &text, bool information = false);
    bool otherActivityRunning() const;

    bool beginCapture(LiveState capture);
    bool microphoneReady();
    bool installStreamHandlers();
    // Ends a running capture (the stream handlers go in any case); returns the state it ended.
    LiveState endCapture(const QString &microphoneReason, const QString &resultText);
    void releaseStream();
    void onAudioBlock(const QByteArray &pcm);
    void onStatusTick();
    void onMicrophoneStopping();
    void feedStream(const QByteArray &pcm);
    void captureClipBlock(const QByteArray &pcm);
    void finishCompletedClip();
    void decideClip(const QByteArray &pcm, bool forReview);
    void keepReviewContext(const QByteArray &pcm);

    void onModelLoaded();
    void onProjectModelSelection();
    void discardReview(const QString &status = QString());
    void rescanDataset();

    void drawPrompt();
    void onTrialWatchdog(int serial);
    void trialInterrupted(const QString &status);
    void evaluateTrial();
    void decideValidTrial(const QString &prompt);
    bool isValidTrial() const;
    void leaveGuidedMode(LiveState next);

    Workbench &m_workbench;
    ModelHolder &m_models;
    AudioPort &m_audio;
    Confirm m_confirm;
    Clock m_clock;

    LiveState m_state = LiveState::Idle;
    float m_threshold = 0.95f;
    ActivityToken m_activity; // held while a live test runs
    SingleClipCapture m_capture;
    bool m_streamFailed = false;    // feeding the detector failed; the run ends from the event loop
    qint64 m_lastStreamBlockMs = 0; // clock time of the last block of the continuous run
    LiveCounters m_counters;
    LiveReview m_review;

    PromptQueue m_prompts;
    int m_trialSerial = 0;
    QString m_lastSavedSidecar; // the last automatic correction, for Undo
    QString m_lastSavedProject; // the project file it belongs to
};
