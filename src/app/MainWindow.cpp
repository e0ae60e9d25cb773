#include "app/MainWindow.h"

#include "analysis/ui/SignalAnalysisTab.h"
#include "app/HelpDialog.h"
#include "app/Look.h"
#include "common/Version.h"
#include "audio/ui/GuidedRecordingPanel.h"
#include "audio/ui/RecordingTab.h"
#include "common/Settings.h"
#include "common/ui/Prompter.h"
#include "common/ui/SplitterFit.h"
#include "dataset/ui/DatasetTab.h"
#include "features/ui/AugmentationTab.h"
#include "features/ui/FeaturePreparationPanel.h"
#include "live/ui/LiveTestTab.h"
#include "models/BuiltinModel.h"
#include "models/ui/ExportTab.h"
#include "project/ui/ProjectTab.h"
#include "report/ui/ModelReportTab.h"
#include "training/ui/AdvancedTrainingTab.h"
#include "training/ui/TrainingTab.h"
#include "voice/ui/VoiceAnalysisTab.h"
#include "workbench/Workbench.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char kRecordingIntro[] = "Choose microphone, then record and accept guided samples. TRAIN, VALIDATION and "
                               "TEST use distinct sessions.";

struct TabSpec {
    PageId id;
    const char *name;
    const char *title;
    bool advanced;
};

// The main tabs in their defined order.
const TabSpec kTabs[] = {
    {PageId::Project, "projectTab", "Project", false},
    {PageId::Recording, "tab0", "Recording", false},
    {PageId::Dataset, "tab1", "Dataset", true},
    {PageId::SignalAnalysis, "tab2", "Signal Analysis", true},
    {PageId::Augmentation, "tab3", "Augmentation (legacy)", true},
    {PageId::AdvancedTraining, "tab4", "Advanced training (legacy)", true},
    {PageId::Training, "tab5", "Training", false},
    {PageId::LiveTest, "tab6", "Live Test", false},
    {PageId::Export, "tab9", "Export", false},
    {PageId::ModelReport, "tabModelReport", "Model Report", false},
    {PageId::VoiceAnalysis, "tabVoice", "Voice Analysis", false},
};

const char *const kProjectActions[] = {"actionNew", "actionOpen", "actionSave", "actionDuplicate"};

struct SplitterSpec {
    const char *name;
    const char *settingsKey;
    QList<int> stretch;
    QList<int> defaultSizes;
};

const SplitterSpec kSplitters[] = {
    {"recordingSplitter", settings::key::recordingSplitter, {0, 1, 0, 0}, {150, 260, 180, 120}},
    {"datasetSplitter", settings::key::datasetSplitter, {3, 1}, {400, 130}},
    {"saSplitter", settings::key::analysisSplitter, {1, 1, 2}, {150, 150, 260}},
};

const char *const kPrimaryButtons[] = {"saveProject", "guidedRecord",   "autoStart",        "liveStart",
                                       "guidedTestNext", "exportModel", "modelReportExport"};

