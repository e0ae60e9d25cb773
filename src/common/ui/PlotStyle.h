#pragma once

#include <QColor>

// The dark look the analysis and voice plots share, and their value-to-pixel mapping.
namespace plotstyle {

inline const QColor background(21, 27, 34);
inline const QColor title(220, 229, 237);
inline const QColor label(195, 205, 215);
inline const QColor data(95, 222, 184);
inline const QColor band(43, 83, 104);      // a selected interval
inline const QColor bandEdge(132, 207, 235); // its edges

// Maps a value of [from, to] onto the pixel span [start, end].
inline double mapLinear(double value, double from, double to, double start, double end)
{
    return to == from ? start : start + (value - from) / (to - from) * (end - start);
}

} // namespace plotstyle
