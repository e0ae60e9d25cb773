#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The dialogs of the Dataset tab beyond plain message boxes and single-file choices: several WAV files,
// a choice from a list, and an information box with detailed text. Tests answer them from a script.
class DatasetPrompts
{
public:
    virtual ~DatasetPrompts() = default;

    // The chosen files in the dialog's order; empty on cancel.
    virtual QStringList openFiles(QWidget *parent, const QString &caption, const QString &directory,
                                  const QString &filter) = 0;
    // A non-editable choice list; a null text on cancel.
    virtual QString chooseItem(QWidget *parent, const QString &title, const QString &label,
                               const QStringList &items, int initial) = 0;
    // An information box with an OK button and the details behind "Show Details...".
    virtual void informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                        const QString &details) = 0;
};

// The real dialogs of the platform.
class DatasetDialogs : public DatasetPrompts
{
public:
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &directory,
                          const QString &filter) override;
    QString chooseItem(QWidget *parent, const QString &title, const QString &label, const QStringList &items,
                       int initial) override;
    void informationWithDetails(QWidget *parent, const QString &title, const QString &text,
                                const QString &details) override;
};
