#pragma once

// QProcess and timers need an application object and a running event loop; these tests use one shared
// application and spin its loop until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

inline QCoreApplication &testApplication()
{
    static int argc = 1;
    static char name[] = "unit_training";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Processes events until `done` returns true or `timeoutMs` passed; returns `done()`.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    testApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}
