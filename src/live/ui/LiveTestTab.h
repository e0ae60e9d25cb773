#pragma once

#include "engine/snx.h"
#include "live/CorrectionSave.h"
#include "live/LiveCounters.h"
#include "live/LiveReview.h"
#include "live/LiveSessionSource.h"
#include "live/PromptQueue.h"
#include "live/ui/LiveTestView.h"
#include "live/SingleClipCapture.h"

#include <QObject>
#include <QString>

#include <functional>

class AudioPort;
class ModelHolder;
class Prompter;
class Workbench;

// The Live Test tab: the held model decides one 2 s microphone clip, the microphone stream through the
// streaming detector, or a WAV file; microphone clips wait for review, and a wrong decision can be saved
// to TRAIN. The guided test prompts commands one at a time and saves every error by itself. Audio blocks
// and the 100 ms status tick come from the audio port (the Workbench's audio station in the application).
class LiveTestTab : public QObject, public LiveSessionSource
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<qint64()>;

    LiveTestTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio,
                Clock clock = Clock(), PromptQueue::SeedSource promptSeed = PromptQueue::SeedSource());
    ~LiveTestTab() override;

    void startSingleClip();
    void startContinuous();
    // Ends any single clip or continuous run and releases the microphone.
    void stopLiveTest();
    void testWav();
    void loadModelFile();
    void useBuiltinModel();

    void onAudioBlock(const QByteArray &pcm);
    void onStatusTick();
    // The microphone monitor is about to stop (by the Recording tab or the backend).
    void onMicrophoneStopping();

    void enterTab();
    void leaveTab();

    // "Wrong / add to TRAIN": saves the review with the class chosen in the review box.
    void saveReviewCorrection();
    // "Start guided test", then "Record prompted command".
    void guidedNext();
    void skipPrompt();
    void undoLastSaved();
    void endGuidedTest();

    bool isRunning() const { return m_mode != Mode::Idle; }
    bool isGuided() const { return m_guided; }
    const LiveReview &review() const { return m_review; }
    // The review, guided and continuous-run counters of the current model, for the model report.
    const LiveCounters &counters() const { return m_counters; }
    // LiveSessionSource
    LiveCounters liveCounters() const override { return m_counters; }
    double confidenceThreshold() const override;
    QString continuousRunSummary() const { return m_counters.continuousRunSummary(); }
    // Brings the review and guided-test controls up to date, e.g. after the project was saved.
    void refreshReviewBox();

private:
    enum class Mode { Idle, SingleClip, Continuous };

    bool startLiveTest(Mode mode);
    bool otherActivityRunning() const;
    bool nothingRuns() const;
    bool microphoneReady();
    bool prepareContinuousRun();
    void stopRun(const QString &microphoneReason, bool microphoneLost);
    void setRunControls();
    void feedStream(const QByteArray &pcm);
    void captureClipBlock(const QByteArray &pcm);
    void finishCompletedClip();
    void decideClip(const QByteArray &pcm, bool forReview);
    void keepReviewContext(const QByteArray &pcm);
    void showProbabilities(const std::vector<float> &probabilities);
    void fillReviewClasses();

    void onModelLoaded();
    void onModelCleared(const QString &resultText);
    void onProjectModelSelection();
    void interruptForTraining();

    bool reviewActive() const;
    FeedbackContext feedbackContext() const;
    bool canSaveFeedback() const;
    CorrectionSave saveCorrection(const QString &classId);
    void playReview();
    void stopReviewPlayback();
    void markReviewCorrect();
    void discardReviewByUser();
    void discardReview();
    void rescanDataset();

    bool startGuidedTest();
    void drawPrompt();
    void startTrial();
    void onTrialWatchdog(int serial);
    void trialInterrupted(const QString &status);
    void evaluateTrial();
    void decideValidTrial(const QString &prompt);
    bool isValidTrial() const;
    void pauseGuidedTest();
    void leaveGuidedMode();
    void refreshGuidedControls();
    void showGuidedCounts();

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    ModelHolder &m_models;
    AudioPort &m_audio;
    Clock m_clock;
    LiveTestView m_view;

    Mode m_mode = Mode::Idle;
    bool m_capturing = false;   // blocks are taken (false once feeding the stream failed)
    SingleClipCapture m_capture;
    qint64 m_lastStreamBlockMs = 0; // clock time of the last block of the continuous run
    LiveCounters m_counters;

    LiveReview m_review;
    bool m_reviewPlaying = false;

    bool m_guided = false;
    bool m_trial = false;     // a prompted command is being recorded or decided
    PromptQueue m_prompts;
    int m_trialSerial = 0;
    QString m_lastSavedSidecar; // the last automatic correction, for Undo
    QString m_lastSavedProject; // the project file it belongs to
};