// A frameless, widget-resizable scroll area whose content widget carries a vertical layout.
QScrollArea *scrollPane(const QString &scrollName, const QString &contentName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(contentName);
    new QVBoxLayout(content);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

MainWindow::MainWindow(Prompter *prompter)
    : m_ownPrompter(prompter ? nullptr : new DialogPrompter),
      m_prompter(prompter ? prompter : m_ownPrompter.get()),
      m_workbench(new Workbench(builtinmodel::package()))
{
    buildForm();
    restoreGeometryOrFitScreen();
    m_log->appendPlainText(QStringLiteral("Sonavex %1 | Simple workflow ready").arg(QLatin1String(kVersion)));
    connect(m_workbench.get(), &Workbench::logLine, m_log, &QPlainTextEdit::appendPlainText);
    buildTabContents();
    markPrimaryButtons();
    for (QTableWidget *table : findChildren<QTableWidget *>())
        table->setAlternatingRowColors(true);
    restoreSplitters();
    connect(m_advanced, &QAction::toggled, this, &MainWindow::setAdvancedTools);
    setAdvancedTools(false);
}

MainWindow::~MainWindow()
{
    // Runs still going end with their pages; the tabs need not follow any more.
    disconnect(&m_workbench->activities(), nullptr, this, nullptr);
    m_voice->shutdown();
    saveSplitters();
    m_workbench->audio().shutdown();
    settings::setValue(settings::key::simpleGeometry, saveGeometry());
}

QWidget *MainWindow::tabContent(const QString &pageName) const
{
    auto *scroll = findChild<QScrollArea *>(pageName + QStringLiteral("Scroll"));
    return scroll ? scroll->widget() : nullptr;
}

void MainWindow::buildForm()
{
    resize(1200, 1172);
    // "Sonavex", marked "Sonavex*" while the project has unsaved changes.
    setWindowTitle(QStringLiteral("Sonavex[*]"));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("mainLayout"));
    setCentralWidget(central);

    buildHeader(central);
    buildTabs(central);
    layout->addWidget(m_tabs, 1);
    buildLog();
    layout->addWidget(m_log);
    buildMenus();
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(status);
}

void MainWindow::buildHeader(QWidget *central)
{
    auto *header = new QFrame(central);
    header->setObjectName(QStringLiteral("appHeader"));
    auto *layout = new QHBoxLayout(header);
    layout->setObjectName(QStringLiteral("headerLayout"));
    layout->setContentsMargins(16, layout->contentsMargins().top(), 16, layout->contentsMargins().bottom());
    auto *mark = new QLabel(header);
    mark->setObjectName(QStringLiteral("appMark"));
    mark->setPixmap(applicationIcon().pixmap(32, 32));
    auto *name = new QLabel(QStringLiteral("Sonavex"), header);
    name->setObjectName(QStringLiteral("appName"));
    auto *guide = new QToolButton(header);
    guide->setObjectName(QStringLiteral("guideButton"));
    layout->addWidget(mark);
    layout->addWidget(name);
    layout->addStretch();
    layout->addWidget(guide);
    central->layout()->addWidget(header);
}

void MainWindow::buildTabs(QWidget *central)
{
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    m_tabs->tabBar()->setUsesScrollButtons(true);
    for (const TabSpec &spec : kTabs) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(spec.name));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // Every page scrolls when the window is small.
        layout->addWidget(scrollPane(page->objectName() + QStringLiteral("Scroll"),
                                     page->objectName() + QStringLiteral("Content"), page));
        m_tabs->addTab(page, QString::fromLatin1(spec.title));
        m_pages << page;
        if (spec.advanced)
            m_advancedPages << page;
    }
    buildRecordingFrame();
}

void MainWindow::buildRecordingFrame()
{
    QWidget *content = tabContent(QStringLiteral("tab0"));
    m_recordingIntro = new QLabel(content);
    m_recordingIntro->setObjectName(QStringLiteral("recordingIntro"));
    m_recordingIntro->setWordWrap(true);
    content->layout()->addWidget(m_recordingIntro);

    m_recordingSplitter = new QSplitter(Qt::Vertical, content);
    m_recordingSplitter->setObjectName(QStringLiteral("recordingSplitter"));
    m_recordingSplitter->addWidget(scrollPane(QStringLiteral("recordingScroll"), QStringLiteral("recordingPane"),
                                              m_recordingSplitter));
    auto *signal = new QGroupBox(QStringLiteral("Signal monitor — raw PCM"), m_recordingSplitter);
    signal->setObjectName(QStringLiteral("signalGroup"));
    new QVBoxLayout(signal);
    m_recordingSplitter->addWidget(signal);
    m_recordingSplitter->addWidget(
        scrollPane(QStringLiteral("guidedScroll"), QStringLiteral("guidedPane"), m_recordingSplitter));
    m_wavPane = scrollPane(QStringLiteral("wavScroll"), QStringLiteral("wavPane"), m_recordingSplitter);
    m_recordingSplitter->addWidget(m_wavPane);
    content->layout()->addWidget(m_recordingSplitter);
}

