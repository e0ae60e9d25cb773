#pragma once

#include "common/ui/RunConsole.h"
#include "features/AugmentationSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class Prompter;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Workbench;

// "Prepare features" on the Advanced training tab and the one preparation flow behind it and behind
// "Prepare augmented features": the refusals, the verified scan, the window-modal progress dialog with
// Cancel, the dataset-operation activity, the status texts and the log lines of the tab. The log and the
// progress bar are the page's run console (trainLog, trainProgress).
class FeaturePreparationPanel : public QObject
{
    Q_OBJECT
public:
    // Adds the button and featureStatus to the page's content, after the console's environment group.
    FeaturePreparationPanel(Workbench &workbench, Prompter &prompter, QWidget *content, const RunConsole &console);

    // Prepares a run (augmented when settings are given); augStatus, when given, shows the augmented
    // outcome. Returns the new manifest path, or an empty text when nothing was published.
    QString prepare(const std::optional<AugmentationSettings> &augmentation, QLabel *augStatus = nullptr);
    // Another run writes into the console: Prepare features waits until it ends.
    void consoleRunning(bool running);

private:
    bool preparationAllowed() const;
    void warn(const QString &title, const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_content;
    RunConsole m_console;
    QPushButton *m_prepare = nullptr;
    QLabel *m_status = nullptr;
};
