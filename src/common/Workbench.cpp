/*
 * Holds the prompter, window and busy flags for the tabs, and relays each log line through
 * logLine.
 */
#include "common/Workbench.h"

Workbench::Workbench(Prompter &prompter, QWidget *window)
    : m_prompter(prompter), m_window(window)
{
}

void Workbench::log(const QString &line)
{
    emit logLine(line);
}
