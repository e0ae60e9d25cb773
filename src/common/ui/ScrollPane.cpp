/*
 * Builds a scroll area with a named content widget whose vertical layout grows with the area.
 */
#include "common/ui/ScrollPane.h"

#include <QScrollArea>
#include <QVBoxLayout>

QScrollArea *scrollPane(const QString &scrollName, const QString &contentName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(scrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(contentName);
    (new QVBoxLayout(content))->setContentsMargins(6, 4, 6, 4);
    scroll->setWidget(content);
    return scroll;
}
