/*
 * Paints two charts side by side, loss on the left and accuracy on the right, each with train and
 * validation curves for a primary history drawn solid and a comparison history drawn dashed. Both
 * charts share an epoch axis from 1 to the largest epoch of either history; loss is scaled to the
 * largest loss of both, accuracy to a fixed 1.0. setHistories replaces both histories,
 * appendPrimary adds one row to the primary, and each schedules a repaint.
 */
#include "training/ui/TrainingPlot.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

const QColor kTrainColour(30, 132, 205);
const QColor kValidationColour(218, 105, 30);
constexpr double kPenWidth = 1.8;

using Series = double MetricRow::*;

// A pointer to a MetricRow member per series lets one drawing routine read any of the four
// columns; accuracy marks the chart plotted against 1.0 and labelled times 100.
struct Half {
    const char *title;
    Series train;
    Series validation;
    bool accuracy;
};

const Half kLoss{"Cross entropy loss", &MetricRow::trainLoss, &MetricRow::validationLoss, false};
const Half kAccuracy{"Accuracy (%)", &MetricRow::trainAccuracy, &MetricRow::validationAccuracy, true};

int largestEpoch(const QVector<MetricRow> &history)
{
    // An empty history yields 0; paintEvent raises the epoch bound to at least 1.
    int largest = 0;
    for (const MetricRow &row : history)
        largest = std::max(largest, row.epoch);
    return largest;
}

double largestLoss(const QVector<MetricRow> &history)
{
    // Starting from 0 keeps the bound non-negative; paintEvent raises it to at least 0.1 so the y
    // division never divides by zero.
    double largest = 0.0;
    for (const MetricRow &row : history)
        largest = std::max({largest, row.trainLoss, row.validationLoss});
    return largest;
}

// Draws one series of one run inside `area`.
void drawSeries(QPainter &painter, const QRectF &area, const QVector<MetricRow> &history, Series series, int maxEpoch,
                double yMax, const QColor &colour, Qt::PenStyle style)
{
    if (history.isEmpty())
        return;
    QPolygonF points;
    for (const MetricRow &row : history)
        points << QPointF(area.left() + area.width() * (row.epoch - 1) / std::max(maxEpoch - 1, 1),
                          area.bottom() - row.*series * area.height() / yMax);
    QPen pen(colour, kPenWidth, style);
    painter.setPen(pen);
    // A polyline through one point draws nothing, so a lone row becomes a filled dot of radius 2.7
    // (1.8 × 1.5).
    if (points.size() == 1) {
        painter.setBrush(colour);
        painter.drawEllipse(points.front(), kPenWidth * 1.5, kPenWidth * 1.5);
        // The brush is cleared again so the following polylines and dots of other series are not
        // affected by a leftover fill.
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.drawPolyline(points);
    }
}

} // namespace

TrainingPlot::TrainingPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trainPlot"));
    setMinimumSize(360, 200);
}

void TrainingPlot::setHistories(const QVector<MetricRow> &primary, const QVector<MetricRow> &comparison)
{
    m_primary = primary;
    m_comparison = comparison;
    update();
}

void TrainingPlot::appendPrimary(const MetricRow &row)
{
    m_primary.append(row);
    update();
}

void TrainingPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int maxEpoch = std::max({largestEpoch(m_primary), largestEpoch(m_comparison), 1});
    const double maxLoss = std::max({largestLoss(m_primary), largestLoss(m_comparison), 0.1});
    // The right chart takes the rest of the width, so an odd width such as 361 splits into 180 and
    // 181.
    const int halfWidth = width() / 2;
    for (int i = 0; i < 2; ++i) {
        const Half &half = i == 0 ? kLoss : kAccuracy;
        const QRect bounds(i * halfWidth, 0, i == 0 ? halfWidth : width() - halfWidth, height());
        painter.fillRect(bounds, palette().base());
        // The margins leave 48 px on the left for the 43 px tick labels, 28 px on top for the
        // title and 40 px below for the epoch labels and legend.
        const QRectF area = QRectF(bounds).adjusted(48, 28, -15, -40);
        // A chart too small to draw keeps only its background.
        if (area.width() < 20 || area.height() < 20)
            continue;
        const double yMax = half.accuracy ? 1.0 : maxLoss;
        const QFontMetrics metrics(font());
        painter.setPen(palette().text().color());
        painter.drawText(QRectF(bounds.left(), 0, bounds.width(), 28), Qt::AlignCenter, QString::fromLatin1(half.title));
        // Five grid lines at 0, 25, 50, 75 and 100 % of yMax; loss labels carry two decimals,
        // accuracy labels are whole percent, so 0.75 reads "75".
        for (int step = 0; step <= 4; ++step) {
            const double y = area.bottom() - area.height() * step / 4.0;
            painter.setPen(QPen(palette().mid().color(), 1));
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            const double value = yMax * step / 4.0;
            const QString label = half.accuracy ? QString::number(value * 100.0, 'f', 0) : QString::number(value, 'f', 2);
            painter.setPen(palette().text().color());
            painter.drawText(QRectF(bounds.left(), y - metrics.height() / 2.0, 43, metrics.height()),
                             Qt::AlignRight | Qt::AlignVCenter, label);
        }
        const QRectF axis(area.left(), area.bottom() + 2, area.width(), metrics.height());
        painter.drawText(axis, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("1"));
        painter.drawText(axis, Qt::AlignRight | Qt::AlignTop, QString::number(maxEpoch));
        // The primary is drawn first, so the dashed comparison curves paint over it where they
        // cross.
        for (const auto &[history, style] : {std::pair<const QVector<MetricRow> &, Qt::PenStyle>{m_primary, Qt::SolidLine},
                                             std::pair<const QVector<MetricRow> &, Qt::PenStyle>{m_comparison, Qt::DashLine}}) {
            drawSeries(painter, area, history, half.train, maxEpoch, yMax, kTrainColour, style);
            drawSeries(painter, area, history, half.validation, maxEpoch, yMax, kValidationColour, style);
        }
        // The legend sits under the epoch labels, train colour on the left and validation colour
        // on the right.
        const QRectF legend(area.left(), axis.bottom() + 2, area.width(), metrics.height());
        painter.setPen(kTrainColour);
        painter.drawText(legend, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Train"));
        painter.setPen(kValidationColour);
        painter.drawText(legend, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Validation"));
    }
}
