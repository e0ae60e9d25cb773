/*
 * Draws the report's three pictures (confusion heat map, epoch plot and threshold curve) with
 * QPainter on white RGB32 canvases, and returns each one as PNG bytes with its pixel size. Each
 * picture sizes its canvas and plot area, then draws the grid and border, the marker lines, the
 * data series and finally the text. The small frame structs map data values to pixel coordinates,
 * so that lines, series and labels line up. Every text call is gated on canDrawText, so the same
 * functions run without a GUI application and then produce unlabelled images.
 */
#include "report/ReportFigures.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

bool canDrawText()
{
    // This is true only when the application object is a QGuiApplication; it is false for a bare
    // QCoreApplication or when no application object exists.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

ReportFigure encoded(const QImage &image)
{
    ReportFigure figure;
    // The QBuffer writes the encoded PNG straight into figure.png, and the width and height are
    // taken from the image itself.
    QBuffer buffer(&figure.png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    figure.width = image.width();
    figure.height = image.height();
    return figure;
}

QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// White for 0, the full accuracy colour for 1.
QColor shade(double share)
{
    const QColor full = QColor::fromRgb(kAccuracyRgb);
    const double s = std::clamp(share, 0.0, 1.0);
    // Each channel moves linearly from 255 toward the accuracy colour's channel. For share 0.5,
    // red 30 gives 255 + (30 - 255) * 0.5 = 142.5, which rounds to 143.
    const auto mix = [s](int channel) { return int(std::lround(255.0 + (channel - 255.0) * s)); };
    return QColor(mix(full.red()), mix(full.green()), mix(full.blue()));
}

void setPixelFont(QPainter &painter, int pixels)
{
    QFont font = painter.font();
    font.setPixelSize(pixels);
    painter.setFont(font);
}

// ---- Heat map geometry: a margin for the row and column names, square cells.
constexpr int kMapMinMargin = 44;
constexpr int kMapMaxMargin = 150;
constexpr int kMapSide = 384;
constexpr int kMapLabelPixels = 12;
constexpr int kMapTitleBand = 20; // "Predicted" above, "Actual" left of the names

QFont labelFont()
{
    QFont font;
    font.setPixelSize(kMapLabelPixels);
    return font;
}

} // namespace

// Measures the widest name in the 12-pixel label font, then adds the title band and 8 pixels of
// padding, clamped to 44..150. Names 100 pixels wide give 128. Without a GUI application nothing
// can be measured, so the result is the minimum of 44.
int heatMapMargin(const QStringList &names)
{
    if (!canDrawText())
        return kMapMinMargin;
    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString &name : names)
        widest = std::max(widest, metrics.horizontalAdvance(name));
    return std::clamp(widest + kMapTitleBand + 8, kMapMinMargin, kMapMaxMargin);
}

