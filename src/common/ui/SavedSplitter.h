#pragma once

#include <QList>
#include <QPointer>
#include <QSplitter>

// A splitter whose pane sizes persist under a settings key: given its stretch factors, it takes the
// stored state back when there is one that leaves every pane its minimum height, else the default
// sizes; it stores its state again when the page that owns it goes.
class SavedSplitter
{
public:
    SavedSplitter(QSplitter *splitter, const char *settingsKey, const QList<int> &stretch,
                  const QList<int> &defaultSizes);
    ~SavedSplitter();
    SavedSplitter(const SavedSplitter &) = delete;
    SavedSplitter &operator=(const SavedSplitter &) = delete;

private:
    QPointer<QSplitter> m_splitter;
    const char *m_settingsKey;
};
