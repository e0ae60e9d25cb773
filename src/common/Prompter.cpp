/*
 * Prompter's information, warning, critical and question calls all go through the single message()
 * call, each with a fixed icon, and Ok as the only button for the first three. DialogPrompter
 * implements message() with a modal QMessageBox. Its file, folder, item and text choosers use
 * QFileDialog and QInputDialog.
 */
#include "common/Prompter.h"

#include <QFileDialog>
#include <QInputDialog>

void Prompter::information(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::critical(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Prompter::question(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

bool Prompter::confirm(QWidget *parent, const QString &title, const QString &text)
{
    // Any answer but Yes counts as no.
    return question(parent, title, text) == QMessageBox::Yes;
}

QMessageBox::StandardButton DialogPrompter::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // exec() returns the pressed button's standard value as an int, so it is cast back to the
    // enum.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString DialogPrompter::openFile(QWidget *parent, const QString &caption, const QString &directory,
                                 const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString DialogPrompter::saveFile(QWidget *parent, const QString &caption, const QString &proposedPath,
                                 const QString &filter)
{
    // DontConfirmOverwrite leaves the decision about an existing file to the caller.
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString DialogPrompter::chooseDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

bool DialogPrompter::chooseItem(QWidget *parent, const QString &title, const QString &label,
                                const QStringList &items, int current, QString *chosen)
{
    bool ok = false;
    // The false argument makes the list non-editable, so only one of items can be chosen.
    const QString item = QInputDialog::getItem(parent, title, label, items, current, false, &ok);
    // The out value is written only when the dialog is accepted, so a cancel keeps what the caller
    // had.
    if (ok)
        *chosen = item;
    return ok;
}

bool DialogPrompter::getText(QWidget *parent, const QString &title, const QString &label, const QString &initial,
                             QString *text)
{
    bool ok = false;
    const QString value = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    // As in chooseItem, a cancelled dialog leaves *text unchanged.
    if (ok)
        *text = value;
    return ok;
}
