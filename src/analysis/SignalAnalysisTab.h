#pragma once

#include "analysis/AnalysisSource.h"
#include "analysis/SpectralAnalysis.h"
#include "audio/PcmClip.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AnalysisPlot;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Workbench;

// The Recording tab's clip as the analysis sees it.
struct RecordingClipView {
    PcmClip clip;
    QString path; // file it was loaded from or saved to; empty when it only lives in memory
};

// What the Signal Analysis tab reads from the rest of the window. An empty function means "nothing":
// no recording runs, the Recording clip is empty, there is no default WAV directory.
struct SignalAnalysisLinks {
    std::function<bool()> recordingActive; // a clip or a guided sample is being recorded
    std::function<RecordingClipView()> recordingClip;
    std::function<QString()> defaultWavDirectory;
};

// The Signal Analysis tab: sources, analysis parameters, display parameters, statistics and the three
// plots that share one analysis result.
class SignalAnalysisTab : public QObject
{
    Q_OBJECT
public:
    SignalAnalysisTab(Workbench &workbench, QWidget *content, SignalAnalysisLinks links);

    // Takes a copy of a clip (at most its first 10 s) as the analysis source and analyses it.
    // Returns false, after telling the user why, when the clip was refused.
    bool loadAnalysisSource(const QByteArray &pcm, quint32 sampleRate, quint32 channels, const QString &label);

    // Analyse/recompute the loaded source with the parameters of the tab.
    void analyze();

private:
    void buildControls(QWidget *content);
    void buildPlots(QWidget *content);
    void connectControls();
    bool recordingActive() const;
    void openWav();
    void useRecordingClip();
    void refillChannels(quint32 channels);
    void clearResult();
    Spectral::Params analysisParams() const;
    void showResult(Spectral::ResultPtr result, qint64 elapsedMs);
    void markParametersChanged();
    void applyDisplay();

    Workbench &m_workbench;
    SignalAnalysisLinks m_links;
    std::optional<AnalysisSource> m_source;
    Spectral::ResultPtr m_result;

    QPushButton *m_open = nullptr;
    QPushButton *m_clip = nullptr;
    QPushButton *m_analyze = nullptr;
    QLabel *m_sourceLabel = nullptr;
    QSpinBox *m_window = nullptr;
    QSpinBox *m_hop = nullptr;
    QComboBox *m_fft = nullptr;
    QComboBox *m_channel = nullptr;
    QComboBox *m_freq = nullptr;
    QSpinBox *m_floor = nullptr;
    QSpinBox *m_frame = nullptr;
    QLabel *m_frameTime = nullptr;
    QLabel *m_stats = nullptr;
    QLabel *m_status = nullptr;
    AnalysisPlot *m_wave = nullptr;
    AnalysisPlot *m_spectrum = nullptr;
    AnalysisPlot *m_spectrogram = nullptr;
};
