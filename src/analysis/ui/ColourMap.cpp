#include "analysis/ui/ColourMap.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {

struct Stop {
    int r, g, b;
};

constexpr Stop kStops[] = {{12, 18, 35}, {34, 53, 113}, {19, 135, 150}, {247, 188, 61}, {255, 249, 221}};

int blend(int from, int to, double fraction)
{
    return qRound(from + (to - from) * fraction);
}

} // namespace

QRgb analysisColour(double t)
{
    const double scaled = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * 4.0;
    const int segment = std::min(int(std::floor(scaled)), 3);
    const double fraction = scaled - segment;
    const Stop &a = kStops[segment];
    const Stop &b = kStops[segment + 1];
    return qRgb(blend(a.r, b.r, fraction), blend(a.g, b.g, fraction), blend(a.b, b.b, fraction));
}
