#pragma once

#include "common/ui/Page.h"
#include "live/LiveSessionSource.h"
#include "report/ModelReport.h"

#include <QObject>

class Prompter;
class QLabel;
class QTextBrowser;
class QWidget;
class Workbench;

// The Model Report tab: the read-only report of the loaded model, rebuilt on Refresh and whenever the
// held model changes, copied to the clipboard or exported as one HTML file.
class ModelReportTab : public QObject, public Page
{
    Q_OBJECT
public:
    ModelReportTab(Workbench &workbench, Prompter &prompter, QWidget *content, const LiveSessionSource &live);

    void refresh();
    // Opening the page shows the live counters as they are now, at the place the reader left.
    void enterTab() override;
    void copy();
    void exportReport();

    const ModelReport &report() const { return m_report; }

private:
    ModelReportContext context() const;

    Workbench &m_workbench;
    Prompter &m_prompter;
    const LiveSessionSource &m_live;
    QWidget *m_page;
    QTextBrowser *m_browser = nullptr;
    QLabel *m_status = nullptr;
    ModelReport m_report;
};
