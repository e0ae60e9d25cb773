#pragma once

#include "analysis/AnalysisDisplay.h"
#include "analysis/SpectralAnalysis.h"

#include <QImage>
#include <QWidget>

class QPainter;

// One view of a shared analysis result: the waveform overview, the mean or per-frame spectrum, or the
// STFT spectrogram with its colour bar. The spectrogram is rendered once into an image that is rebuilt
// only when the result, the frequency range or the floor changes.
class AnalysisPlot : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Waveform = 0, Spectrum = 1, Spectrogram = 2 };

    explicit AnalysisPlot(Mode mode, QWidget *parent = nullptr);

    Mode mode() const { return m_mode; }
    // A null result empties the plot.
    void setResult(Spectral::ResultPtr result);
    const Spectral::ResultPtr &result() const { return m_result; }
    // What an empty plot says; an empty text gives "Select a WAV or dataset sample".
    void setEmptyText(const QString &text);
    QString emptyText() const;
    void setDisplay(const AnalysisDisplay &display);
    const AnalysisDisplay &display() const { return m_display; }
    // The rendered spectrogram (null outside the spectrogram mode or without a result).
    const QImage &spectrogramImage() const { return m_image; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Axes {
        double xMax;
        double yMin;
        double yMax;
        int xDecimals;
        int yDecimals;
        QString xUnit;
    };

    QRect plotArea() const;
    QString title() const;
    Axes axes() const;
    int selectedFrame() const; // -1 when the mean or an unknown frame is selected
    void rebuildSpectrogramImage();
    void drawGridAndLabels(QPainter &painter, const QRect &area, const Axes &axes) const;
    void drawWaveform(QPainter &painter, const QRect &area) const;
    void drawSpectrum(QPainter &painter, const QRect &area) const;
    void drawSpectrogram(QPainter &painter, const QRect &area) const;
    void drawColourBar(QPainter &painter, const QRect &area) const;

    Mode m_mode;
    Spectral::ResultPtr m_result;
    AnalysisDisplay m_display;
    QImage m_image;
    QString m_emptyText;
};
