#pragma once

#include "common/ui/Prompter.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QVariant>

#include <functional>

// A Prompter for tests: records every dialog it is asked to show and answers from a script.
// Message boxes take the next queued button (the default button when none is queued); file and folder
// dialogs take the next queued text (cancel when none is queued).
class ScriptedPrompter : public Prompter
{
public:
    enum class Kind { Message, OpenFile, SaveFile, Directory };

    struct Shown {
        Kind kind;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title; // message title or dialog caption
        QString text;  // message text, proposed path/directory or label
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    struct Choice {
        QString title;
        QString label;
        QStringList items;
        int initial = -1;
    };
    struct Details {
        QString title;
        QString text;
        QString details;
    };

    // Answers and records of the file-list, choice and details dialogs.
    QQueue<QStringList> files; // answers of openFiles (empty: cancel)
    QQueue<QString> choices;   // answers of chooseItem (null: cancel)
    QList<Choice> choicesShown;
    QList<Details> detailsShown;
    QStringList fileCaptions;
    QString lastDirectory;
    QString lastFilter;
    // Answers of runDialog in order: each fills in the dialog and says whether it is accepted (none
    // queued: rejected). The dialog's window titles are recorded.
    QQueue<std::function<bool(QDialog &)>> dialogs;
    QStringList dialogTitles;

    void answerButton(QMessageBox::StandardButton button) { m_buttons.enqueue(button); }
    // A null QString means "cancel".
    void answerText(const QString &text) { m_texts.enqueue(text); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList titles() const;
    QStringList messageTexts() const;
    void clear();

    QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                        const QString &text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &directory,
                     const QString &filter) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &proposedPath,
                     const QString &filter) override;
    QString chooseDirectory(QWidget *parent, const QString &caption, const QString &directory) override;
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &directory,
                          const QString &filter) override;
    QString chooseItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                       int initial) override;
    void informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                const QString &details) override;
    bool runDialog(QDialog &dialog) override;

private:
    QString nextText(Kind kind, const QString &caption, const QString &text);

    QList<Shown> m_shown;
    QQueue<QMessageBox::StandardButton> m_buttons;
    QQueue<QString> m_texts;
};
