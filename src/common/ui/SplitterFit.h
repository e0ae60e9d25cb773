#pragma once

#include <QList>

class QSplitter;

// Splitter panes that never hide their content: each pane is at least as high as its content wants
// (a scroll area's content included), and panes do not collapse. A window too small for all of them
// scrolls the page instead.
void fitPanesToContent(QSplitter *splitter);

// True when sizes give every visible pane of the splitter at least its minimum height.
bool leavesPaneMinimums(const QSplitter *splitter, const QList<int> &sizes);
