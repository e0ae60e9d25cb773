#pragma once

#include "common/ui/Page.h"
#include "live/LiveSession.h"
#include "live/ui/LiveTestView.h"

#include <QObject>
#include <QString>

class AudioPort;
class ModelHolder;
class Prompter;
class Workbench;

// The Live Test tab: the view of a LiveSession. Its buttons drive the session, its dialogs answer the
// session's questions, and every LiveEvent and state change is rendered into the widgets. Audio blocks and
// the 100 ms status tick reach the session from the audio port (the Workbench's audio station in the
// application).
class LiveTestTab : public QObject, public Page
{
    Q_OBJECT
public:
    LiveTestTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio,
                LiveSession::Clock clock = LiveSession::Clock(),
                PromptQueue::SeedSource promptSeed = PromptQueue::SeedSource());

    LiveSession &session() { return m_session; }
    const LiveSession &session() const { return m_session; }

    void startSingleClip();
    void startContinuous();
    void stopLiveTest() { m_session.stop(); }
    void testWav();
    void loadModelFile();
    void useBuiltinModel();

    void enterTab() override;
    void leaveTab() override { m_session.leave(); }

    // Brings the run, review and guided-test controls up to date, e.g. after the project was saved.
    void refreshReviewBox();

private:
    void render(const LiveEvent &event);
    void renderReview(const LiveEvent &event);
    void renderGuided(const LiveEvent &event);
    void setRunControls();
    void refreshGuidedControls();
    void showProbabilities(const std::vector<float> &probabilities);
    void fillReviewClasses();
    void togglePlayback();
    void guidedNext();
    void onModelLoaded();
    void onModelCleared(const QString &resultText);
    void showThresholdSuggestion();

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    ModelHolder &m_models;
    AudioPort &m_audio;
    LiveTestView m_view;
    LiveSession m_session;
    double m_suggestedThreshold = 0.0; // what the suggestion button sets, while it is shown
};
