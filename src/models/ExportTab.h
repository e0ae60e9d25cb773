#pragma once

#include <QObject>

class QLabel;
class QWidget;

// The Export tab: what the VCM file is for, and the summary of the model that an export would write.
class ExportTab : public QObject
{
    Q_OBJECT
public:
    explicit ExportTab(QWidget *content, QObject *parent = nullptr);

    // Shows the held model's summary (the Live Test tab's model line).
    void setModelSummary(const QString &summary);

private:
    QLabel *m_info = nullptr;
};
