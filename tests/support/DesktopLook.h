#pragma once

#include "app/Look.h"

#include <QApplication>
#include <QFont>

// The look the program starts with on a desktop: its font decides the sizes of every page. The offscreen
// platform's default font is 12 pt; a desktop's is 9 or 10, which the program raises to 10.
inline void applyDesktopLook()
{
    applyApplicationLook(*qApp);
    QFont font = QApplication::font();
    font.setPointSizeF(10.0);
    QApplication::setFont(font);
}
