/*
 * Builds the message helpers on the single virtual message call, so a test prompter that answers
 * only message also covers these helpers. DialogPrompter maps each call onto a modal Qt message
 * box, file dialog, input dialog or the caller's own dialog, and returns the user's answer.
 */
#include "common/ui/Prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

void Prompter::information(QWidget *parent, const QString &title, const QString &text)
{
    // The box has only an OK button, so the returned button carries no choice and is dropped.
    message(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton Prompter::question(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton)
{
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

bool Prompter::confirm(QWidget *parent, const QString &title, const QString &text)
{
    // This relies on question's Yes|No buttons with No as the default; any answer other than Yes
    // counts as refusal.
    return question(parent, title, text) == QMessageBox::Yes;
}

QMessageBox::StandardButton DialogPrompter::message(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                                    const QString &text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // exec returns the value of the clicked standard button, which is cast back to the enum the
    // interface promises.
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
    // No selected-filter pointer is passed, so which filter the user picked is not reported back.
    return QFileDialog::getSaveFileName(parent, caption, proposedPath, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString DialogPrompter::chooseDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

QStringList DialogPrompter::openFiles(QWidget *parent, const QString &caption, const QString &directory,
                                      const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

QString DialogPrompter::chooseItem(QWidget *parent, const QString &title, const QString &label,
                                   const QStringList &items, int initial)
{
    bool ok = false;
    // The false argument makes the list non-editable. When ok is false the user cancelled, and the
    // null QString lets callers tell that apart from a chosen item.
    const QString chosen = QInputDialog::getItem(parent, title, label, items, initial, false, &ok);
    return ok ? chosen : QString();
}

void DialogPrompter::informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                            const QString &details)
{
    // Unlike message, the details text needs a box object of its own, so this call does not go
    // through message.
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool DialogPrompter::runDialog(QDialog &dialog)
{
    // Any result other than Accepted, including a rejected or closed dialog, gives false.
    return dialog.exec() == QDialog::Accepted;
}
