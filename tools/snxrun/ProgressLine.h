#pragma once

#include <QString>

#include <chrono>

// A progress line on standard error for long runs: shown only when standard error is a terminal and the
// run has lasted a few seconds, redrawn a few times a second, ended with a newline when it was shown.
class ProgressLine {
public:
    // A line that is not `wanted` is never shown (for work that runs beside other work).
    ProgressLine(const QString &label, double total, const char *unit, bool wanted = true);
    ~ProgressLine();

    // Reports the amount done so far, in the unit given.
    void update(double done);

private:
    QString label_;
    double total_;
    const char *unit_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDrawn_;
};
