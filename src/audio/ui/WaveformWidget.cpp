/*
 * Draws normalized PCM as a time plot and lets the user drag a range on it. setSamples reduces the
 * samples with decimateExtrema into points whose x is age in negative milliseconds. paintEvent
 * maps those points so that age 0 lands at the plot's right edge and age minus the span at its
 * left. Selection works in span units measured from the left edge: press, move and release update
 * the drag state and repaint the live band, and release passes the ordered range to the handler. A
 * drag ends without a report on new samples, on hiding, on losing the mouse grab, or when
 * selection is disabled.
 */
#include "audio/ui/WaveformWidget.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(21, 27, 34);
const QColor kBand(43, 83, 104);
const QColor kBandEdge(132, 207, 235);
const QColor kGrid(54, 65, 75);
const QColor kZeroLine(100, 115, 125);
const QColor kLabel(190, 200, 210);
const QColor kTrace(95, 222, 184);

} // namespace

// Each bucket holds ceil(n / width) samples; 48000 samples at a width of 800 give buckets of 60
// and at most 1600 points. Both extremes of a bucket are kept in sample order, so the polyline
// passes through every peak without running backwards. A flat bucket yields one point.
QVector<QPointF> decimateExtrema(const std::vector<double> &samples, int sampleRate, int widgetWidth)
{
    QVector<QPointF> points;
    // No rate or no samples returns no points, which the painter shows as "No PCM samples".
    if (sampleRate <= 0 || samples.empty())
        return points;
    const qint64 n = qint64(samples.size());
    const qint64 width = std::clamp(widgetWidth, 100, 1400);
    const qint64 bucket = std::max<qint64>(1, (n + width - 1) / width);
    const auto pointAt = [&](qint64 index) {
        // The newest sample (index n-1) maps to 0 ms; with 48000 samples at 48000 Hz, index 0 maps
        // to about -999.98 ms.
        return QPointF(-double(n - 1 - index) * 1000.0 / sampleRate, samples[size_t(index)]);
    };
    for (qint64 first = 0; first < n; first += bucket) {
        const qint64 last = std::min(n, first + bucket);
        qint64 lowest = first;
        qint64 highest = first;
        for (qint64 i = first + 1; i < last; ++i) {
            if (samples[size_t(i)] < samples[size_t(lowest)])
                lowest = i;
            if (samples[size_t(i)] > samples[size_t(highest)])
                highest = i;
        }
        points << pointAt(std::min(lowest, highest));
        if (lowest != highest)
            points << pointAt(std::max(lowest, highest));
    }
    return points;
}

WaveformWidget::WaveformWidget(QWidget *parent) : QWidget(parent)
{
    setMinimumHeight(155);
}

void WaveformWidget::setSamples(const std::vector<double> &samples, int sampleRate, int spanMs)
{
    // At least 1 ms, since positionAt and the painters divide by the span.
    m_spanMs = std::max(spanMs, 1);
    m_points.clear();
    // A new sample set ends any drag in progress without calling the handler.
    cancelDrag();
    m_points = decimateExtrema(samples, sampleRate, width());
    update();
}

void WaveformWidget::setSelection(int start, int end, bool enabled)
{
    m_selectionStart = start;
    m_selectionEnd = end;
    m_selectionEnabled = enabled;
    // Disabling also ends a running drag and restores the default cursor.
    if (enabled) {
        setCursor(Qt::CrossCursor);
    } else {
        unsetCursor();
        cancelDrag();
    }
    update();
}

void WaveformWidget::setSelectionHandler(SelectionHandler handler)
{
    m_handler = std::move(handler);
    update();
}

QRect WaveformWidget::plotArea() const
{
    // The left margin leaves room for the 48-pixel amplitude labels, and the bottom margin for the
    // time labels drawn below the plot.
    return rect().adjusted(53, 12, -16, -29);
}

int WaveformWidget::positionAt(int x) const
{
    const QRect plot = plotArea();
    // Clamped to the plot, so drags beyond its edges stop at 0 or at the span. For example, left
    // 53, width 400, x 253 and a 1000 ms span give 500.
    const double fraction = std::clamp(double(x - plot.left()) / std::max(plot.width(), 1), 0.0, 1.0);
    return int(std::lround(fraction * m_spanMs));
}

void WaveformWidget::cancelDrag()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    update();
}

bool WaveformWidget::event(QEvent *event)
{
    // Otherwise, hiding or losing the mouse grab would leave m_dragging set with no release to
    // clear it.
    if (event->type() == QEvent::Hide || event->type() == QEvent::UngrabMouse)
        cancelDrag();
    return QWidget::event(event);
}

