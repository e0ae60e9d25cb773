#include "common/ui/SplitterFit.h"

#include <QScrollArea>
#include <QSplitter>

namespace {

int contentHeight(QWidget *pane)
{
    auto *scroll = qobject_cast<QScrollArea *>(pane);
    if (!scroll || !scroll->widget())
        return pane->minimumSizeHint().height();
    const int frame = 2 * scroll->frameWidth();
    return scroll->widget()->sizeHint().height() + frame;
}

} // namespace

void fitPanesToContent(QSplitter *splitter)
{
    splitter->setChildrenCollapsible(false);
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget *pane = splitter->widget(i);
        pane->setMinimumHeight(contentHeight(pane));
    }
}

bool leavesPaneMinimums(const QSplitter *splitter, const QList<int> &sizes)
{
    for (int i = 0; i < splitter->count(); ++i) {
        const QWidget *pane = splitter->widget(i);
        if (pane->isHidden())
            continue;
        if (i >= sizes.size() || sizes[i] < pane->minimumHeight())
            return false;
    }
    return true;
}
