#pragma once

#include <QRgb>
#include <QString>

class QPainter;
class QRect;

// The colour scale of the spectrogram and the Log-Mel image: t in 0..1 (clamped) runs from dark blue
// through teal and amber to pale yellow, interpolated linearly between five stops.
QRgb analysisColour(double t);

// The scale as a vertical bar in `bar` (1 at the top, 0 at the bottom) with a label beside its top and one
// beside its bottom, left-aligned 3 px right of the bar and ending at labelsRight.
void drawColourBar(QPainter &painter, const QRect &bar, const QString &topLabel, const QString &bottomLabel,
                   int labelsRight);
