#pragma once

#include "features/LogMelV1.h"

#include <QImage>
#include <QWidget>

// The Log-Mel v1 feature as an image: 149 frames across, 40 bands up (band 0 at the bottom), coloured
// from ln(1e-10) (darkest) to 0 (brightest), with band and time labels and a colour bar.
class MelPlot : public QWidget
{
    Q_OBJECT
public:
    explicit MelPlot(QWidget *parent = nullptr);

    // A null result empties the plot.
    void setResult(LogMel::ResultPtr result);
    const LogMel::ResultPtr &result() const { return m_result; }
    // The 149 x 40 image of the current result (null without one).
    const QImage &image() const { return m_image; }

    // The image of a result: pixel (t, 39 - m) is the colour of frame t, band m.
    static QImage featureImage(const LogMel::Result &result);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect plotArea() const;
    void drawLabels(QPainter &painter, const QRect &area) const;
    void drawColourBar(QPainter &painter, const QRect &area) const;

    LogMel::ResultPtr m_result;
    QImage m_image;
};