void MainWindow::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menubar"));
    setMenuBar(bar);
    const auto action = [this](QMenu *menu, const char *name, const char *text) {
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        return a;
    };
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("menuFile"));
    action(file, "actionNew", "New project");
    action(file, "actionOpen", "Open project");
    action(file, "actionSave", "Save project");
    action(file, "actionDuplicate", "Duplicate configuration");
    connect(action(file, "actionExit", "Exit"), &QAction::triggered, this, &QWidget::close);

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction *guide = action(help, "actionHelpGuide", "User guide");
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, [this] { openHelp(settings::helpLanguage()); });
    connect(action(help, "actionLicense", "Freeware license"), &QAction::triggered, this,
            [this] { openHelp(HelpDialog::License); });
    connect(action(help, "actionAbout", "About"), &QAction::triggered, this, &MainWindow::showAbout);
    m_advanced = action(help, "actionAdvanced", "Show advanced tools");
    m_advanced->setCheckable(true);
    findChild<QToolButton *>(QStringLiteral("guideButton"))->setDefaultAction(guide);
}

void MainWindow::buildLog()
{
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setMaximumHeight(5 * fontMetrics().lineSpacing() + 16);
}

void MainWindow::markPrimaryButtons()
{
    for (const char *name : kPrimaryButtons)
        if (auto *button = findChild<QPushButton *>(QString::fromLatin1(name)))
            button->setProperty("primary", true);
}

void MainWindow::restoreGeometryOrFitScreen()
{
    if (restoreGeometry(settings::value(settings::key::simpleGeometry).toByteArray()))
        return;
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        resize(std::min(width(), area.width() - 32), std::min(height(), area.height() - 64));
    }
}

void MainWindow::restoreSplitters()
{
    for (const SplitterSpec &spec : kSplitters) {
        auto *splitter = findChild<QSplitter *>(QString::fromLatin1(spec.name));
        if (!splitter)
            continue;
        for (int i = 0; i < spec.stretch.size() && i < splitter->count(); ++i)
            splitter->setStretchFactor(i, spec.stretch[i]);
        const QByteArray state = settings::value(spec.settingsKey).toByteArray();
        if (state.isEmpty() || !splitter->restoreState(state) || !leavesPaneMinimums(splitter, splitter->sizes()))
            splitter->setSizes(spec.defaultSizes);
    }
}

void MainWindow::saveSplitters()
{
    // Saved in the order analysis, dataset, recording.
    for (int i = int(std::size(kSplitters)) - 1; i >= 0; --i)
        if (auto *splitter = findChild<QSplitter *>(QString::fromLatin1(kSplitters[i].name)))
            settings::setValue(kSplitters[i].settingsKey, splitter->saveState());
}

void MainWindow::buildTabContents()
{
    Workbench &workbench = *m_workbench;
    Prompter &prompter = *m_prompter;
    connect(&workbench.models(), &ModelHolder::loadFailed, this,
            [this](const QString &reason) { m_prompter->warning(this, QStringLiteral("Model"), reason); });

    // The Project tab comes first: it shows the stored workspace, connects the File actions and its
    // buttons, and makes the empty editor the saved project.
    m_project = std::make_unique<ProjectTab>(workbench, prompter, tabContent(QStringLiteral("projectTab")),
                                             tabContent(QStringLiteral("tab5")));
    connect(&workbench.project(), &ProjectSession::modifiedChanged, this, &QWidget::setWindowModified);
    m_recording = std::make_unique<RecordingTab>(workbench, prompter, findChild<QWidget *>(QStringLiteral("recordingPane")),
                                                 findChild<QWidget *>(QStringLiteral("signalGroup")),
                                                 findChild<QWidget *>(QStringLiteral("wavPane")));
    m_guided = std::make_unique<GuidedRecordingPanel>(workbench, prompter, findChild<QWidget *>(QStringLiteral("guidedPane")));
    fitPanesToContent(m_recordingSplitter);
    m_analysis = std::make_unique<SignalAnalysisTab>(workbench, prompter, tabContent(QStringLiteral("tab2")));
    m_dataset = std::make_unique<DatasetTab>(workbench, prompter, tabContent(QStringLiteral("tab1")), workbench.audio());
    connectDatasetTab();
    m_live = std::make_unique<LiveTestTab>(workbench, prompter, tabContent(QStringLiteral("tab6")), workbench.audio());
    m_export = std::make_unique<ExportTab>(workbench, prompter, tabContent(QStringLiteral("tab9")));
    buildTrainingTabs();
    followLiveTestTab();
    connect(&workbench.activities(), &ActivityCoordinator::changed, this, &MainWindow::applyActivities);
    m_modelReport =
        std::make_unique<ModelReportTab>(workbench, prompter, tabContent(QStringLiteral("tabModelReport")), m_live->session());
    workbench.models().loadBuiltinModel(QString::fromLatin1(builtinmodel::commandLabel));
    buildVoiceTab();
}

