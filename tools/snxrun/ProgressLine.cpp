/*
 * Draws one self-overwriting progress line on standard error. Whether to draw at all is fixed at
 * construction; update() then draws only after kQuietStart has passed and at least kRedraw after
 * the previous drawing.
 */
#include "ProgressLine.h"

#include <cstdio>

#include <unistd.h>

namespace {

constexpr std::chrono::seconds kQuietStart(3);
constexpr std::chrono::milliseconds kRedraw(250);

}  // namespace

ProgressLine::ProgressLine(const QString &label, double total, const char *unit, bool wanted)
    : label_(label), total_(total), unit_(unit), terminal_(wanted && ::isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()), lastDrawn_(started_)
{
}

ProgressLine::~ProgressLine()
{
    if (shown_)
        std::fputc('\n', stderr);
}

void ProgressLine::update(double done)
{
    if (!terminal_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - started_ < kQuietStart || now - lastDrawn_ < kRedraw)
        return;
    lastDrawn_ = now;
    shown_ = true;
    // A total of 0 or less reports 100 %.
    const double percent = total_ > 0.0 ? 100.0 * done / total_ : 100.0;
    std::fprintf(stderr, "\r\033[K%s: %.0f of %.0f %s (%.0f %%)", qPrintable(label_), done, total_, unit_, percent);
    std::fflush(stderr);
}
