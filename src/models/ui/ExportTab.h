#pragma once

#include "common/ui/Page.h"

#include <QObject>

class Prompter;
class QLabel;
class QWidget;
class Workbench;

// The Export tab: what the VCM file is for, the summary of the model that an export would write, and the
// export command, which writes the held model package as one VCM file after checking that it still fits
// the saved project.
class ExportTab : public QObject, public Page
{
    Q_OBJECT
public:
    // Shows the summary of the Workbench's held model (the Live Test tab's model line).
    ExportTab(Workbench &workbench, Prompter &prompter, QWidget *content);

    // "Export VCM...": the checks in order, the save dialog, the atomic write.
    void exportModel();

private:
    // The model still fits the project (vocabulary, band, dataset), or the user accepts that it does not.
    bool modelFitsProject();
    // The destination chosen by the user, ".vcm" appended and replacing confirmed; empty to stop.
    QString chosenTarget();

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_page;
    QLabel *m_info = nullptr;
};
