#pragma once

#include <QPointF>
#include <QVector>
#include <QWidget>

#include <functional>
#include <vector>

// Extrema-preserving decimation of the newest-last samples for a plot of the given widget width (limited
// to 100..1400 columns): per bucket the minimum and the maximum, in their order. x is the age in
// milliseconds (newest sample at 0, older negative), y the sample value.
QVector<QPointF> decimateExtrema(const std::vector<double> &samples, int sampleRate, int widgetWidth);

// A waveform of normalized PCM over a time span, newest sample at the right edge. With selection enabled
// the user drags a range, reported in span units (0 = left edge, span = right edge).
class WaveformWidget : public QWidget
{
    Q_OBJECT
public:
    using SelectionHandler = std::function<void(int start, int end)>;

    explicit WaveformWidget(QWidget *parent = nullptr);

    void setSamples(const std::vector<double> &samples, int sampleRate, int spanMs);
    void setSelection(int start, int end, bool enabled);
    void setSelectionHandler(SelectionHandler handler);

    const QVector<QPointF> &points() const { return m_points; }
    int spanMs() const { return m_spanMs; }
    bool isDragging() const { return m_dragging; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect plotArea() const;
    int positionAt(int x) const;
    void cancelDrag();
    void paintSelection(QPainter &painter, const QRect &plot) const;
    void paintGrid(QPainter &painter, const QRect &plot) const;
    void paintWaveform(QPainter &painter, const QRect &plot) const;

    QVector<QPointF> m_points;
    int m_spanMs = 1000;
    bool m_selectionEnabled = false;
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragCurrent = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    SelectionHandler m_handler;
};
