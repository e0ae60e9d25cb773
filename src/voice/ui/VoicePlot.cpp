/*
 * Draws one of two things: a waveform envelope with a draggable frame selection, or an x/y series
 * as a line or points. Waveform mode is on whenever m_frames > 0 and then decides the range, the
 * painting and the mouse handling; clear returns to series mode. A left-button drag is tracked in
 * frames and emitted once on release as selectionDragged, and the owner answers with setSelection.
 */
#include "voice/ui/VoicePlot.h"

#include "common/ui/PlotStyle.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

using plotstyle::mapLinear;

// Margins around the plot area leave room for y tick labels on the left, the heading on top, and x
// ticks plus the x label below.
constexpr int kLeftInset = 70;
constexpr int kTopInset = 24;
constexpr int kBottomInset = 32;
constexpr int kRightInset = 18;
// Below this width or height only the background is painted.
constexpr int kMinArea = 20;
// Most min/max columns kept for a waveform.
constexpr int kWaveColumns = 1200;

// Tick labels with as many decimals as the span needs.
QString tickText(double value, double span)
{
    // Fewer decimals for wider spans: a span of 0.5 gives 4, so 0.125 prints as 0.1250; under 0.01
    // three significant digits are used.
    const int decimals = span >= 100 ? 0 : span >= 10 ? 1 : span >= 1 ? 2 : span >= 0.01 ? 4 : 6;
    return decimals == 6 ? QString::number(value, 'g', 3) : QString::number(value, 'f', decimals);
}

} // namespace

VoicePlot::VoicePlot(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(170);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void VoicePlot::setLabels(const QString &title, const QString &xLabel, const QString &yLabel)
{
    m_title = title;
    m_xLabel = xLabel;
    m_yLabel = yLabel;
    update();
}

void VoicePlot::setSeries(const VoiceSeries &series, Style style)
{
    m_series = series;
    m_style = style;
    update();
}

// Splits the samples into at most 1200 columns and keeps each column's minimum and maximum. Column
// c covers samples c*n/columns up to (c+1)*n/columns, so 3000 samples start columns at 0, 2, 5, 7,
// 10 and none is empty; fewer than 1200 samples give one column each. The selection resets to the
// whole recording.
void VoicePlot::setWaveform(const std::vector<double> &samples, int rate)
{
    m_frames = qint64(samples.size());
    m_rate = rate;
    m_low.clear();
    m_high.clear();
    const std::size_t columns = std::min<std::size_t>(kWaveColumns, samples.size());
    for (std::size_t c = 0; c < columns; ++c) {
        const auto begin = samples.begin() + std::ptrdiff_t(c * samples.size() / columns);
        const auto end = samples.begin() + std::ptrdiff_t((c + 1) * samples.size() / columns);
        const auto [low, high] = std::minmax_element(begin, end);
        m_low.push_back(*low);
        m_high.push_back(*high);
    }
    m_selectionStart = 0;
    m_selectionEnd = m_frames;
    // A crosshair marks that a drag can select frames.
    setCursor(m_frames > 0 ? Qt::CrossCursor : Qt::ArrowCursor);
    update();
}

void VoicePlot::setSelection(qint64 startFrame, qint64 endFrame)
{
    m_selectionStart = startFrame;
    m_selectionEnd = endFrame;
    update();
}

void VoicePlot::clear()
{
    m_series = VoiceSeries();
    setWaveform({}, 0);
}

QRect VoicePlot::plotArea() const
{
    return rect().adjusted(kLeftInset, kTopInset, -kRightInset, -kBottomInset);
}

// Waveform: 0 to the length in seconds, with y fixed at -1 to 1. A series is read through
// minmax_element, so it must not be empty. A single x value widens by 0.5 each side.
VoicePlot::Range VoicePlot::range() const
{
    if (m_frames > 0)
        return {0.0, double(m_frames) / m_rate, -1.0, 1.0};
    const auto [xLow, xHigh] = std::minmax_element(m_series.x.begin(), m_series.x.end());
    const auto [yLow, yHigh] = std::minmax_element(m_series.y.begin(), m_series.y.end());
    Range r{*xLow, *xHigh, *yLow, *yHigh};
    if (r.xMax <= r.xMin) {
        r.xMin -= 0.5;
        r.xMax += 0.5;
    }
    // The y span is padded by 5%: 100..200 becomes 95..205; a flat series at 2 pads by max(1e-9,
    // 0.1) × 10 = 1, giving 1..3.
    const double pad = r.yMax > r.yMin ? 0.05 * (r.yMax - r.yMin) : std::max(1e-9, 0.05 * std::fabs(r.yMax)) * 10;
    r.yMin -= pad;
    r.yMax += pad;
    return r;
}

// Maps a pixel column to a frame through its clamped share of the plot width: 250 of 1000 pixels
// over 48000 frames gives 12000. max(1, width) keeps the division defined.
qint64 VoicePlot::frameAt(int x) const
{
    const QRect area = plotArea();
    const double fraction = std::clamp(double(x - area.left()) / std::max(1, area.width()), 0.0, 1.0);
    return std::llround(fraction * double(m_frames));
}

void VoicePlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), plotstyle::background);
    const QRect area = plotArea();
    if (area.width() < kMinArea || area.height() < kMinArea)
        return;
    painter.setPen(plotstyle::title);
    const QString heading = m_yLabel.isEmpty() ? m_title : m_title + QStringLiteral(" | ") + m_yLabel;
    painter.drawText(QRect(8, 0, width() - 16, kTopInset), Qt::AlignLeft | Qt::AlignVCenter, heading);
    if (!hasData()) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No valid measurements"));
        return;
    }
    // The selection band is drawn first so grid and data lie over it.
    const Range r = range();
    if (m_frames > 0)
        drawSelection(painter, area);
    drawAxes(painter, area, r);
    if (m_frames > 0)
        drawWaveform(painter, area);
    else
        drawSeries(painter, area, r);
}

