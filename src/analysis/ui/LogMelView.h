#pragma once

#include "analysis/AnalysisSource.h"

#include <QObject>
#include <QString>

class MelPlot;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The "Log-Mel (CNN input)" page of the Signal Analysis tab: the clip start, Center, Compute Log-Mel,
// the feature image and its statistics. The tab hands it the loaded source and the selected channel.
class LogMelView : public QObject
{
    Q_OBJECT
public:
    // Fills the page (its layout saMelLayout).
    explicit LogMelView(QWidget *page);

    // A new source: the offset range of its kept PCM, the offset at the centre, the controls enabled and
    // the plot empty.
    void setSource(const AnalysisSource &source);
    // Computes the view of the source's channel (zero-based) at the current offset; while recording
    // only says so.
    void compute(const AnalysisSource &source, quint32 channel, const QString &channelText, bool recording);
    // The offset or the channel changed: the plot empties until the next computation.
    void selectionChanged();

signals:
    // Compute Log-Mel or Center was pressed.
    void computeRequested();

private:
    QSpinBox *m_offset = nullptr;
    QPushButton *m_center = nullptr;
    QPushButton *m_compute = nullptr;
    MelPlot *m_plot = nullptr;
    QLabel *m_stats = nullptr;
    bool m_loaded = false;
};
