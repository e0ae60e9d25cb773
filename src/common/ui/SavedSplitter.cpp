/*
 * Gives a splitter its stretch factors and restores its saved sizes when they fit every pane,
 * otherwise the given defaults. It writes the state back to settings on destruction.
 */
#include "common/ui/SavedSplitter.h"

#include "common/Settings.h"
#include "common/ui/SplitterFit.h"

SavedSplitter::SavedSplitter(QSplitter *splitter, const char *settingsKey, const QList<int> &stretch,
                             const QList<int> &defaultSizes)
    : m_splitter(splitter), m_settingsKey(settingsKey)
{
    // Stretch entries beyond the splitter's pane count are ignored.
    for (int i = 0; i < stretch.size() && i < splitter->count(); ++i)
        splitter->setStretchFactor(i, stretch[i]);
    const QByteArray state = settings::value(settingsKey).toByteArray();
    // The defaults apply when nothing is stored, when the state cannot be restored, or when it
    // would squeeze a pane below its minimum.
    if (state.isEmpty() || !splitter->restoreState(state) || !leavesPaneMinimums(splitter, splitter->sizes()))
        splitter->setSizes(defaultSizes);
}

SavedSplitter::~SavedSplitter()
{
    // The QPointer is null if the splitter was destroyed first; nothing is saved then.
    if (m_splitter)
        settings::setValue(m_settingsKey, m_splitter->saveState());
}
