#pragma once

#include <QObject>

class QLabel;
class QWidget;
class Workbench;

// The Export tab: what the VCM file is for, and the summary of the model that an export would write.
class ExportTab : public QObject
{
    Q_OBJECT
public:
    // Shows the summary of the Workbench's held model (the Live Test tab's model line).
    ExportTab(Workbench &workbench, QWidget *content);

private:
    QLabel *m_info = nullptr;
};
