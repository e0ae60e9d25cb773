#include "training/ui/ProcessLogView.h"

#include <QFontDatabase>

QPlainTextEdit *processLogView(const QString &name, int maxBlocks, const QString &toolTip, QWidget *parent)
{
    auto *log = new QPlainTextEdit(parent);
    log->setObjectName(name);
    log->setReadOnly(true);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->setMaximumBlockCount(maxBlocks);
    log->setToolTip(toolTip);
    return log;
}
