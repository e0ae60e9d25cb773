#include "common/ui/SplitterFit.h"

#include <QEvent>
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

// Keeps a scroll pane as high as its content while the content changes (texts that gain lines,
// sections shown or hidden).
class PaneHeightKeeper : public QObject
{
public:
    PaneHeightKeeper(QScrollArea *pane) : QObject(pane), m_pane(pane) { pane->widget()->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest && watched == m_pane->widget())
            m_pane->setMinimumHeight(contentHeight(m_pane));
        return false;
    }

private:
    QScrollArea *m_pane;
};

} // namespace

void fitPanesToContent(QSplitter *splitter)
{
    splitter->setChildrenCollapsible(false);
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget *pane = splitter->widget(i);
        pane->setMinimumHeight(contentHeight(pane));
        auto *scroll = qobject_cast<QScrollArea *>(pane);
        if (scroll && scroll->widget())
            new PaneHeightKeeper(scroll);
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
