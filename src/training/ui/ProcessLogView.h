#pragma once

#include <QPlainTextEdit>

// The read-only log of an interpreter run: system fixed-width font, at most `maxBlocks` lines.
QPlainTextEdit *processLogView(const QString &name, int maxBlocks, const QString &toolTip, QWidget *parent);
