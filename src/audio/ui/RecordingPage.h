#pragma once

#include "common/ui/Page.h"
#include "common/ui/SavedSplitter.h"

#include <memory>

class GuidedRecordingPanel;
class Prompter;
class QLabel;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QWidget;
class RecordingTab;
class Workbench;

// The Recording page: its introduction and two columns, the microphone section above the signal monitor
// and the guided recorder beside them (the manual WAV recorder as a second tab there with advanced tools),
// with the controllers that fill them. A close of the window rejects a pending guided sample through the
// activity coordinator.
class RecordingPage : public Page
{
public:
    RecordingPage(Workbench &workbench, Prompter &prompter, QWidget *content);
    ~RecordingPage() override;

    RecordingTab &recording() { return *m_recording; }
    GuidedRecordingPanel &guided() { return *m_guided; }

    void showAdvancedTools(bool on) override;

private:
    QLabel *m_intro = nullptr;
    QSplitter *m_splitter = nullptr;
    QTabWidget *m_modes = nullptr;
    QScrollArea *m_guidedPane = nullptr;
    QScrollArea *m_wavPane = nullptr;
    std::unique_ptr<RecordingTab> m_recording;
    std::unique_ptr<GuidedRecordingPanel> m_guided;
    std::unique_ptr<SavedSplitter> m_savedSplitter;
};
