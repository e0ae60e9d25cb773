/*
 * Builds the main window in a fixed order. First comes the frame: a header, a tab widget with one
 * scrollable page per page-list entry, a read-only log, the menus and a status bar. Then come the
 * pages, each built by its factory on its tab's content. Position i in pageList, m_pageWidgets and
 * m_pages always names the same page, so index lookups depend on buildTabs and buildPages walking
 * the same list. After that, tab switches drive leaveTab/enterTab, the activity coordinator's
 * changed signal re-enables tabs and File actions, and the advanced switch removes or re-adds
 * advanced tabs. Closing passes closeAllowed; destruction shuts down voice capture, then the
 * pages, then audio, and then saves the geometry.
 */
#include "app/MainWindow.h"

#include "app/CloseGuards.h"
#include "app/HelpDialog.h"
#include "app/Look.h"
#include "app/WheelGuard.h"
#include "audio/ui/RecordingPage.h"
#include "common/Settings.h"
#include "common/Version.h"
#include "common/ui/Prompter.h"
#include "common/ui/ScrollPane.h"
#include "models/BuiltinModel.h"
#include "voice/ui/VoiceAnalysisTab.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The File actions whose enabled state follows projectActionsEnabled; each name must match one
// given in buildMenus, because applyActivities looks them up by object name and uses the result
// without a null check.
const char *const kProjectActions[] = {"actionNew", "actionOpen", "actionSave", "actionDuplicate"};

} // namespace

// m_ownPrompter is declared before m_prompter, so it is initialised first and m_prompter can take
// its pointer; the window owns a DialogPrompter only when no prompter is passed in.
MainWindow::MainWindow(Prompter *prompter)
    : m_ownPrompter(prompter ? nullptr : new DialogPrompter),
      m_prompter(prompter ? prompter : m_ownPrompter.get()),
      m_workbench(new Workbench(builtinmodel::package()))
{
    // Installed before any widget is built, so the guard sees the Polish event of every value
    // widget made below.
    installWheelGuard();
    buildFrame();
    // Runs after buildFrame so that it works on the default size set there: a stored geometry
    // replaces it, otherwise it is only clipped to the screen.
    restoreGeometryOrFitScreen();
    // Written before the Workbench's logLine is connected, so this line always comes first in the
    // log.
    m_log->appendPlainText(QStringLiteral("Sonavex %1 | Simple workflow ready").arg(QLatin1String(kVersion)));
    connect(m_workbench.get(), &Workbench::logLine, m_log, &QPlainTextEdit::appendPlainText);
    // Needs the frame: the kit's project actions are found by object name in the menus, and each
    // page's content is found by name in the tabs.
    buildPages();
    // findChildren sees only the tables that exist at this point, that is, those the page
    // factories have just built.
    for (QTableWidget *table : findChildren<QTableWidget *>())
        table->setAlternatingRowColors(true);
    // The switch comes back as the user last left it; a refused switch is not stored.
    connect(m_advanced, &QAction::toggled, this, [this](bool on) {
        setAdvancedTools(on);
        // Stores isChecked() rather than on: when the switch is refused, setAdvancedTools has
        // already put the check back, so the previous state is stored again.
        settings::setAdvancedTools(m_advanced->isChecked());
    });
    // Off first, so that the advanced pages come after the simple ones as they do on every switch.
    setAdvancedTools(false);
    // The stored setting is applied with toggled blocked, so the handler above neither runs nor
    // writes the setting back; setAdvancedTools is called directly instead.
    if (settings::advancedTools()) {
        const QSignalBlocker blocker(m_advanced);
        m_advanced->setChecked(true);
        setAdvancedTools(true);
    }
}

// Pages go in reverse order, so the splitters are stored in the order analysis, dataset, recording.
MainWindow::~MainWindow()
{
    // Runs still going end with their pages; the tabs need not follow any more.
    disconnect(&m_workbench->activities(), nullptr, this, nullptr);
    // Voice capture is shut down while all the pages still exist.
    m_kit->voice->shutdown();
    // pop_back destroys the pages from last to first, the reverse of the page list, so Model
    // Report (which holds the live test's session) goes before Live Test.
    while (!m_pages.empty())
        m_pages.pop_back();
    // Audio shuts down only after every page that used it is gone.
    m_workbench->audio().shutdown();
    // Saved under the key that restoreGeometryOrFitScreen reads at the next start.
    settings::setValue(settings::key::simpleGeometry, saveGeometry());
}

RecordingTab &MainWindow::recording()
{
    // Goes through the RecordingPage held in the kit, so it is valid only once buildPages has run.
    return m_kit->recording->recording();
}

