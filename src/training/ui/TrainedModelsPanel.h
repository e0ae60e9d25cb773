#pragma once

#include <QGroupBox>

class Prompter;
class QComboBox;
class QLabel;
class QPushButton;
class Workbench;

// The project's trained models on the Training tab: its runs by date and result (failed runs too), loading
// one of them, removing the folders failed runs left, and Evaluate TEST for the loaded model.
class TrainedModelsPanel : public QGroupBox
{
    Q_OBJECT
public:
    TrainedModelsPanel(Workbench &workbench, Prompter &prompter, QWidget *parent);

    // Rereads the runs of the saved project and the loaded model's stored TEST result.
    void refresh();
    // TRAIN runs into runFolder (empty: TRAIN ended): nothing here may start, and that folder reads as in progress
    // instead of as a failed run.
    void setTrainingRun(const QString &runFolder);

private:
    QString checkpointsDir() const;
    void loadSelected();
    void removeFailedRuns();
    void evaluateTest();
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    QComboBox *m_runs;
    QPushButton *m_load;
    QPushButton *m_removeFailed;
    QPushButton *m_evaluate;
    QLabel *m_testResult;
    bool m_trainingActive = false;
    QString m_trainingRun;
};
