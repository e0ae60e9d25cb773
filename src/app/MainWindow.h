#pragma once

#include "workbench/Workbench.h"

#include <QMainWindow>

#include <memory>

class DatasetTab;
class ExportTab;
class LiveTestTab;
class ModelReportTab;
class Prompter;
class ProjectTab;
class GuidedRecordingPanel;
class RecordingTab;
class SignalAnalysisTab;
class AdvancedTrainingTab;
class AugmentationTab;
class FeaturePreparationPanel;
class TrainingTab;
class VoiceAnalysisTab;
class QAction;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QWidget;

// The main window frame and the composition root: it builds the header, the tabs, the menus and the
// log panel, creates the Workbench and every tab controller on it, and runs the advanced-tools switch
// and the close guards.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The window uses the real dialogs unless a prompter is given (tests pass a scripted one).
    explicit MainWindow(Prompter *prompter = nullptr);
    ~MainWindow() override;

    Workbench &workbench() { return *m_workbench; }
    VoiceAnalysisTab &voiceAnalysis() { return *m_voice; }
    ProjectTab &project() { return *m_project; }
    RecordingTab &recording() { return *m_recording; }
    LiveTestTab &liveTest() { return *m_live; }
    DatasetTab &dataset() { return *m_dataset; }

    // The scrollable content widget of a main tab page (by the page's object name).
    QWidget *tabContent(const QString &pageName) const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void buildHeader(QWidget *central);
    void buildTabs(QWidget *central);
    void buildRecordingFrame();
    void buildMenus();
    void buildLog();
    void markPrimaryButtons();
    void restoreGeometryOrFitScreen();
    void restoreSplitters();
    void saveSplitters();
    void buildTabContents();
    void buildTrainingTabs();
    void followLiveTestTab();
    void applyActivities();
    void connectDatasetTab();
    // Opens a clip in the Signal Analysis tab and shows that tab.
    void showInAnalysis(const QByteArray &pcm, quint32 rate, quint32 channels, const QString &label);

    void buildVoiceTab();

    void setAdvancedTools(bool on);
    bool closeAllowed();
    void openHelp(int page);
    void showAbout();

    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter *m_prompter;
    std::unique_ptr<Workbench> m_workbench;
    std::unique_ptr<ProjectTab> m_project;
    std::unique_ptr<RecordingTab> m_recording;
    std::unique_ptr<GuidedRecordingPanel> m_guided;
    std::unique_ptr<SignalAnalysisTab> m_analysis;
    std::unique_ptr<DatasetTab> m_dataset;
    std::unique_ptr<LiveTestTab> m_live;
    std::unique_ptr<ExportTab> m_export;
    std::unique_ptr<ModelReportTab> m_modelReport;
    std::unique_ptr<TrainingTab> m_training;
    std::unique_ptr<AdvancedTrainingTab> m_advancedTraining;
    std::unique_ptr<FeaturePreparationPanel> m_featurePreparation;
    std::unique_ptr<AugmentationTab> m_augmentation;
    std::unique_ptr<VoiceAnalysisTab> m_voice;

    QTabWidget *m_tabs = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QAction *m_advanced = nullptr;
    QLabel *m_recordingIntro = nullptr;
    QSplitter *m_recordingSplitter = nullptr;
    QWidget *m_wavPane = nullptr;
    bool m_liveTabShown = false; // the Live Test tab is the current tab
    QList<QWidget *> m_advancedPages; // Dataset, Signal Analysis, Augmentation, Advanced training
    QList<QWidget *> m_pages;
};