ReportFigure confusionHeatMap(const QVector<QVector<double>> &matrix, const QStringList &names)
{
    const int classes = matrix.size();
    const int margin = heatMapMargin(names);
    // Cells share a 384-pixel square, clamped to 2..56 pixels. For example, 12 classes give
    // 32-pixel cells, 3 classes give 56 (side 168) and 200 classes give 2 (side 400). Using
    // max(classes, 1) keeps an empty matrix from dividing by zero.
    const int cell = std::clamp(kMapSide / std::max(classes, 1), 2, 56);
    const int side = cell * classes;
    QImage image = canvas(margin + side + 8, margin + side + 8);
    QPainter painter(&image);
    const bool text = canDrawText();
    if (text)
        setPixelFont(painter, std::clamp(cell / 3, 9, 13));
    for (int row = 0; row < classes; ++row) {
        double rowSum = 0.0;
        for (double value : matrix[row])
            rowSum += value;
        for (int column = 0; column < classes; ++column) {
            const double value = matrix[row][column];
            // Each cell is shaded by its share of its true-class row, so rows with different clip
            // counts compare fairly. A row whose sum is zero stays white.
            const double share = rowSum > 0.0 ? value / rowSum : 0.0;
            const QRect rect(margin + column * cell, margin + row * cell, cell, cell);
            painter.fillRect(rect, shade(share));
            // Counts are written only into cells of at least 22 pixels, which means 17 classes or
            // fewer. The text turns white above a 55 % share so it stays readable on the deeper
            // shade.
            if (text && cell >= 22) {
                painter.setPen(share > 0.55 ? Qt::white : Qt::black);
                painter.drawText(rect, Qt::AlignCenter, QString::number(value, 'f', 0));
            }
        }
    }
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(margin, margin, side - 1, side - 1);
    if (text) {
        painter.setPen(Qt::black);
        painter.drawText(QRect(margin, 0, side, kMapTitleBand - 2), Qt::AlignCenter, QStringLiteral("Predicted"));
        painter.save();
        // Rotating by -90 degrees about a point 12 pixels in and halfway down the grid writes
        // "Actual" bottom to top, centred on the rows. The save/restore pair keeps this transform
        // from affecting later drawing.
        painter.translate(12, margin + side / 2);
        painter.rotate(-90);
        painter.drawText(QRect(-side / 2, -8, side, 16), Qt::AlignCenter, QStringLiteral("Actual"));
        painter.restore();
        // Names appear only with cells of at least 12 pixels (32 classes or fewer). Each name is
        // elided to the room left between the title band and the grid.
        if (cell >= 12) {
            painter.setFont(labelFont());
            const QFontMetrics metrics(painter.font());
            const int room = margin - kMapTitleBand - 6;
            for (int i = 0; i < classes && i < names.size(); ++i) {
                const QString name = metrics.elidedText(names[i], Qt::ElideRight, room);
                painter.drawText(QRect(kMapTitleBand, margin + i * cell, room, cell), Qt::AlignRight | Qt::AlignVCenter,
                                 name);
                painter.save();
                // Column labels repeat the same names, rotated to run upward from 4 pixels above
                // the grid, each within its own column's width.
                painter.translate(margin + i * cell, margin - 4);
                painter.rotate(-90);
                painter.drawText(QRect(0, 0, room, cell), Qt::AlignLeft | Qt::AlignVCenter, name);
                painter.restore();
            }
        }
    }
    painter.end();
    return encoded(image);
}

namespace {

constexpr int kPlotWidth = 520;
constexpr int kPlotHeight = 240;
constexpr int kPlotLeft = 52;
constexpr int kPlotRight = 52;
constexpr int kPlotTop = 24;
constexpr int kPlotBottom = 34;

// Maps epochs to x, and accuracy (0..1) or loss (0..lossMax) to y, inside one area. Both inputs
// are clamped, so the two series share a box with separate scales.
struct PlotFrame {
    QRectF area;
    int firstEpoch;
    int lastEpoch;
    double lossMax;

