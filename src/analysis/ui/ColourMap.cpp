/*
 * Turns a level t in 0..1 into a colour by linear interpolation between five fixed stops, and
 * paints that scale as a vertical bar with a label at its top and bottom.
 */
#include "analysis/ui/ColourMap.h"

#include "common/ui/PlotStyle.h"

#include <QPainter>
#include <QRect>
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
    // NaN maps to the first stop; scaled runs from 0 to 4 across the four segments.
    const double scaled = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0) * 4.0;
    // Capping at 3 makes t = 1 use segment 3 with fraction 1, which stays inside kStops. For t =
    // 0.6: scaled is 2.4, segment 2, fraction 0.4.
    const int segment = std::min(int(std::floor(scaled)), 3);
    const double fraction = scaled - segment;
    const Stop &a = kStops[segment];
    const Stop &b = kStops[segment + 1];
    return qRgb(blend(a.r, b.r, fraction), blend(a.g, b.g, fraction), blend(a.b, b.b, fraction));
}

void drawColourBar(QPainter &painter, const QRect &bar, const QString &topLabel, const QString &bottomLabel,
                   int labelsRight)
{
    const int height = bar.height();
    for (int y = 0; y < height; ++y) {
        // Row 0 gets t = 1 and the bottom row gets t = 0; a one-pixel bar shows t = 1.
        const double t = height > 1 ? 1.0 - double(y) / (height - 1) : 1.0;
        painter.setPen(QColor(analysisColour(t)));
        painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    painter.setPen(plotstyle::label);
    const int labelLeft = bar.right() + 1 + 3;
    const int labelWidth = labelsRight - labelLeft;
    painter.drawText(QRect(labelLeft, bar.top() - 2, labelWidth, 14), Qt::AlignLeft | Qt::AlignTop, topLabel);
    painter.drawText(QRect(labelLeft, bar.top() + height - 12, labelWidth, 14), Qt::AlignLeft | Qt::AlignBottom,
                     bottomLabel);
}
