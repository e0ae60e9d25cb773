#pragma once

#include "common/ActivityCoordinator.h"
#include "common/ui/Page.h"
#include "common/ui/RunConsole.h"
#include "training/LineProtocol.h"
#include "training/ProcessSlot.h"
#include "training/ui/DiagnosticsConsole.h"

#include <QObject>
#include <QString>

#include <memory>

class CnnTrainingPanel;
class Prompter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class ValidationPage;
class Workbench;

// The process controls of the "Advanced training (legacy)" tab: the interpreter and backend, the
// environment probe ("Check environment"), Stop, the status line, the progress bar and the log beside the
// validation page. Every diagnostics run (probe, CNN training, validation evaluation) goes through
// startRun() and ends with the same finishing steps. The CNN configuration group and the validation page
// are their own classes: they receive the tab as their DiagnosticsConsole, and the tab passes them what a
// run reports.
class AdvancedTrainingTab : public QObject, public DiagnosticsConsole, public Page
{
    Q_OBJECT
public:
    // `watchdogMs` limits the probe and evaluation runs (180 s in the application).
    AdvancedTrainingTab(Workbench &workbench, Prompter &prompter, QWidget *content, int watchdogMs = kWatchdogMs);
    ~AdvancedTrainingTab() override;

    void runProbe();
    void stop();
    void browseInterpreter();
    // The tab became current: the feature runs are listed again, the completed runs too when the
    // validation page shows.
    void enterTab() override;
    CnnTrainingPanel &cnnPanel() { return *m_cnn; }
    // The environment group, log and progress bar that other panels of the page write into.
    RunConsole console() const;

    // DiagnosticsConsole. While a run starts the validation page is disabled too.
    void beginRunDisplay(const QString &status, const QString &header, int progressMaximum) override;
    void appendLog(const QString &text) override;
    QString interpreterPath() const override;
    QString backendArgument() const override;
    void saveInterpreter() override;
    int watchdogMs() const override { return m_watchdogMs; }
    // Starts a diagnostics run; CNN training and evaluation also lock the other main tabs.
    void startRun(DiagnosticsRunKind kind, ProcessRun run) override;
    bool isRunning() const override { return m_process.isRunning(); }

signals:
    // One SNX_METRIC row of a CNN training run.
    void metricReceived(const MetricRow &row);
    // The SNX_VALIDATION report of an evaluation.
    void validationReceived(const ReceivedValidation &report);
    // A run ended: its result and the kind it was.
    void runFinished(DiagnosticsRunKind kind, bool success);
    // A run began or ended: other controls of the page that use the run console wait while it runs.
    void runningChanged(bool running);
    // Analyze error: a validation sample for the Signal Analysis tab.
    void analysisRequested(const QByteArray &pcm, quint32 rate, quint32 channels, const QString &label);

private:
    void buildControls(QWidget *content);
    void connectControls();
    void setRunControls(bool running);
    void resetStatus();
    void onLine(const QByteArray &line);
    void onFinished(const ProcessEnd &end);
    void finishRun(const DiagnosticsResult &result);
    void warn(const QString &title, const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    ProcessSlot &m_process;
    QWidget *m_page;
    int m_watchdogMs;
    ActivityToken m_activity; // held while the diagnostics process runs

    QLineEdit *m_python = nullptr;
    QPushButton *m_browse = nullptr;
    QComboBox *m_backend = nullptr;
    QPushButton *m_probe = nullptr;
    QPushButton *m_stop = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QWidget *m_environment = nullptr;
    QTabWidget *m_views = nullptr;
    std::unique_ptr<CnnTrainingPanel> m_cnn;
    std::unique_ptr<ValidationPage> m_validation;

    DiagnosticsRunKind m_kind = DiagnosticsRunKind::Probe;
    bool m_passSeen = false;
};
