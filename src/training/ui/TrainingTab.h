#pragma once

#include "common/ActivityCoordinator.h"
#include "common/ui/Page.h"
#include "project/TrainingOptions.h"
#include "training/ProcessSlot.h"

#include <QObject>
#include <QString>


class Prompter;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TrainedModelsPanel;
class TrainingOptionsPanel;
class Workbench;

// The Training tab: TRAIN turns the saved project and its dataset into a loaded, verified model by running
// the automatic trainer in the Workbench's trainer process, and shows the band, dataset and run status.
// The band and microphone options are the edited project's: its options panel shows the session's value
// and writes the user's changes back into the session.
class TrainingTab : public QObject, public Page
{
    Q_OBJECT
public:
    // Builds the tab on `content`.
    TrainingTab(Workbench &workbench, Prompter &prompter, QWidget *content);
    ~TrainingTab() override;

    void start();
    void stop();
    void restoreDefaultBand();
    void browseInterpreter();
    // The tab became the current tab.
    void enterTab() override;
    bool isRunning() const { return m_running; }

private:
    void buildControls(QWidget *content);
    QWidget *buildConfiguration(QWidget *content);
    QWidget *buildRun(QWidget *content);
    void connectControls();

    bool otherActivityRunning() const;
    bool ensureSavedProject();
    // Verifies the saved dataset and warns when TRAIN would read an Invalid record.
    bool datasetReadyForTraining();
    // Warns and returns false when a class has no TRAIN or no VALIDATION samples.
    bool datasetCoversEveryClass();
    void beginRun(const QString &interpreter, const QString &runDirectory);
    void setRunControls(bool running);
    void onLine(const QByteArray &line);
    void onFinished(const ProcessEnd &end);
    void appendRemainingOutput(const QByteArray &remaining);
    bool loadTrainedModel();
    // The edited project's training options.
    TrainingOptions editedOptions() const;
    void editOptions(const TrainingOptions &options);
    void showEditedOptions();
    void refreshBandStatus();
    void refreshDatasetStatus();
    // Counts the indexed feedback samples the loaded model has not learned from; with `announce`, a rise or
    // fall in the same dataset folder is shown in the summary (another model or folder is a new baseline).
    void followUnseenFeedback(bool announce);
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    ProcessSlot &m_process;
    QWidget *m_page;
    ActivityToken m_activity; // held while TRAIN runs

    TrainingOptionsPanel *m_options = nullptr;
    TrainedModelsPanel *m_models = nullptr;
    QLineEdit *m_python = nullptr;
    QPushButton *m_browse = nullptr;
    QComboBox *m_device = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_bandDefault = nullptr;
    QLabel *m_bandStatus = nullptr;
    QLabel *m_datasetStatus = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QPlainTextEdit *m_log = nullptr;

    bool m_running = false;
    bool m_cancelled = false;
    bool m_passSeen = false;
    bool m_cudaUnavailable = false; // the trainer said CUDA was asked for and is not there
    QString m_runDirectory;
    struct {
        QString datasetDir;
        int count = 0;
    } m_unseenFeedback; // what followUnseenFeedback last counted
};
