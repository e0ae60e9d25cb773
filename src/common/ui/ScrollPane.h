#pragma once

class QScrollArea;
class QString;
class QWidget;

// A frameless, widget-resizable scroll area named `scrollName` whose content widget, named `contentName`,
// carries a vertical layout.
QScrollArea *scrollPane(const QString &scrollName, const QString &contentName, QWidget *parent);