void WaveformWidget::mousePressEvent(QMouseEvent *event)
{
    // A drag starts only with selection on, the left button, and a press inside the plot; every
    // other press goes to QWidget.
    if (!m_selectionEnabled || event->button() != Qt::LeftButton || !plotArea().contains(event->pos())) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragStart = m_dragCurrent = positionAt(event->pos().x());
    update();
}

void WaveformWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_dragCurrent = positionAt(event->pos().x());
    update();
}

void WaveformWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragCurrent = positionAt(event->pos().x());
    m_dragging = false;
    update();
    // A click without movement reports nothing, and the handler always gets start below end.
    if (m_dragCurrent != m_dragStart && m_handler)
        m_handler(std::min(m_dragStart, m_dragCurrent), std::max(m_dragStart, m_dragCurrent));
}

void WaveformWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const QRect plot = plotArea();
    if (plot.isEmpty())
        return;
    // The selection is painted first, so grid lines and trace draw over the band.
    paintSelection(painter, plot);
    paintGrid(painter, plot);
    paintWaveform(painter, plot);
}

void WaveformWidget::paintSelection(QPainter &painter, const QRect &plot) const
{
    if (!m_selectionEnabled || m_points.isEmpty())
        return;
    const int start = m_dragging ? std::min(m_dragStart, m_dragCurrent) : m_selectionStart;
    const int end = m_dragging ? std::max(m_dragStart, m_dragCurrent) : m_selectionEnd;
    // An empty range, or one that covers the whole span, draws no band.
    if (start >= end || (start <= 0 && end >= m_spanMs))
        return;
    // Span units run from the left edge: 0 maps to the plot's left and m_spanMs to its right.
    const auto xAt = [&](int p) { return plot.right() + plot.width() * double(p - m_spanMs) / m_spanMs; };
    const QRectF band(QPointF(xAt(start), plot.top()), QPointF(xAt(end), plot.bottom()));
    painter.fillRect(band, kBand);
    painter.setPen(kBandEdge);
    painter.drawLine(QPointF(band.left(), plot.top()), QPointF(band.left(), plot.bottom()));
    painter.drawLine(QPointF(band.right(), plot.top()), QPointF(band.right(), plot.bottom()));
}

void WaveformWidget::paintGrid(QPainter &painter, const QRect &plot) const
{
    const double centre = plot.top() + plot.height() / 2.0;
    for (double amplitude : {1.0, 0.5, 0.0, -0.5, -1.0}) {
        // Screen y grows downward, so +1 lands on the plot's top and -1 on its bottom.
        const double y = centre - plot.height() * amplitude / 2.0;
        painter.setPen(amplitude == 0.0 ? kZeroLine : kGrid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(kLabel);
        painter.drawText(QRectF(0, y - 9, 48, 18), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(amplitude, 'f', 1));
    }
    // With a selection handler, the labels read seconds from the left edge; otherwise they read
    // negative milliseconds of age. For a 2000 ms span the middle line reads 1.00 or -1000.
    const bool seconds = bool(m_handler);
    for (double quarter : {-1.0, -0.75, -0.5, -0.25, 0.0}) {
        const double t = quarter * m_spanMs;
        const double x = plot.right() + plot.width() * t / m_spanMs;
        painter.setPen(kGrid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(kLabel);
        const QString label = seconds ? QString::number((m_spanMs + t) / 1000.0, 'f', 2) : QString::number(t, 'f', 0);
        // The oldest label would reach under the amplitude labels: its box starts at the plot's edge.
        painter.drawText(QRectF(std::max(x - 32, double(plot.left())), plot.bottom() + 2, 64, 19),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
    painter.drawText(rect().adjusted(0, 0, -2, -1), Qt::AlignRight | Qt::AlignBottom,
                     seconds ? QStringLiteral("s") : QStringLiteral("ms"));
}

void WaveformWidget::paintWaveform(QPainter &painter, const QRect &plot) const
{
    if (m_points.isEmpty()) {
        painter.setPen(kLabel);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No PCM samples"));
        return;
    }
    // Extending the clip one pixel beyond the plot keeps full-scale traces on the top and bottom
    // lines visible while still cutting anything older than the span.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    painter.setPen(QPen(kTrace, 1));
    const double centre = plot.top() + plot.height() / 2.0;
    QPolygonF line;
    line.reserve(m_points.size());
    for (const QPointF &point : m_points)
        line << QPointF(plot.right() + plot.width() * point.x() / m_spanMs, centre - plot.height() * point.y() / 2.0);
    // A single point cannot form a polyline, so it is drawn as a dot.
    if (line.size() == 1)
        painter.drawPoint(line.first());
    else
        painter.drawPolyline(line);
}
