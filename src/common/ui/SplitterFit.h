#pragma once

#include <QList>

class QScrollArea;
class QSplitter;

// Splitter panes that never hide their content: each pane is at least as high as its content wants
// (a scroll area's content included), and panes do not collapse. A window too small for all of them
// scrolls the page instead.
void fitPanesToContent(QSplitter *splitter);

// Keeps a scroll area at least as high as its content, also while the content changes.
void keepContentHeight(QScrollArea *pane);
// Keeps a scroll area at least as wide as its content can be and never scrolls it sideways.
void keepContentWidth(QScrollArea *pane);

// True when sizes give every visible pane of the splitter at least its minimum height (its minimum width
// in a horizontal splitter).
bool leavesPaneMinimums(const QSplitter *splitter, const QList<int> &sizes);
