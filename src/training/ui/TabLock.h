#pragma once

#include <QList>

class QTabWidget;
class QWidget;

// Keeps only one main tab usable while a run is active: lock() remembers whether each tab was enabled and
// disables every tab but the one holding `page`; unlock() gives every tab its remembered state back.
// Outside a tab widget (a tab tested on its own) both do nothing.
class TabLock
{
public:
    void lock(QWidget *page);
    void unlock();

private:
    QTabWidget *m_tabs = nullptr;
    QList<bool> m_enabled;
};
