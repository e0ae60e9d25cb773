/*
 * Sets the high-DPI attributes before the QApplication exists, applies the look, shows the window,
 * runs the loop.
 */
#include "app/Look.h"
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    applyApplicationLook(app);
    MainWindow window;
    window.show();
    return app.exec();
}