QWidget *MainWindow::tabContent(const QString &pageName) const
{
    // Relies on buildTabs naming each scroll area after its page plus "Scroll": for example "tab2"
    // finds "tab2Scroll"; an unknown name gives nullptr.
    auto *scroll = findChild<QScrollArea *>(pageName + QStringLiteral("Scroll"));
    return scroll ? scroll->widget() : nullptr;
}

QAction *MainWindow::action(const char *name) const
{
    // Returns nullptr when no action carries that object name; the names are the ones set in
    // buildMenus.
    return findChild<QAction *>(QString::fromLatin1(name));
}

void MainWindow::buildFrame()
{
    // The default size; restoreGeometryOrFitScreen later replaces or shrinks it.
    resize(1200, 1172);
    // "Sonavex", marked "Sonavex*" while the project has unsaved changes.
    setWindowTitle(QStringLiteral("Sonavex[*]"));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    auto *layout = new QVBoxLayout(central);
    layout->setObjectName(QStringLiteral("mainLayout"));
    layout->setContentsMargins(6, 0, 6, 2);
    layout->setSpacing(2);
    setCentralWidget(central);

    // buildHeader adds the header to the layout itself, so top to bottom the order is header, tabs
    // (stretch 1, taking all spare height), then log.
    buildHeader(central);
    buildTabs(central);
    layout->addWidget(m_tabs, 1);
    // The log is made without a parent; addWidget below reparents it to the central widget.
    buildLog();
    layout->addWidget(m_log);
    // Must come after buildHeader: it looks up the header's guideButton and uses it without a null
    // check.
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
    // Thin above and below: the pages get the height.
    layout->setContentsMargins(16, 2, 16, 2);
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
    // central->layout() is the mainLayout that buildFrame set before calling here.
    central->layout()->addWidget(header);
}

// One tab page per entry of the page list; every page scrolls when the window is small.
void MainWindow::buildTabs(QWidget *central)
{
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->tabBar()->setExpanding(false);
    m_tabs->tabBar()->setElideMode(Qt::ElideNone);
    m_tabs->tabBar()->setUsesScrollButtons(true);
    // Every page, advanced ones included, is added here in page-list order, so m_pageWidgets[i] is
    // page i; the constructor then removes the advanced ones.
    for (const PageSpec &spec : pageList()) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(spec.name));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        // For a page named "tab1", this makes the scroll area "tab1Scroll" and the content
        // "tab1Content", the names that tabContent looks up.
        layout->addWidget(scrollPane(page->objectName() + QStringLiteral("Scroll"),
                                     page->objectName() + QStringLiteral("Content"), page));
        m_tabs->addTab(page, QString::fromLatin1(spec.title));
        m_pageWidgets.push_back(page);
    }
}

void MainWindow::buildMenus()
{
    auto *bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("menubar"));
    setMenuBar(bar);
    // Each action is parented to the window, so action() and findChild on the window find it by
    // its object name.
    const auto add = [this](QMenu *menu, const char *name, const char *text) {
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QString::fromLatin1(name));
        menu->addAction(a);
        return a;
    };
    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("menuFile"));
    add(file, "actionNew", "New project");
    add(file, "actionOpen", "Open project");
    add(file, "actionSave", "Save project");
    add(file, "actionDuplicate", "Duplicate configuration");
    // Exit goes through close(), so it passes closeEvent and its guards like any other close.
    connect(add(file, "actionExit", "Exit"), &QAction::triggered, this, &QWidget::close);

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    QAction *guide = add(help, "actionHelpGuide", "User guide");
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this,
            [this] { HelpDialog::showModal(static_cast<HelpDialog::Page>(settings::helpLanguage()), this); });
    connect(add(help, "actionLicense", "Freeware license"), &QAction::triggered, this,
            [this] { HelpDialog::showModal(HelpDialog::License, this); });
    connect(add(help, "actionAbout", "About"), &QAction::triggered, this, [this] { showAbout(*m_prompter, this); });
    // Checkable; its toggled handler is connected in the constructor, after the pages exist.
    m_advanced = add(help, "actionAdvanced", "Show advanced tools");
    m_advanced->setCheckable(true);
    // The header button shows the guide action, so it shares the action's text and F1 trigger.
    findChild<QToolButton *>(QStringLiteral("guideButton"))->setDefaultAction(guide);
}

void MainWindow::buildLog()
{
    m_log = new QPlainTextEdit;
    m_log->setObjectName(QStringLiteral("log"));
    m_log->setReadOnly(true);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Caps the log at five lines plus 16 pixels, measured with the window's font metrics rather
    // than the fixed font set above.
    m_log->setMaximumHeight(5 * fontMetrics().lineSpacing() + 16);
}

