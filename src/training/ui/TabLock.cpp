/*
 * Finds the nearest QTabWidget above a page and enables only the tab holding it, storing each
 * tab's previous enabled flag by index so unlock can restore them in the same order.
 */
#include "training/ui/TabLock.h"

#include <QTabWidget>

namespace {

QTabWidget *enclosingTabs(QWidget *widget)
{
    // Starts at the parent, so a QTabWidget passed as the widget itself is not matched; a null
    // widget yields null.
    for (QWidget *parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent))
            return tabs;
    }
    return nullptr;
}

} // namespace

void TabLock::lock(QWidget *page)
{
    m_tabs = enclosingTabs(page);
    m_enabled.clear();
    if (!m_tabs)
        return;
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget *tab = m_tabs->widget(i);
        m_enabled << m_tabs->isTabEnabled(i);
        // A tab counts as holding the page when it is the page or any ancestor of it, so nested
        // pages keep their tab.
        m_tabs->setTabEnabled(i, tab == page || tab->isAncestorOf(page));
    }
}

void TabLock::unlock()
{
    if (!m_tabs)
        return;
    // Stops at the shorter of the tab count and the stored list, so a changed tab count cannot
    // index past either.
    for (int i = 0; i < m_tabs->count() && i < m_enabled.size(); ++i)
        m_tabs->setTabEnabled(i, m_enabled[i]);
    m_tabs = nullptr;
    m_enabled.clear();
}
