/*
 * Lays out the Recording page and creates its two controllers: RecordingTab for the microphone,
 * signal monitor and manual WAV recorder, and GuidedRecordingPanel for guided recording. Each
 * controller receives the pane widgets built here. The tab widget that holds both recorders hides
 * its bar when only one tab is left, and showAdvancedTools adds or removes the manual tab. An end
 * request from the activity coordinator for guided recording becomes a reject of the pending
 * guided sample.
 */
#include "audio/ui/RecordingPage.h"

#include "audio/ui/GuidedRecordingPanel.h"
#include "audio/ui/RecordingTab.h"
#include "common/Settings.h"
#include "common/ui/ScrollPane.h"
#include "common/ui/SplitterFit.h"
#include "workbench/Workbench.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kIntro[] = "Choose microphone, then record and accept guided samples. TRAIN, VALIDATION and "
                      "TEST use distinct sessions.";
const char kGuidedTitle[] = "Guided recording";
const char kWavTitle[] = "WAV recording / playback";

} // namespace

// Two columns, so that a 1280 x 800 screen shows a whole step without scrolling: the microphone section
// above the signal monitor, and beside them the guided recorder (with advanced tools, the manual WAV
// recorder as a second tab).
RecordingPage::RecordingPage(Workbench &workbench, Prompter &prompter, QWidget *content)
{
    m_intro = new QLabel(content);
    m_intro->setObjectName(QStringLiteral("recordingIntro"));
    m_intro->setWordWrap(true);
    content->layout()->addWidget(m_intro);

    // The horizontal splitter holds a vertical splitter (the scrollable microphone pane over the
    // signal monitor) in column 0 and the tab widget of recorders in column 1.
    m_splitter = new QSplitter(Qt::Horizontal, content);
    m_splitter->setObjectName(QStringLiteral("recordingSplitter"));
    auto *input = new QSplitter(Qt::Vertical, m_splitter);
    input->setObjectName(QStringLiteral("recordingInputSplitter"));
    QScrollArea *recordingPane = scrollPane(QStringLiteral("recordingScroll"), QStringLiteral("recordingPane"), input);
    input->addWidget(recordingPane);
    auto *signal = new QGroupBox(QStringLiteral("Signal monitor — raw PCM"), input);
    signal->setObjectName(QStringLiteral("signalGroup"));
    // The monitor group gets an empty vertical layout before RecordingTab's monitor view receives
    // the group.
    new QVBoxLayout(signal);
    input->addWidget(signal);
    // When the column grows taller, only the monitor takes the extra height; the microphone pane
    // does not.
    input->setStretchFactor(0, 0);
    input->setStretchFactor(1, 1);
    m_splitter->addWidget(input);

    m_modes = new QTabWidget(m_splitter);
    m_modes->setObjectName(QStringLiteral("recordingModes"));
    // With auto-hide, removing the manual tab leaves a single tab, so the bar disappears and the
    // guided recorder shows without a tab header.
    m_modes->setTabBarAutoHide(true);
    m_modes->setDocumentMode(true);
    m_guidedPane = scrollPane(QStringLiteral("guidedScroll"), QStringLiteral("guidedPane"), m_modes);
    m_modes->addTab(m_guidedPane, QString::fromLatin1(kGuidedTitle));
    m_wavPane = scrollPane(QStringLiteral("wavScroll"), QStringLiteral("wavPane"), m_modes);
    // The manual tab is present from the start, until showAdvancedTools(false) removes it.
    m_modes->addTab(m_wavPane, QString::fromLatin1(kWavTitle));
    m_splitter->addWidget(m_modes);
    static_cast<QVBoxLayout *>(content->layout())->addWidget(m_splitter, 1);

    // The controllers are built after the panes exist because their constructors add widgets into
    // the layouts of the panes' inner widgets.
    m_recording = std::make_unique<RecordingTab>(workbench, prompter, recordingPane->widget(), signal,
                                                 m_wavPane->widget());
    m_guided = std::make_unique<GuidedRecordingPanel>(workbench, prompter, m_guidedPane->widget());
    // The stretch is appended after the guided panel has added its widgets, so they stay at the
    // top of the pane.
    static_cast<QVBoxLayout *>(m_guidedPane->widget()->layout())->addStretch();
    fitPanesToContent(input);
    // All three panes keep their content width. Only the guided and WAV panes also keep their
    // content height; the microphone pane is excluded from that.
    for (QScrollArea *pane : {recordingPane, m_guidedPane, m_wavPane}) {
        keepContentWidth(pane);
        if (pane != recordingPane)
            keepContentHeight(pane);
    }
    // A wider window widens the monitor; the recorders keep their width.
    m_savedSplitter = std::make_unique<SavedSplitter>(m_splitter, settings::key::recordingSplitter,
                                                      QList<int>{1, 0}, QList<int>{540, 620});

    // The lambda captures a plain pointer to the panel. The connection uses m_guided as its
    // context object, so Qt drops it when the panel is destroyed.
    GuidedRecordingPanel *guided = m_guided.get();
    QObject::connect(&workbench.activities(), &ActivityCoordinator::endRequested, m_guided.get(),
                     [guided](Activity activity) {
                         // Only end requests for guided recording are acted on; requests for any
                         // other activity are ignored.
                         if (activity == Activity::GuidedRecording)
                             guided->rejectSample();
                     });
}

// Defined here, where RecordingTab and GuidedRecordingPanel are complete types, so the unique_ptr
// members can delete them.
RecordingPage::~RecordingPage() = default;

// The manual recorder is a tab beside the guided recorder with advanced tools only.
void RecordingPage::showAdvancedTools(bool on)
{
    // indexOf returns -1 while the manual tab is not in the tab widget.
    const int wav = m_modes->indexOf(m_wavPane);
    // The tab is added only when absent and removed only when present, so repeated calls with the
    // same value change nothing.
    if (on && wav < 0)
        m_modes->addTab(m_wavPane, QString::fromLatin1(kWavTitle));
    else if (!on && wav >= 0)
        m_modes->removeTab(wav);
    // Turning the tools off explicitly makes the guided tab current.
    if (!on)
        m_modes->setCurrentWidget(m_guidedPane);
    // The intro text is the same in both modes and is set again on every call.
    m_intro->setText(QString::fromUtf8(kIntro));
}
