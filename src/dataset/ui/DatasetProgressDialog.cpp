/*
 * Wraps a QProgressDialog that a long pass polls through report, for both progress and
 * cancellation.
 */
#include "dataset/ui/DatasetProgressDialog.h"

DatasetProgressDialog::DatasetProgressDialog(QWidget *parent, const QString &label, int total)
    : m_dialog(label, QStringLiteral("Cancel"), 0, total, parent)
{
    m_dialog.setObjectName(QStringLiteral("dsProgress"));
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setMinimumDuration(500);
    // With these off, reaching the maximum neither hides the dialog nor clears wasCanceled before
    // the last report.
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
    m_dialog.setValue(0);
}

DatasetProgressDialog::~DatasetProgressDialog()
{
    m_dialog.close();
}

bool DatasetProgressDialog::report(int done, int total)
{
    if (m_dialog.maximum() != total)
        m_dialog.setMaximum(total);
    m_dialog.setValue(done);
    return !m_dialog.wasCanceled();
}
