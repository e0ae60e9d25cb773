#pragma once

#include "app/Pages.h"
#include "workbench/Workbench.h"

#include <QMainWindow>

#include <memory>
#include <vector>

class Page;
class RecordingTab;
class Prompter;
class QAction;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

// The main window: the frame (header, tabs, log, menus, status bar), the Workbench, and the pages of the
// page list, each built by its feature. It applies the activity table to the tabs and File actions, runs
// the advanced-tools switch and the close guards.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The window uses the real dialogs unless a prompter is given (tests pass a scripted one).
    explicit MainWindow(Prompter *prompter = nullptr);
    ~MainWindow() override;

    Workbench &workbench() { return *m_workbench; }
    VoiceAnalysisTab &voiceAnalysis() { return *m_kit->voice; }
    ProjectTab &project() { return *m_kit->project; }
    RecordingTab &recording();
    LiveTestTab &liveTest() { return *m_kit->live; }
    DatasetTab &dataset() { return *m_kit->dataset; }

    // The scrollable content widget of a main tab page (by the page's object name).
    QWidget *tabContent(const QString &pageName) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildFrame();
    void buildHeader(QWidget *central);
    void buildTabs(QWidget *central);
    void buildMenus();
    void buildLog();
    void buildPages();
    void restoreGeometryOrFitScreen();
    void currentPageChanged(int index);
    void applyActivities();
    void setAdvancedTools(bool on);
    QAction *action(const char *name) const;

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter *m_prompter;
    std::unique_ptr<Workbench> m_workbench;
    std::unique_ptr<PageKit> m_kit;
    std::vector<std::unique_ptr<Page>> m_pages; // in the order of the page list
    std::vector<QWidget *> m_pageWidgets;        // the tab page of each
    Page *m_currentPage = nullptr;

    QTabWidget *m_tabs = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QAction *m_advanced = nullptr;
};
