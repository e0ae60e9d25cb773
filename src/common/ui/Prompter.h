#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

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
};
