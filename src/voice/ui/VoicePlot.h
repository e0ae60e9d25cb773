#pragma once

#include "voice/VowelAnalysisResult.h"

#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// One plot of the Voice Analysis tab: the waveform of channel 1 with the analysed interval, which the user
// can drag anew, or one measured series drawn as a line (or as points for the trend).
class VoicePlot : public QWidget
{
    Q_OBJECT
public:
    enum class Style { Line, Points };

    explicit VoicePlot(QWidget *parent = nullptr);

    void setLabels(const QString &title, const QString &xLabel, const QString &yLabel);
    void setSeries(const VoiceSeries &series, Style style = Style::Line);
    // The waveform of a recording; dragging on it selects frames.
    void setWaveform(const std::vector<double> &samples, int rate);
    void setSelection(qint64 startFrame, qint64 endFrame);
    void clear();

    bool hasData() const { return !m_series.x.empty() || m_frames > 0; }
    const VoiceSeries &series() const { return m_series; }
    const QString &title() const { return m_title; }
    QRect plotArea() const;

signals:
    // The user dragged on the waveform over [startFrame, endFrame).
    void selectionDragged(qint64 startFrame, qint64 endFrame);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Range {
        double xMin, xMax, yMin, yMax;
    };

    Range range() const;
    qint64 frameAt(int x) const;
    void drawAxes(QPainter &painter, const QRect &area, const Range &r) const;
    void drawWaveform(QPainter &painter, const QRect &area) const;
    void drawSeries(QPainter &painter, const QRect &area, const Range &r) const;
    void drawSelection(QPainter &painter, const QRect &area) const;

    QString m_title;
    QString m_xLabel;
    QString m_yLabel;
    Style m_style = Style::Line;
    VoiceSeries m_series;
    // Waveform: per-column extrema of the samples, the frame count and the rate.
    std::vector<double> m_low;
    std::vector<double> m_high;
    qint64 m_frames = 0;
    int m_rate = 0;
    qint64 m_selectionStart = 0;
    qint64 m_selectionEnd = 0;
    bool m_dragging = false;
    qint64 m_dragStart = 0;
    qint64 m_dragCurrent = 0;
};
