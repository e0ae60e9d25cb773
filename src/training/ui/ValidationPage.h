#pragma once

#include "audio/PcmClip.h"
#include "training/LineProtocol.h"
#include "training/TrainingRunDiscovery.h"
#include "training/ValidationReport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class CnnTrainingPanel;
class DiagnosticsConsole;
class Prompter;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTabWidget;
class QWidget;
class TrainingPlot;
class Workbench;

// The "Validation / compare runs" page of the Advanced training tab: the completed runs, their learning
// curves, the evaluation of one run on VALIDATION with its confusion matrix and error list, and the way
// from an error to its recording (played, or analysed in Signal Analysis).
class ValidationPage : public QObject
{
    Q_OBJECT
public:
    ValidationPage(Workbench &workbench, Prompter &prompter, DiagnosticsConsole &console, CnnTrainingPanel &cnn,
                   QTabWidget *views);

    QWidget *page() const { return m_page; }
    TrainingPlot *plot() const { return m_plot; }

    // Lists the completed compatible runs again (ignored while a run is active).
    void discover();
    // Discovery when the page shows, nothing runs and the stored report is empty or of another project.
    void pageShown();
    void evaluate();
    void playError();
    void analyzeError();

    // What a diagnostics run reports: a metric row of a CNN training run, the validation report of an
    // evaluation, and the end of a run.
    void appendMetric(const MetricRow &row);
    void keepReport(const ReceivedValidation &report) { m_report = report; }
    void onRunFinished(DiagnosticsRunKind kind, bool success);
    // A CNN training run is about to start: the stored report and the curves go.
    void startNewRun();

signals:
    void analysisRequested(const QByteArray &pcm, quint32 rate, quint32 channels, const QString &label);

private:
    void build();
    void connectControls();
    void showCurves();
    void clearReport();
    void showReport();
    bool reportMatchesSelection() const;
    // The recording of the selected error row, or nothing after a message.
    bool selectedErrorSample(PcmClip *clip, QString *sampleId, QString *wavPath);
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    DiagnosticsConsole &m_console;
    CnnTrainingPanel &m_cnn;
    QTabWidget *m_views;
    QWidget *m_page = nullptr;
    QComboBox *m_run = nullptr;
    QComboBox *m_compare = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_evaluate = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_analyze = nullptr;
    QLabel *m_summary = nullptr;
    TrainingPlot *m_plot = nullptr;
    QTableWidget *m_matrix = nullptr;
    QTableWidget *m_errors = nullptr;

    QStringList m_notes;
    ReceivedValidation m_report; // the last SNX_VALIDATION report
    QString m_reportRun;         // the run and project it belongs to
    QString m_reportProject;
};
