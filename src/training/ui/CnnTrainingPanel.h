#pragma once

#include "training/CnnFeatureRuns.h"

#include <QObject>
#include <QString>

class DiagnosticsConsole;
class Prompter;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class QWidget;
class Workbench;

// The "CNN configuration" group of the Advanced training tab: the compatible feature runs, the network
// and its training settings, and "Train CNN", which checks everything in order before it creates the run
// folder and starts the trainer on the tab's diagnostics console.
class CnnTrainingPanel : public QObject
{
    Q_OBJECT
public:
    CnnTrainingPanel(Workbench &workbench, Prompter &prompter, DiagnosticsConsole &console, QWidget *content);

    QGroupBox *group() const { return m_group; }

    // Lists the compatible runs again (ignored while a dataset operation, a training or the diagnostics
    // process runs) and keeps the selected one when it is still listed.
    CnnFeatureRuns refresh(bool fullVerification);
    // Refreshes and selects the run of that manifest (a run just prepared).
    void selectRun(const QString &manifestPath);
    void start();

signals:
    // A training run is about to start: the stored report and the curves go.
    void trainingStarting();

private:
    void build(QWidget *content);
    bool refuseStart();
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    DiagnosticsConsole &m_console;
    QWidget *m_page;
    QGroupBox *m_group = nullptr;
    QComboBox *m_manifest = nullptr;
    QPushButton *m_refresh = nullptr;
    QSpinBox *m_epochs = nullptr;
    QSpinBox *m_batch = nullptr;
    QDoubleSpinBox *m_learningRate = nullptr;
    QSpinBox *m_seed = nullptr;
    QComboBox *m_architecture = nullptr;
    QPushButton *m_start = nullptr;
};
