/*
 * Sets splitter pane minimums from their content so panes never shrink below what they show.
 * contentHeight measures a pane. PaneHeightKeeper re-measures a scroll pane whenever its content
 * relayouts or resizes. leavesPaneMinimums checks a proposed set of sizes against those minimums,
 * which lets a saved state be rejected.
 */
#include "common/ui/SplitterFit.h"

#include <QEvent>
#include <QScrollArea>
#include <QSplitter>

#include <algorithm>

namespace {

// Wrapped texts need the height of the width they are shown at, once the pane has one.
int contentHeight(QWidget *pane)
{
    // A plain widget, or a scroll area without content, is measured by its own minimum size hint.
    auto *scroll = qobject_cast<QScrollArea *>(pane);
    if (!scroll || !scroll->widget())
        return pane->minimumSizeHint().height();
    const int frame = 2 * scroll->frameWidth();
    QWidget *content = scroll->widget();
    const int width = content->width();
    // Before the pane is shown its content width may be 0, so the size hint stands in until a real
    // width exists.
    if (content->hasHeightForWidth() && scroll->isVisible() && width > 0)
        return content->heightForWidth(width) + frame;
    return content->sizeHint().height() + frame;
}

// Keeps a scroll pane as high as its content while the content changes (texts that gain lines,
// sections shown or hidden).
class PaneHeightKeeper : public QObject
{
public:
    // Parenting the keeper to the pane deletes it, and its filter, together with the pane.
    PaneHeightKeeper(QScrollArea *pane) : QObject(pane), m_pane(pane) { pane->widget()->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false lets the content still handle the layout and resize events itself.
        if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) && watched == m_pane->widget())
            m_pane->setMinimumHeight(contentHeight(m_pane));
        return false;
    }

private:
    QScrollArea *m_pane;
};

} // namespace

void fitPanesToContent(QSplitter *splitter)
{
    // Non-collapsible panes keep the minimums set below from being bypassed by dragging a pane to
    // zero.
    splitter->setChildrenCollapsible(false);
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget *pane = splitter->widget(i);
        auto *scroll = qobject_cast<QScrollArea *>(pane);
        if (scroll && scroll->widget())
            keepContentHeight(scroll);
        else
            pane->setMinimumHeight(contentHeight(pane));
    }
}

void keepContentHeight(QScrollArea *pane)
{
    pane->setMinimumHeight(contentHeight(pane));
    new PaneHeightKeeper(pane);
}

void keepContentWidth(QScrollArea *pane)
{
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame is counted on both sides so the content's minimum width fits inside.
    pane->setMinimumWidth(pane->widget()->minimumSizeHint().width() + 2 * pane->frameWidth());
}

bool leavesPaneMinimums(const QSplitter *splitter, const QList<int> &sizes)
{
    for (int i = 0; i < splitter->count(); ++i) {
        const QWidget *pane = splitter->widget(i);
        if (pane->isHidden())
            continue;
        // A horizontal pane also honours its minimum size hint, because a pane with no explicit
        // minimum width has minimumWidth 0.
        const int minimum = splitter->orientation() == Qt::Vertical
            ? pane->minimumHeight()
            : std::max(pane->minimumWidth(), pane->minimumSizeHint().width());
        // A sizes list shorter than the pane count fails as soon as a visible pane has no entry.
        if (i >= sizes.size() || sizes[i] < minimum)
            return false;
    }
    return true;
}