void VoicePlot::drawAxes(QPainter &painter, const QRect &area, const Range &r) const
{
    QColor grid(120, 135, 150);
    grid.setAlpha(70);
    // Five grid lines each way at quarters, each labelled with its value and with decimals chosen
    // from the whole span.
    for (int i = 0; i <= 4; ++i) {
        const double q = i / 4.0;
        const double x = area.left() + q * area.width();
        const double y = area.bottom() - q * area.height();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        painter.setPen(plotstyle::label);
        painter.drawText(QRectF(0, y - 9, kLeftInset - 6, 18), Qt::AlignRight | Qt::AlignVCenter,
                         tickText(r.yMin + q * (r.yMax - r.yMin), r.yMax - r.yMin));
        painter.drawText(QRectF(x - 40, area.bottom() + 2, 80, 14), Qt::AlignCenter,
                         tickText(r.xMin + q * (r.xMax - r.xMin), r.xMax - r.xMin));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 17, area.width(), 14), Qt::AlignCenter, m_xLabel);
}

void VoicePlot::drawWaveform(QPainter &painter, const QRect &area) const
{
    painter.save();
    painter.setClipRect(area);
    painter.setPen(QPen(plotstyle::data, 1));
    const std::size_t columns = m_low.size();
    for (std::size_t c = 0; c < columns; ++c) {
        // Column centres spread over the area; each column is one vertical line from its minimum
        // to its maximum.
        const double x = mapLinear(c + 0.5, 0.0, double(columns), area.left(), area.right());
        painter.drawLine(QPointF(x, mapLinear(m_low[c], -1.0, 1.0, area.bottom(), area.top())),
                         QPointF(x, mapLinear(m_high[c], -1.0, 1.0, area.bottom(), area.top())));
    }
    painter.restore();
}

void VoicePlot::drawSelection(QPainter &painter, const QRect &area) const
{
    // While dragging, the live drag is shown instead of the stored selection.
    const qint64 start = m_dragging ? std::min(m_dragStart, m_dragCurrent) : m_selectionStart;
    const qint64 end = m_dragging ? std::max(m_dragStart, m_dragCurrent) : m_selectionEnd;
    // No band for an empty selection or one covering the whole recording.
    if (start >= end || (start <= 0 && end >= m_frames))
        return;
    const double left = mapLinear(double(start), 0.0, double(m_frames), area.left(), area.right());
    const double right = mapLinear(double(end), 0.0, double(m_frames), area.left(), area.right());
    painter.fillRect(QRectF(left, area.top(), right - left, area.height()), plotstyle::band);
    painter.setPen(QPen(plotstyle::bandEdge, 1));
    painter.drawLine(QPointF(left, area.top()), QPointF(left, area.bottom()));
    painter.drawLine(QPointF(right, area.top()), QPointF(right, area.bottom()));
}

void VoicePlot::drawSeries(QPainter &painter, const QRect &area, const Range &r) const
{
    QPolygonF points;
    for (std::size_t i = 0; i < m_series.x.size(); ++i)
        points << QPointF(mapLinear(m_series.x[i], r.xMin, r.xMax, area.left(), area.right()),
                          mapLinear(m_series.y[i], r.yMin, r.yMax, area.bottom(), area.top()));
    painter.save();
    // Clip widened by 4 pixels so dots of radius 3 on the edges are not cut.
    painter.setClipRect(area.adjusted(-4, -4, 4, 4));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(plotstyle::data, 1.2));
    // Points style, or a lone point in either style, draws dots; Points with more than one point
    // also joins them with a dotted line.
    if (m_style == Style::Points || points.size() == 1) {
        painter.setBrush(plotstyle::data);
        for (const QPointF &p : points)
            painter.drawEllipse(p, 3.0, 3.0);
        if (points.size() > 1) {
            painter.setPen(QPen(plotstyle::data, 1, Qt::DotLine));
            painter.drawPolyline(points);
        }
    } else {
        painter.drawPolyline(points);
    }
    painter.restore();
}

void VoicePlot::mousePressEvent(QMouseEvent *event)
{
    // Drags start only on a waveform, with the left button, inside the plot area.
    if (m_frames <= 0 || event->button() != Qt::LeftButton || !plotArea().contains(event->pos()))
        return;
    m_dragging = true;
    m_dragStart = m_dragCurrent = frameAt(event->pos().x());
    update();
}

void VoicePlot::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_dragCurrent = frameAt(event->pos().x());
    update();
}

void VoicePlot::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_dragCurrent = frameAt(event->pos().x());
    update();
    // Emitted only when the release frame differs from the press frame, so a click leaves the
    // interval alone; start comes before end.
    if (m_dragCurrent != m_dragStart)
        emit selectionDragged(std::min(m_dragStart, m_dragCurrent), std::max(m_dragStart, m_dragCurrent));
}
