/*
 * Records each prompt it is asked to show and answers it from queues that the test fills
 * beforehand. Message boxes and the three single-path dialogs go into one ordered list, so their
 * order across kinds is kept. File lists, item choices, detail messages and custom dialogs are
 * recorded in separate public lists. An empty queue gives a fixed fallback: the default button, a
 * null string, an empty list or a rejected dialog.
 */
#include "ScriptedPrompter.h"

#include <QDialog>

// Includes the captions of open, save and folder dialogs as well as message titles, in the order
// they were shown. It leaves out openFiles, chooseItem, details and runDialog, which have their
// own records.
QStringList ScriptedPrompter::titles() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out << s.title;
    return out;
}

QStringList ScriptedPrompter::messageTexts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        if (s.kind == Kind::Message)
            out << s.text;
    return out;
}

// Queued answers are discarded as well as records, so answers left unused by an earlier step
// cannot answer a later prompt.
void ScriptedPrompter::clear()
{
    m_shown.clear();
    m_buttons.clear();
    m_texts.clear();
    files.clear();
    choices.clear();
    choicesShown.clear();
    detailsShown.clear();
    dialogs.clear();
    dialogTitles.clear();
    fileCaptions.clear();
    lastDirectory.clear();
    lastFilter.clear();
}

QMessageBox::StandardButton ScriptedPrompter::message(QWidget *, QMessageBox::Icon icon, const QString &title,
                                                      const QString &text, QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    m_shown.append({Kind::Message, icon, title, text, buttons, defaultButton});
    // With nothing queued, a box shown with default Yes returns Yes; otherwise the oldest queued
    // button wins, whatever buttons the box offers.
    return m_buttons.isEmpty() ? defaultButton : m_buttons.dequeue();
}

QString ScriptedPrompter::nextText(Kind kind, const QString &caption, const QString &text)
{
    // File and folder dialogs have no icon or buttons; the directory or proposed path goes into
    // the text field.
    m_shown.append({kind, QMessageBox::NoIcon, caption, text, {}, QMessageBox::NoButton});
    return m_texts.isEmpty() ? QString() : m_texts.dequeue();
}

QString ScriptedPrompter::openFile(QWidget *, const QString &caption, const QString &directory, const QString &)
{
    return nextText(Kind::OpenFile, caption, directory);
}

QString ScriptedPrompter::saveFile(QWidget *, const QString &caption, const QString &proposedPath, const QString &)
{
    return nextText(Kind::SaveFile, caption, proposedPath);
}

QString ScriptedPrompter::chooseDirectory(QWidget *, const QString &caption, const QString &directory)
{
    return nextText(Kind::Directory, caption, directory);
}

QStringList ScriptedPrompter::openFiles(QWidget *, const QString &caption, const QString &directory,
                                        const QString &filter)
{
    fileCaptions << caption;
    lastDirectory = directory;
    lastFilter = filter;
    // An empty list is the cancel answer, both when nothing is queued and when the queued list
    // itself is empty.
    return files.isEmpty() ? QStringList() : files.dequeue();
}

QString ScriptedPrompter::chooseItem(QWidget *, const QString &title, const QString &label, const QStringList &items,
                                     int initial)
{
    choicesShown.append({title, label, items, initial});
    return choices.isEmpty() ? QString() : choices.dequeue();
}

void ScriptedPrompter::informationWithDetails(QWidget *, const QString &title, const QString &text,
                                              const QString &details)
{
    detailsShown.append({title, text, details});
}

bool ScriptedPrompter::runDialog(QDialog &dialog)
{
    dialogTitles << dialog.windowTitle();
    // The title is recorded even when no answer is queued. Short-circuiting dequeues only from a
    // non-empty queue, and the dequeued function may fill the dialog in before its return value
    // decides acceptance.
    return !dialogs.isEmpty() && dialogs.dequeue()(dialog);
}