    double x(int epoch) const
    {
        // The mapping is linear between firstEpoch and lastEpoch. With the area spanning 52..468
        // and epochs 1..11, epoch 6 maps to 52 + 416 * 5 / 10 = 260. A single epoch divides by 1
        // and lands on the left edge.
        return area.left() + area.width() * (epoch - firstEpoch) / std::max(lastEpoch - firstEpoch, 1);
    }
    double yAccuracy(double accuracy) const { return area.bottom() - std::clamp(accuracy, 0.0, 1.0) * area.height(); }
    double yLoss(double loss) const { return area.bottom() - std::clamp(loss / lossMax, 0.0, 1.0) * area.height(); }
};

// A single point is drawn as a dot of radius 3, because a one-point path shows nothing; longer
// series become an unfilled polyline. first() needs a non-empty vector, and both callers check for
// emptiness before calling.
void drawSeries(QPainter &painter, const QVector<QPointF> &points, const QColor &colour)
{
    painter.setPen(QPen(colour, 2.0));
    painter.setBrush(colour);
    if (points.size() == 1) {
        painter.drawEllipse(points.first(), 3.0, 3.0);
        return;
    }
    QPainterPath path(points.first());
    for (int i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void drawPlotLabels(QPainter &painter, const PlotFrame &frame, int bestEpoch)
{
    const QRectF &a = frame.area;
    setPixelFont(painter, 11);
    painter.setPen(QColor::fromRgb(kAccuracyRgb));
    for (int percent : {0, 50, 100})
        painter.drawText(QRectF(0, frame.yAccuracy(percent / 100.0) - 8, a.left() - 6, 16),
                         Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(percent));
    painter.drawText(QRectF(a.left(), 2, a.width() / 2, 18), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Validation accuracy"));
    painter.setPen(QColor::fromRgb(kLossRgb));
    // Right-axis labels sit at 0, half and all of lossMax, with three significant digits; for
    // example, lossMax 2.4 gives 0, 1.2 and 2.4.
    for (double part : {0.0, 0.5, 1.0})
        painter.drawText(QRectF(a.right() + 6, frame.yLoss(part * frame.lossMax) - 8, kPlotRight - 6, 16),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(part * frame.lossMax, 'g', 3));
    painter.drawText(QRectF(a.center().x(), 2, a.width() / 2, 18), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Validation loss"));
    painter.setPen(Qt::black);
    QList<int> epochs{frame.firstEpoch, frame.lastEpoch};
    // The best epoch gets its own label only when it lies strictly inside the range, so an end
    // epoch is never printed twice.
    if (bestEpoch > frame.firstEpoch && bestEpoch < frame.lastEpoch)
        epochs << bestEpoch;
    for (int epoch : epochs)
        painter.drawText(QRectF(frame.x(epoch) - 30, a.bottom() + 2, 60, 16), Qt::AlignCenter, QString::number(epoch));
    painter.drawText(QRectF(a.left(), a.bottom() + 16, a.width(), 16), Qt::AlignCenter, QStringLiteral("Epoch"));
}

} // namespace

ReportFigure epochPlot(const QVector<EpochPoint> &history, int bestEpoch)
{
    QImage image = canvas(kPlotWidth, kPlotHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Both epoch bounds start at the first entry (or at 1 for an empty history) and widen in the
    // loop. lossMax starts at 0, so it ends as the largest loss.
    PlotFrame frame{QRectF(kPlotLeft, kPlotTop, kPlotWidth - kPlotLeft - kPlotRight, kPlotHeight - kPlotTop - kPlotBottom),
                    history.isEmpty() ? 1 : history.first().epoch, history.isEmpty() ? 1 : history.first().epoch, 0.0};
    for (const EpochPoint &point : history) {
        frame.firstEpoch = std::min(frame.firstEpoch, point.epoch);
        frame.lastEpoch = std::max(frame.lastEpoch, point.epoch);
        frame.lossMax = std::max(frame.lossMax, point.loss);
    }
    // When no loss is positive, including the empty-history case, lossMax falls back to 1 so that
    // yLoss never divides by zero.
    if (!(frame.lossMax > 0.0))
        frame.lossMax = 1.0;
    painter.setPen(QColor(225, 225, 225));
    for (double part : {0.0, 0.25, 0.5, 0.75, 1.0})
        painter.drawLine(QPointF(frame.area.left(), frame.yAccuracy(part)), QPointF(frame.area.right(), frame.yAccuracy(part)));
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(frame.area);
    if (bestEpoch >= frame.firstEpoch && bestEpoch <= frame.lastEpoch) {
        painter.setPen(QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
        painter.drawLine(QPointF(frame.x(bestEpoch), frame.area.top()), QPointF(frame.x(bestEpoch), frame.area.bottom()));
    }
    QVector<QPointF> accuracy;
    QVector<QPointF> loss;
    for (const EpochPoint &point : history) {
        accuracy << QPointF(frame.x(point.epoch), frame.yAccuracy(point.accuracy));
        loss << QPointF(frame.x(point.epoch), frame.yLoss(point.loss));
    }
    if (!history.isEmpty()) {
        // Loss is drawn before accuracy, so the accuracy line lies on top where the two cross.
        drawSeries(painter, loss, QColor::fromRgb(kLossRgb));
        drawSeries(painter, accuracy, QColor::fromRgb(kAccuracyRgb));
    }
    if (canDrawText())
        drawPlotLabels(painter, frame, bestEpoch);
    painter.end();
    return encoded(image);
}

namespace {

double pointShare(int count, int total)
{
    return total > 0 ? double(count) / total : 0.0;
}

// Places sweep entries by index rather than by threshold value, so the points are evenly spaced
// whatever gaps the thresholds have.
struct CurveFrame {
    QRectF area;
    int steps;

    double x(int index) const { return area.left() + area.width() * index / std::max(steps - 1, 1); }
    double y(double share) const { return area.bottom() - std::clamp(share, 0.0, 1.0) * area.height(); }
};

// The comparison is an exact float match, so a threshold is found only when an entry holds the
// identical value. A result of -1 makes markThreshold and the axis labels skip it.
int indexOf(const std::vector<CurvePoint> &curve, float threshold)
{
    for (std::size_t i = 0; i < curve.size(); ++i)
        if (curve[i].threshold == threshold)
            return int(i);
    return -1;
}

void markThreshold(QPainter &painter, const CurveFrame &frame, int index, const QPen &pen)
{
    if (index < 0)
        return;
    painter.setPen(pen);
    painter.drawLine(QPointF(frame.x(index), frame.area.top()), QPointF(frame.x(index), frame.area.bottom()));
}

void drawCurveLabels(QPainter &painter, const CurveFrame &frame, const std::vector<CurvePoint> &curve)
{
    const QRectF &a = frame.area;
    setPixelFont(painter, 11);
    painter.setPen(Qt::black);
    for (int percent : {0, 50, 100})
        painter.drawText(QRectF(0, frame.y(percent / 100.0) - 8, a.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1%").arg(percent));
    for (float threshold : {0.5f, 0.7f, 0.9f, 0.95f, 0.99f, 0.999f}) {
        const int index = indexOf(curve, threshold);
        if (index >= 0)
            painter.drawText(QRectF(frame.x(index) - 24, a.bottom() + 2, 48, 16), Qt::AlignCenter,
                             thresholdText(threshold));
    }
    painter.drawText(QRectF(a.left(), a.bottom() + 16, a.width(), 16), Qt::AlignCenter, QStringLiteral("Threshold"));
    const std::pair<unsigned, QString> legend[] = {{kAccuracyRgb, QStringLiteral("Commands accepted-correct")},
                                                   {kLossRgb, QStringLiteral("Wrong accepts")},
                                                   {kOtherAcceptedRgb, QStringLiteral("UNKNOWN/background accepted")}};
    const QFontMetrics metrics(painter.font());
    double left = a.left();
    // Legend entries run left to right, each advancing by its text width plus a 24-pixel gap.
    for (const auto &[rgb, text] : legend) {
        painter.setPen(QColor::fromRgb(rgb));
        painter.drawText(QRectF(left, 2, metrics.horizontalAdvance(text) + 4, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        left += metrics.horizontalAdvance(text) + 24;
    }
}

} // namespace

ReportFigure thresholdPlot(const std::vector<CurvePoint> &curve, float defaultThreshold,
                           std::optional<float> suggested)
{
    // This canvas is 80 pixels wider than the epoch plot to fit the three-entry legend. Since
    // there is no right axis, only 28 pixels are kept on the right, leaving an area 600 - 52 - 28
    // = 520 pixels wide.
    QImage image = canvas(kPlotWidth + 80, kPlotHeight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const CurveFrame frame{QRectF(kPlotLeft, kPlotTop, kPlotWidth + 80 - kPlotLeft - 28, kPlotHeight - kPlotTop - kPlotBottom),
                           int(curve.size())};
    painter.setPen(QColor(225, 225, 225));
    for (double part : {0.0, 0.25, 0.5, 0.75, 1.0})
        painter.drawLine(QPointF(frame.area.left(), frame.y(part)), QPointF(frame.area.right(), frame.y(part)));
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(frame.area);
    // The default marker is drawn first, so a suggested threshold equal to the default shows its
    // green line over the dashed one.
    markThreshold(painter, frame, indexOf(curve, defaultThreshold), QPen(QColor(90, 90, 90), 1.0, Qt::DashLine));
    if (suggested)
        markThreshold(painter, frame, indexOf(curve, *suggested), QPen(QColor::fromRgb(kSuggestedRgb), 2.0));
    QVector<QPointF> correct;
    QVector<QPointF> wrong;
    QVector<QPointF> others;
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const CurvePoint &p = curve[i];
        // Accepted-correct and wrong accepts are shares of the command clips. The third series
        // pools UNKNOWN and background clips into one share, and pointShare maps an empty set to
        // 0.
        correct << QPointF(frame.x(int(i)), frame.y(pointShare(p.acceptedCorrect, p.commands)));
        wrong << QPointF(frame.x(int(i)), frame.y(pointShare(p.wrongAccepts, p.commands)));
        others << QPointF(frame.x(int(i)), frame.y(pointShare(p.unknownAccepted + p.backgroundAccepted,
                                                              p.unknownClips + p.backgroundClips)));
    }
    if (!curve.empty()) {
        drawSeries(painter, others, QColor::fromRgb(kOtherAcceptedRgb));
        drawSeries(painter, wrong, QColor::fromRgb(kLossRgb));
        drawSeries(painter, correct, QColor::fromRgb(kAccuracyRgb));
    }
    if (canDrawText())
        drawCurveLabels(painter, frame, curve);
    painter.end();
    return encoded(image);
}
