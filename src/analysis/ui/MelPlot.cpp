/*
 * Draws a log-mel result as a colour image stretched over an inset plot area, with band labels on
 * the left, time ticks below and a colour bar on the right. setResult turns the result into a
 * cached image once, so paintEvent only scales that image and writes text around it.
 */
#include "analysis/ui/MelPlot.h"

#include "analysis/ui/ColourMap.h"
#include "common/ui/PlotStyle.h"

#include <QFontDatabase>
#include <QPainter>

#include <cmath>

namespace {

// The side insets hold the band labels and the colour bar; the band label boxes span x 0 to 85,
// inside the left inset.
constexpr int kLeftInset = 88;
constexpr int kTopInset = 24;
constexpr int kRightInset = 88;
constexpr int kBottomInset = 36;
// If the area is narrower or shorter than this many pixels, only the title is drawn.
constexpr int kMinArea = 20;
constexpr int kColourBarGap = 8;
constexpr int kColourBarEnd = 20;
// Indices into bandCentresHz, so each must stay below LogMel::kBands.
constexpr int kLabelledBands[] = {0, 9, 19, 29, 39};

// ln(1e-10): the floor of every value, drawn in the darkest colour.
const double kFloor = std::log(LogMel::kEpsilon);

} // namespace

MelPlot::MelPlot(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(85);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void MelPlot::setResult(LogMel::ResultPtr result)
{
    m_result = std::move(result);
    // The image is built here rather than in paintEvent, so a repaint only scales and copies it.
    m_image = m_result ? featureImage(*m_result) : QImage();
    update();
}

QImage MelPlot::featureImage(const LogMel::Result &result)
{
    QImage image(LogMel::kFrames, LogMel::kBands, QImage::Format_RGB32);
    for (int t = 0; t < LogMel::kFrames; ++t)
        for (int m = 0; m < LogMel::kBands; ++m) {
            // Values are stored frame by frame: frame t's bands are at t * kBands through t *
            // kBands + kBands - 1.
            const double value = result.values[size_t(t * LogMel::kBands + m)];
            // Row kBands - 1 - m puts band 0 at the bottom. kFloor maps to 0, 0 maps to 1, and
            // kFloor / 2 maps to 0.5.
            image.setPixel(t, LogMel::kBands - 1 - m, analysisColour((value - kFloor) / -kFloor));
        }
    return image;
}

QRect MelPlot::plotArea() const
{
    return rect().adjusted(kLeftInset, kTopInset, -kRightInset, -kBottomInset);
}

void MelPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), plotstyle::background);
    painter.setPen(plotstyle::title);
    painter.drawText(QRect(8, 0, width() - 16, kTopInset), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Log-Mel v1 | band / frame-start time | ln(power)"));
    const QRect area = plotArea();
    if (area.width() < kMinArea || area.height() < kMinArea)
        return;
    if (!m_result) {
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("Select a WAV and compute Log-Mel"));
        return;
    }
    // With smoothing off, each cell stays a hard-edged block when the image is stretched.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area, m_image);
    drawLabels(painter, area);
    drawColourBar(painter, area);
}

void MelPlot::drawLabels(QPainter &painter, const QRect &area) const
{
    painter.setPen(plotstyle::label);
    const double bandHeight = double(area.height()) / LogMel::kBands;
    for (int band : kLabelledBands) {
        // Band b is on row kBands - 1 - b, and the + 0.5 moves to the middle of that row.
        const double centreY = area.top() + (LogMel::kBands - 1 - band + 0.5) * bandHeight;
        const QString text = QStringLiteral("%1 / %2").arg(band).arg(m_result->bandCentresHz[size_t(band)], 0, 'f', 0);
        painter.drawText(QRectF(0, centreY - 9, 85, 18), Qt::AlignRight | Qt::AlignVCenter, text);
    }
    // The time covered by all frames; the five ticks split it into quarters.
    const double seconds = double(LogMel::kFrames) * LogMel::kHop / LogMel::kRate;
    for (int i = 0; i <= 4; ++i) {
        const double x = area.left() + i / 4.0 * area.width();
        painter.drawText(QRectF(x - 40, area.bottom() + 2, 80, 18), Qt::AlignCenter,
                         QString::number(i * seconds / 4.0, 'f', 3));
    }
    painter.drawText(QRectF(area.left(), area.bottom() + 18, area.width(), 16), Qt::AlignCenter,
                     QStringLiteral("s relative to selected offset"));
}

void MelPlot::drawColourBar(QPainter &painter, const QRect &area) const
{
    const QRect bar(area.right() + 1 + kColourBarGap, area.top(), kColourBarEnd - kColourBarGap, area.height());
    ::drawColourBar(painter, bar, QStringLiteral("0"), QStringLiteral("-23.03"), width());
}
