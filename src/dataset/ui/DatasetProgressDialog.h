#pragma once

#include "dataset/DatasetProgress.h"

#include <QProgressDialog>

// The window-modal progress dialog of a long dataset pass: "Cancel", shown after 500 ms, neither reset
// nor closed automatically. The pass polls it between files; it closes when this object goes.
class DatasetProgressDialog
{
public:
    DatasetProgressDialog(QWidget *parent, const QString &label, int total);
    ~DatasetProgressDialog();

    // Shows done of total and answers whether the pass may go on.
    bool report(int done, int total);

private:
    QProgressDialog m_dialog;
};