// Leaving the Voice Analysis tab cancels a running capture.
void MainWindow::buildVoiceTab()
{
    QWidget *voicePage = findChild<QWidget *>(QStringLiteral("tabVoice"));
    m_voice = std::make_unique<VoiceAnalysisTab>(*m_workbench, tabContent(QStringLiteral("tabVoice")));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, voicePage](int index) {
        if (m_tabs->widget(index) != voicePage)
            m_voice->leaveTab();
    });
}

// The Training tab compares the dataset with the model whenever it is shown.
void MainWindow::buildTrainingTabs()
{
    m_training = std::make_unique<TrainingTab>(*m_workbench, *m_prompter, tabContent(QStringLiteral("tab5")));
    m_advancedTraining =
        std::make_unique<AdvancedTrainingTab>(*m_workbench, *m_prompter, tabContent(QStringLiteral("tab4")));
    m_featurePreparation =
        std::make_unique<FeaturePreparationPanel>(*m_workbench, *m_prompter, tabContent(QStringLiteral("tab4")));
    m_augmentation = std::make_unique<AugmentationTab>(*m_workbench, *m_prompter, tabContent(QStringLiteral("tab3")),
                                                       *m_featurePreparation);
    QWidget *trainingPage = findChild<QWidget *>(QStringLiteral("tab5"));
    QWidget *advancedPage = findChild<QWidget *>(QStringLiteral("tab4"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, trainingPage, advancedPage](int index) {
        if (m_tabs->widget(index) == trainingPage)
            m_training->enterTab();
        else if (m_tabs->widget(index) == advancedPage)
            m_advancedTraining->enterTab();
    });
    connect(m_advancedTraining.get(), &AdvancedTrainingTab::analysisRequested, this, &MainWindow::showInAnalysis);
    m_workbench->findTrainingInterpreter();
}

void MainWindow::followLiveTestTab()
{
    QWidget *livePage = findChild<QWidget *>(QStringLiteral("tab6"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, livePage](int index) {
        const bool shown = m_tabs->widget(index) == livePage;
        if (shown == m_liveTabShown)
            return;
        m_liveTabShown = shown;
        if (shown)
            m_live->enterTab();
        else
            m_live->leaveTab();
    });
}

// The activity table says which pages and project actions stay enabled while something runs.
void MainWindow::applyActivities()
{
    const ActivityCoordinator &activities = m_workbench->activities();
    for (int spec = 0; spec < int(std::size(kTabs)); ++spec) {
        const int index = m_tabs->indexOf(m_pages[spec]);
        if (index >= 0)
            m_tabs->setTabEnabled(index, activities.pageEnabled(kTabs[spec].id));
    }
    for (const char *name : kProjectActions)
        findChild<QAction *>(QString::fromLatin1(name))->setEnabled(activities.projectActionsEnabled());
}

// The Dataset tab rescans when it becomes current and hands samples to Signal Analysis, which is shown.
void MainWindow::connectDatasetTab()
{
    QWidget *datasetPage = findChild<QWidget *>(QStringLiteral("tab1"));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, datasetPage](int index) {
        if (m_tabs->widget(index) == datasetPage)
            m_dataset->enterTab();
    });
    connect(m_dataset.get(), &DatasetTab::analysisRequested, this, &MainWindow::showInAnalysis);
}

