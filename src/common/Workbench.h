#pragma once

#include "common/BusyFlags.h"

#include <QObject>
#include <QString>

class Prompter;
class QWidget;

// State that several tabs share, with one home: the dialog seam, the busy flags and the log.
// MainWindow owns it and hands it to every tab controller.
class Workbench : public QObject
{
    Q_OBJECT
public:
    Workbench(Prompter &prompter, QWidget *window);

    Prompter &prompter() const { return m_prompter; }
    QWidget *window() const { return m_window; }
    BusyFlags &busy() { return m_busy; }
    const BusyFlags &busy() const { return m_busy; }

    // Appends one line to the log panel.
    void log(const QString &line);

signals:
    void logLine(const QString &line);

private:
    Prompter &m_prompter;
    QWidget *m_window;
    BusyFlags m_busy;
};
