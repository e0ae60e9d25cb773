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
    // Its preferred height would make a page of height-for-width texts taller than the window: it takes the
    // height left, down to its minimum.
    log->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    return log;
}