void MainWindow::showInAnalysis(const QByteArray &pcm, quint32 rate, quint32 channels, const QString &label)
{
    if (m_analysis->loadAnalysisSource(pcm, rate, channels, label))
        m_tabs->setCurrentWidget(findChild<QWidget *>(QStringLiteral("tab2")));
}

void MainWindow::setAdvancedTools(bool on)
{
    if (m_workbench->busy().any()) {
        const QSignalBlocker blocker(m_advanced);
        m_advanced->setChecked(!on);
        return;
    }
    for (QWidget *page : m_advancedPages) {
        const int index = m_tabs->indexOf(page);
        if (on && index < 0) {
            const int spec = int(m_pages.indexOf(page));
            m_tabs->setTabEnabled(m_tabs->addTab(page, QString::fromLatin1(kTabs[spec].title)),
                                  m_workbench->activities().pageEnabled(kTabs[spec].id));
        } else if (!on && index >= 0) {
            m_tabs->removeTab(index);
        }
    }
    m_log->setVisible(on);
    m_wavPane->setVisible(on);
    if (!on)
        m_recordingSplitter->setSizes({130, 200, 330, 0});
    m_recordingIntro->setText(QString::fromUtf8(kRecordingIntro));
}

bool MainWindow::closeAllowed()
{
    const BusyFlags &busy = m_workbench->busy();
    Prompter &prompter = *m_prompter;
    if (busy.voiceCapture) {
        prompter.information(this, QStringLiteral("Voice Analysis"),
                             QStringLiteral("Finish or cancel the voice recording before closing."));
        return false;
    }
    if (busy.automaticTraining) {
        prompter.information(this, QStringLiteral("Training"),
                             QStringLiteral("Stop automatic training before closing."));
        return false;
    }
    if (busy.liveTest)
        m_workbench->activities().requestEnd(Activity::LiveTest);
    if (busy.diagnosticsProcess) {
        prompter.information(this, QStringLiteral("Training diagnostic"),
                             QStringLiteral("Stop the running process in Training before closing."));
        return false;
    }
    if (busy.datasetOperation)
        return false;
    if (busy.guidedRecording()) {
        if (prompter.question(this, QStringLiteral("Guided recording"),
                              QStringLiteral("Discard the pending guided sample and close?"))
            != QMessageBox::Yes)
            return false;
        m_guided->rejectSample();
    }
    AudioStation &audio = m_workbench->audio();
    const QString forClose = QStringLiteral("Stopped for close");
    audio.stopPlayback(forClose);
    audio.finishClip(forClose);
    const auto saveDiscardCancel = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    if (m_workbench->project().isModified()) {
        const auto answer = prompter.message(this, QMessageBox::Warning, QStringLiteral("Project"),
                                             QStringLiteral("Unsaved changes"), saveDiscardCancel,
                                             QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !m_project->saveProject(false)))
            return false;
    }
    if (audio.isClipUnsaved()) {
        const auto answer = prompter.message(this, QMessageBox::Warning, QStringLiteral("WAV"),
                                             QStringLiteral("The current recording has not been saved."),
                                             saveDiscardCancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !m_recording->saveClip()))
            return false;
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (closeAllowed())
        event->accept();
    else
        event->ignore();
}

void MainWindow::openHelp(int page)
{
    HelpDialog dialog(static_cast<HelpDialog::Page>(page), this);
    dialog.exec();
}

void MainWindow::showAbout()
{
    m_prompter->message(this, QMessageBox::Information, QStringLiteral("About Sonavex"),
                        QStringLiteral("Sonavex %1\n\nA workbench for building small spoken-command "
                                       "recognizers: vocabulary, guided recording, dataset splits, CNN "
                                       "training, live testing, VCM export and model reports.\n\n"
                                       "Freeware. See Help > Freeware license.")
                            .arg(QLatin1String(kVersion)),
                        QMessageBox::Ok, QMessageBox::Ok);
}
