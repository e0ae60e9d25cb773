#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// Every message box and file or folder dialog of the program goes through a Prompter, so that
// tests can answer dialogs in order and check exactly which titles and texts were shown.
class Prompter
{
public:
    virtual ~Prompter() = default;

    virtual QMessageBox::StandardButton message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                const QString &text, QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton) = 0;
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &directory,
                             const QString &filter) = 0;
    // The dialog never asks about replacing an existing file: callers decide that themselves.
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &proposedPath,
                             const QString &filter) = 0;
    virtual QString chooseDirectory(QWidget *parent, const QString &caption, const QString &directory) = 0;
    // The chosen files in the dialog's order; empty on cancel.
    virtual QStringList openFiles(QWidget *parent, const QString &caption, const QString &directory,
                                  const QString &filter) = 0;
    // A non-editable choice list; a null text on cancel.
    virtual QString chooseItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                               int initial) = 0;
    // An information box with an OK button and the details behind "Show Details...".
    virtual void informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                        const QString &details) = 0;
    // A dialog of the program's own, run modally; true when it was accepted.
    virtual bool runDialog(QDialog &dialog) = 0;

    void information(QWidget *parent, const QString &title, const QString &text);
    void warning(QWidget *parent, const QString &title, const QString &text);
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::No);
    bool confirm(QWidget *parent, const QString &title, const QString &text); // Yes/No, default No
};

// The real dialogs of the platform.
class DialogPrompter : public Prompter
{
public:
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
};
