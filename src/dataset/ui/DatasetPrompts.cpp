/*
 * Implements the prompt interface with the platform's standard Qt dialogs, each run modally over
 * the given parent.
 */
#include "dataset/ui/DatasetPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

QStringList DatasetDialogs::openFiles(QWidget *parent, const QString &caption, const QString &directory,
                                      const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, directory, filter);
}

QString DatasetDialogs::chooseItem(QWidget *parent, const QString &title, const QString &label,
                                   const QStringList &items, int initial)
{
    bool ok = false;
    // The false argument makes the list non-editable, so only listed names come back. On cancel ok
    // stays false and a null QString is returned.
    const QString chosen = QInputDialog::getItem(parent, title, label, items, initial, false, &ok);
    return ok ? chosen : QString();
}

void DatasetDialogs::informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                            const QString &details)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // The details are hidden behind the box's expandable section until the user opens it.
    box.setDetailedText(details);
    box.exec();
}
