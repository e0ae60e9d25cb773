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
#include <QVBoxLayout>

namespace {

const char kIntro[] = "Choose microphone, then record and accept guided samples. TRAIN, VALIDATION and "
                      "TEST use distinct sessions.";

} // namespace

RecordingPage::RecordingPage(Workbench &workbench, Prompter &prompter, QWidget *content)
{
    m_intro = new QLabel(content);
    m_intro->setObjectName(QStringLiteral("recordingIntro"));
    m_intro->setWordWrap(true);
    content->layout()->addWidget(m_intro);

    m_splitter = new QSplitter(Qt::Vertical, content);
    m_splitter->setObjectName(QStringLiteral("recordingSplitter"));
    QScrollArea *recordingPane = scrollPane(QStringLiteral("recordingScroll"), QStringLiteral("recordingPane"), m_splitter);
    m_splitter->addWidget(recordingPane);
    auto *signal = new QGroupBox(QStringLiteral("Signal monitor — raw PCM"), m_splitter);
    signal->setObjectName(QStringLiteral("signalGroup"));
    new QVBoxLayout(signal);
    m_splitter->addWidget(signal);
    QScrollArea *guidedPane = scrollPane(QStringLiteral("guidedScroll"), QStringLiteral("guidedPane"), m_splitter);
    m_splitter->addWidget(guidedPane);
    QScrollArea *wavPane = scrollPane(QStringLiteral("wavScroll"), QStringLiteral("wavPane"), m_splitter);
    m_splitter->addWidget(wavPane);
    m_wavPane = wavPane;
    content->layout()->addWidget(m_splitter);

    m_recording = std::make_unique<RecordingTab>(workbench, prompter, recordingPane->widget(), signal, wavPane->widget());
    m_guided = std::make_unique<GuidedRecordingPanel>(workbench, prompter, guidedPane->widget());
    fitPanesToContent(m_splitter);
    m_savedSplitter = std::make_unique<SavedSplitter>(m_splitter, settings::key::recordingSplitter,
                                                      QList<int>{0, 1, 0, 0}, QList<int>{150, 260, 180, 120});

    GuidedRecordingPanel *guided = m_guided.get();
    QObject::connect(&workbench.activities(), &ActivityCoordinator::endRequested, m_guided.get(),
                     [guided](Activity activity) {
                         if (activity == Activity::GuidedRecording)
                             guided->rejectSample();
                     });
}

RecordingPage::~RecordingPage() = default;

// The manual recorder pane shows with advanced tools only; the simple workflow gives the guided pane room.
void RecordingPage::showAdvancedTools(bool on)
{
    m_wavPane->setVisible(on);
    if (!on)
        m_splitter->setSizes({130, 200, 330, 0});
    m_intro->setText(QString::fromUtf8(kIntro));
}
