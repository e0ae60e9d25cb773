/*
 * Paints one of three views of a shared Spectral::Result. Each paint fills the background and
 * draws the title. It then shows either the empty text or the mode's data over a grid of five
 * lines per axis. rebuildSpectrogramImage caches the spectrogram in m_image; it runs on setResult
 * and when setDisplay changes the maximum frequency or floor, while other display changes only
 * repaint. selectedFrame checks the display's frame against the current result, so an out-of-range
 * index falls back to the mean spectrum and hides the frame marker.
 */
#include "analysis/ui/AnalysisPlot.h"

#include "analysis/ui/ColourMap.h"
#include "common/ui/PlotStyle.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace {

using plotstyle::mapLinear;

// The insets leave room for the value labels on the left, the title above and the time labels and
// unit below. In spectrogram mode the wider right inset also fits the colour bar and its labels.
constexpr int kLeftInset = 65;
constexpr int kTopInset = 24;
constexpr int kBottomInset = 32;
constexpr int kRightInset = 18;
constexpr int kRightInsetWithColourBar = 82;
constexpr int kMinArea = 20;
constexpr int kColourBarGap = 8;
constexpr int kColourBarWidth = 11;

} // namespace

AnalysisPlot::AnalysisPlot(Mode mode, QWidget *parent)
    : QWidget(parent), m_mode(mode)
{
    setMinimumHeight(85);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void AnalysisPlot::setResult(Spectral::ResultPtr result)
{
    m_result = std::move(result);
    rebuildSpectrogramImage();
    update();
}

void AnalysisPlot::setEmptyText(const QString &text)
{
    m_emptyText = text;
    update();
}

QString AnalysisPlot::emptyText() const
{
    return m_emptyText.isEmpty() ? QStringLiteral("Select a WAV or dataset sample") : m_emptyText;
}

void AnalysisPlot::setDisplay(const AnalysisDisplay &display)
{
    // Only the frequency range and the floor change the image's rows and colours; any other
    // display change needs only a repaint.
    const bool scaleChanged =
        display.maxFrequencyHz != m_display.maxFrequencyHz || display.floorDb != m_display.floorDb;
    m_display = display;
    if (scaleChanged)
        rebuildSpectrogramImage();
    update();
}

int AnalysisPlot::selectedFrame() const
{
    const int frame = m_display.frame;
    // The display's frame may come from an earlier result, so it is checked against this result's
    // frame count.
    return m_result && frame >= 0 && quint64(frame) < m_result->frames ? frame : -1;
}

void AnalysisPlot::rebuildSpectrogramImage()
{
    m_image = QImage();
    if (m_mode != Spectrogram || !m_result)
        return;
    const Spectral::Result &r = *m_result;
    const quint32 halfSize = r.fftSize / 2;
    // Finds the highest bin at or below the maximum frequency. At 16000 Hz with FFT 1024 and an
    // 8000 Hz limit, floor(512) = 512, capped at halfSize, gives 513 rows; a negative limit still
    // gives one row.
    const double binLimit = std::floor(m_display.maxFrequencyHz * r.fftSize / r.sampleRate);
    const int rows = int(std::min<double>(std::max(binLimit, 0.0), halfSize)) + 1;
    const int columns = int(r.frames);
    const double floorDb = m_display.floorDb;
    m_image = QImage(columns, rows, QImage::Format_RGB32);
    for (int f = 0; f < columns; ++f) {
        const float *row = r.frameRow(quint64(f));
        for (int bin = 0; bin < rows; ++bin)
            m_image.setPixel(f, rows - 1 - bin, analysisColour((row[bin] - floorDb) / -floorDb));
    }
}

QRect AnalysisPlot::plotArea() const
{
    const int right = m_mode == Spectrogram ? kRightInsetWithColourBar : kRightInset;
    return rect().adjusted(kLeftInset, kTopInset, -right, -kBottomInset);
}

QString AnalysisPlot::title() const
{
    switch (m_mode) {
    case Waveform:
        return QStringLiteral("Waveform | normalized PCM");
    case Spectrum:
        return m_display.frame < 0 ? QStringLiteral("FFT | mean bin power (dBFS)")
                                   : QStringLiteral("FFT | selected frame (dBFS)");
    case Spectrogram:
        break;
    }
    return QStringLiteral("STFT | frame-start time / frequency (dBFS)");
}

AnalysisPlot::Axes AnalysisPlot::axes() const
{
    // This dereferences m_result without a check; paintEvent calls it only after its null check.
    const Spectral::Result &r = *m_result;
    switch (m_mode) {
    case Waveform:
        return {r.durationSeconds(), -1.0, 1.0, 2, 1, QStringLiteral("s")};
    case Spectrum:
        return {m_display.maxFrequencyHz, double(m_display.floorDb), 0.0, 0, 0, QStringLiteral("Hz")};
    case Spectrogram:
        break;
    }
    // The spectrogram time axis ends at frameSeconds(frames), which is one hop past the last
    // frame's start.
    return {r.frameSeconds(double(r.frames)), 0.0, m_display.maxFrequencyHz, 2, 0, QStringLiteral("s")};
}

void AnalysisPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), plotstyle::background);
    const QRect area = plotArea();
    // When the widget is too small for a usable plot, only the background is painted.
    if (area.width() < kMinArea || area.height() < kMinArea)
        return;
    painter.setPen(plotstyle::title);
    painter.drawText(QRect(8, 0, width() - 16, kTopInset), Qt::AlignLeft | Qt::AlignVCenter, title());
    if (!m_result) {
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, emptyText());
        return;
    }
    // The image is drawn before the grid so that the grid lies over it; the waveform and spectrum
    // lines are drawn after the grid.
    if (m_mode == Spectrogram)
        drawSpectrogram(painter, area);
    drawGridAndLabels(painter, area, axes());
    if (m_mode == Waveform)
        drawWaveform(painter, area);
    else if (m_mode == Spectrum)
        drawSpectrum(painter, area);
    else
        drawColourBar(painter, area);
}

