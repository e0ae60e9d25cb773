#pragma once

#include "analysis/AnalysisSource.h"
#include "analysis/SpectralAnalysis.h"
#include "audio/PcmClip.h"
#include "common/ui/Page.h"
#include "common/ui/SavedSplitter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class AnalysisPlot;
class LogMelView;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Prompter;
class Workbench;

// The Signal Analysis tab: sources, analysis parameters, display parameters, statistics and the three
// plots that share one analysis result.
class SignalAnalysisTab : public QObject, public Page
{
    Q_OBJECT
public:
    SignalAnalysisTab(Workbench &workbench, Prompter &prompter, QWidget *content);
    ~SignalAnalysisTab() override;

    // Takes a copy of a clip (at most its first 10 s) as the analysis source and analyses it.
    // Returns false, after telling the user why, when the clip was refused.
    bool loadAnalysisSource(const QByteArray &pcm, quint32 sampleRate, quint32 channels, const QString &label);

    // Analyse/recompute the loaded source with the parameters of the tab.
    void analyze();
    // Recompute the Log-Mel view with the selected channel and the view's offset.
    void computeLogMel();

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
    Prompter &m_prompter;
    QWidget *m_dialogParent;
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
    std::unique_ptr<LogMelView> m_mel;
    std::unique_ptr<SavedSplitter> m_savedSplitter;
};
