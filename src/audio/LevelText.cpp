/*
 * Converts linear levels (1.0 = full scale) to dBFS text and meter positions; for example, 0.5
 * gives "-6.0 dBFS" and a meter value of 74.
 */
#include "audio/LevelText.h"

#include <algorithm>
#include <cmath>

QString dbfsText(double linear)
{
    if (linear <= 0.0)
        return QStringLiteral("-inf dBFS");
    return QString::number(20.0 * std::log10(linear), 'f', 1) + QStringLiteral(" dBFS");
}

int meterValue(double linear)
{
    if (linear <= 0.0)
        return 0;
    return std::clamp(int(std::lround(20.0 * std::log10(linear) + 80.0)), 0, 80);
}