// Each feature builds its page on the page's content; the links between pages follow once all exist.
void MainWindow::buildPages()
{
    Workbench &workbench = *m_workbench;
    connect(&workbench.models(), &ModelHolder::loadFailed, this,
            [this](const QString &reason) { m_prompter->warning(this, QStringLiteral("Model"), reason); });
    // Drives the "[*]" marker in the window title.
    connect(&workbench.project(), &ProjectSession::modifiedChanged, this, &QWidget::setWindowModified);
    // The four File actions are handed over in the order New, Open, Save, Duplicate.
    m_kit.reset(new PageKit{workbench, *m_prompter,
                            {action("actionNew"), action("actionOpen"), action("actionSave"), action("actionDuplicate")}});
    const std::vector<PageSpec> &pages = pageList();
    // Built in page-list order, so a factory can use pages built before it, as Model Report does
    // with Live Test.
    for (std::size_t i = 0; i < pages.size(); ++i)
        m_pages.push_back(pages[i].build(*m_kit, tabContent(QString::fromLatin1(pages[i].name))));
    // Indexes m_pageWidgets by the PageId value, so that value has to equal the page's position in
    // pageList.
    QWidget *analysisPage = m_pageWidgets[std::size_t(PageId::SignalAnalysis)];
    connectPages(*m_kit, this, [this, analysisPage] { m_tabs->setCurrentWidget(analysisPage); });
    // The first page is the current tab once the tabs are built, so it starts current without an
    // enterTab call.
    m_currentPage = m_pages.front().get();
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::currentPageChanged);
    connect(&workbench.activities(), &ActivityCoordinator::changed, this, &MainWindow::applyActivities);
    // Loaded only after loadFailed is connected above, so a failure to load the built-in model
    // reaches the prompter.
    workbench.models().loadBuiltinModel(QString::fromLatin1(builtinmodel::commandLabel));
    workbench.findTrainingInterpreter();
}

void MainWindow::currentPageChanged(int index)
{
    // Maps the tab's widget back to its page-list position; index -1 gives a null widget, which
    // matches nothing and yields no page.
    const auto at = std::find(m_pageWidgets.begin(), m_pageWidgets.end(), m_tabs->widget(index));
    Page *page = at == m_pageWidgets.end() ? nullptr : m_pages[std::size_t(at - m_pageWidgets.begin())].get();
    // Nothing happens when the same page stays current, for example when removing another tab only
    // shifts the index.
    if (page == m_currentPage)
        return;
    // The old page leaves before the new one enters.
    if (m_currentPage)
        m_currentPage->leaveTab();
    m_currentPage = page;
    if (page)
        page->enterTab();
}

void MainWindow::restoreGeometryOrFitScreen()
{
    // restoreGeometry fails on an empty or invalid byte array, as on a first run, and then the
    // window is fitted to the screen.
    if (restoreGeometry(settings::value(settings::key::simpleGeometry).toByteArray()))
        return;
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // Only shrinks: on a 1920x1080 available area, the size becomes min(1200, 1888) = 1200 by
        // min(1172, 1016) = 1016.
        resize(std::min(width(), area.width() - 32), std::min(height(), area.height() - 64));
    }
}

// The activity table says which pages and project actions stay enabled while something runs.
void MainWindow::applyActivities()
{
    const ActivityCoordinator &activities = m_workbench->activities();
    const std::vector<PageSpec> &pages = pageList();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // indexOf is -1 for advanced pages that are not shown; they are skipped here and get their
        // state when setAdvancedTools re-adds them and calls this again.
        const int index = m_tabs->indexOf(m_pageWidgets[i]);
        if (index >= 0)
            m_tabs->setTabEnabled(index, activities.pageEnabled(pages[i].id));
    }
    for (const char *name : kProjectActions)
        action(name)->setEnabled(activities.projectActionsEnabled());
}

void MainWindow::setAdvancedTools(bool on)
{
    // While anything is busy the switch is refused: the check is set back with signals blocked, so
    // the toggled handler does not run again.
    if (m_workbench->busy().any()) {
        const QSignalBlocker blocker(m_advanced);
        m_advanced->setChecked(!on);
        return;
    }
    const std::vector<PageSpec> &pages = pageList();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i].advanced)
            continue;
        const int index = m_tabs->indexOf(m_pageWidgets[i]);
        // addTab appends, so re-added advanced pages come after every tab already shown, in
        // page-list order.
        if (on && index < 0)
            m_tabs->addTab(m_pageWidgets[i], QString::fromLatin1(pages[i].title));
        else if (!on && index >= 0)
            m_tabs->removeTab(index);
    }
    // Re-added tabs take their enabled state from the current activity table.
    applyActivities();
    // The log is shown only together with the advanced tools.
    m_log->setVisible(on);
    for (const std::unique_ptr<Page> &page : m_pages)
        page->showAdvancedTools(on);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The event is accepted only when closeAllowed agrees; otherwise the window stays open.
    if (closeAllowed(this, *m_workbench, *m_prompter, recording()))
        event->accept();
    else
        event->ignore();
}