void AnalysisPlot::drawGridAndLabels(QPainter &painter, const QRect &area, const Axes &a) const
{
    QColor grid(120, 135, 150);
    grid.setAlpha(m_mode == Spectrogram ? 95 : 70);
    const double left = area.left();
    const double right = area.right();
    const double top = area.top();
    const double bottom = area.bottom();
    for (int i = 0; i <= 4; ++i) {
        const double q = i / 4.0;
        const double x = left + q * (right - left);
        const double y = bottom - q * (bottom - top);
        painter.setPen(grid);
        painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        painter.drawLine(QPointF(left, y), QPointF(right, y));
        painter.setPen(plotstyle::label);
        // Labels sit at quarter steps; for the waveform's -1..1 range they read -1, -0.5, 0, 0.5
        // and 1.
        const double yValue = a.yMin + q * (a.yMax - a.yMin);
        painter.drawText(QRectF(0, y - 9, kLeftInset - 6, 18), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(yValue, 'f', a.yDecimals));
        // The first time label starts at the axis so that it stays clear of the lowest value label.
        const QRectF xBox = i == 0 ? QRectF(x, bottom + 2, 80, 14) : QRectF(x - 40, bottom + 2, 80, 14);
        painter.drawText(xBox, (i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter),
                         QString::number(q * a.xMax, 'f', a.xDecimals));
    }
    painter.drawText(QRectF(left, bottom + 17, area.width(), 14), Qt::AlignCenter, a.xUnit);
}

void AnalysisPlot::drawWaveform(QPainter &painter, const QRect &area) const
{
    const Spectral::Result &r = *m_result;
    const std::size_t buckets = r.envelopeMin.size();
    const double top = area.top();
    const double bottom = area.bottom();
    painter.save();
    painter.setClipRect(area);
    painter.setPen(QPen(plotstyle::data, 1));
    for (std::size_t j = 0; j < buckets; ++j) {
        // Bucket centres lie at (j + 0.5) x duration / E on an axis of 0 .. duration.
        const double x = mapLinear(j + 0.5, 0.0, double(buckets), area.left(), area.right());
        // Inverted mapping: -1 lands on the bottom edge and +1 on the top edge.
        const double yMin = mapLinear(r.envelopeMin[j], -1.0, 1.0, bottom, top);
        const double yMax = mapLinear(r.envelopeMax[j], -1.0, 1.0, bottom, top);
        painter.drawLine(QPointF(x, yMin), QPointF(x, yMax));
    }
    painter.restore();
}

void AnalysisPlot::drawSpectrum(QPainter &painter, const QRect &area) const
{
    const Spectral::Result &r = *m_result;
    const int frame = selectedFrame();
    const float *values = frame < 0 ? r.meanSpectrumDb.data() : r.frameRow(quint64(frame));
    const double maxHz = m_display.maxFrequencyHz;
    const double floorDb = m_display.floorDb;
    QPolygonF line;
    for (quint32 k = 0; k < r.bins(); ++k) {
        // Bin centre frequency: at 16000 Hz and M 512 each bin spans 31.25 Hz. The line stops at
        // the first bin above the maximum.
        const double hz = double(k) * r.sampleRate / r.fftSize;
        if (hz > maxHz)
            break;
        // Values below the floor are drawn along the bottom edge instead of dropping out of the
        // area.
        const double db = std::max(double(values[k]), floorDb);
        line << QPointF(mapLinear(hz, 0.0, maxHz, area.left(), area.right()),
                        mapLinear(db, floorDb, 0.0, area.bottom(), area.top()));
    }
    painter.save();
    painter.setClipRect(area);
    painter.setPen(QPen(plotstyle::data, 1));
    painter.drawPolyline(line);
    painter.restore();
}

void AnalysisPlot::drawSpectrogram(QPainter &painter, const QRect &area) const
{
    const Spectral::Result &r = *m_result;
    const double maxHz = m_display.maxFrequencyHz;
    const double binHz = double(r.sampleRate) / r.fftSize;
    const double bottom = area.bottom();
    // Row i of the image is centred at i x binHz; row 0 is the bottom row.
    const double imageTop = mapLinear((m_image.height() - 0.5) * binHz, 0.0, maxHz, bottom, area.top());
    const double imageBottom = mapLinear(-0.5 * binHz, 0.0, maxHz, bottom, area.top());
    painter.save();
    painter.setClipRect(area);
    // Each frame is stretched to one column across the area width. Vertically each row spans half
    // a bin either side of its centre, and the clip hides rows above the maximum frequency.
    painter.drawImage(QRectF(area.left(), imageTop, area.right() - area.left(), imageBottom - imageTop), m_image);
    const int frame = selectedFrame();
    if (frame >= 0) {
        // The marker sits at the centre of the frame's column: frame 0 of 10 lands at 5% of the
        // width.
        const double x = mapLinear(frame + 0.5, 0.0, double(r.frames), area.left(), area.right());
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, bottom));
    }
    painter.restore();
}

void AnalysisPlot::drawColourBar(QPainter &painter, const QRect &area) const
{
    // The bar sits just right of the plot area. The global-scope call reaches the free function
    // that shares this member's name, and its labels end at the widget's right edge.
    const QRect bar(area.left() + area.width() + kColourBarGap, area.top(), kColourBarWidth, area.height());
    ::drawColourBar(painter, bar, QStringLiteral("0 dBFS"), QString::number(m_display.floorDb), width());
}
