#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVector>

#include "models/ThresholdCurve.h"

#include <optional>
#include <vector>

// The report's two pictures as PNG images, so that they travel inside the HTML (as data URIs) and show in
// a browser and in Qt's rich text alike. Labels are drawn only when a QGuiApplication exists (fonts need
// one); without it the pictures carry no text.
struct ReportFigure {
    QByteArray png;
    int width = 0;
    int height = 0;
};

// The confusion matrix (rows true classes, columns predicted classes) as a heat map: each cell shaded by its
// share of the row, with its count written in when the cell is large enough, and the rows and columns
// labelled with the class names.
ReportFigure confusionHeatMap(const QVector<QVector<double>> &matrix, const QStringList &names);

// The width of the label band left of and above the heat map's cells, room for the longest name.
int heatMapMargin(const QStringList &names);

struct EpochPoint {
    int epoch = 0;
    double accuracy = 0.0; // fraction 0..1
    double loss = 0.0;
};

// Validation accuracy (left axis, 0-100 %) and loss (right axis, 0 to the largest loss) per epoch, with
// the selected epoch marked by a dashed line (none when bestEpoch is not in the history).
ReportFigure epochPlot(const QVector<EpochPoint> &history, int bestEpoch);

// The threshold curve of a clip set: commands accepted-correct and wrong accepts (shares of the command
// clips) and UNKNOWN/background accepted (share of those clips) at each threshold of the sweep, evenly spaced
// along the axis; a dashed line at the default threshold and a green one at the suggested threshold.
ReportFigure thresholdPlot(const std::vector<CurvePoint> &curve, float defaultThreshold,
                           std::optional<float> suggested);

// The colours of the pictures: accuracy and the heat map's full shade, and loss.
inline constexpr unsigned kAccuracyRgb = 0x1e84cd; // RGB(30, 132, 205)
inline constexpr unsigned kLossRgb = 0xda691e;     // RGB(218, 105, 30)
inline constexpr unsigned kOtherAcceptedRgb = 0x7a3e9d; // RGB(122, 62, 157): UNKNOWN/background accepted
inline constexpr unsigned kSuggestedRgb = 0x2e8b3a;     // RGB(46, 139, 58)
