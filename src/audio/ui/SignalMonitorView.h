#pragma once

class MonitorRing;
class QComboBox;
class QLabel;
class QProgressBar;
class QWidget;
class WaveformWidget;

// The raw-PCM signal monitor: span and channel choice, status, waveform, RMS and peak meters with their
// readouts, the level detail line and the rail-hit counter.
class SignalMonitorView
{
public:
    static constexpr int kLevelWindowMs = 200;

    // Builds the widgets into the group's layout.
    explicit SignalMonitorView(QWidget *group);

    int spanMs() const;
    int channel() const;
    // "CH 1" … "CH n", first selected.
    void setChannelCount(int channels);

    // Redraws everything from the ring. stale: blocks came but none recently.
    void refresh(const MonitorRing &ring, bool running, bool stale);

    QComboBox *spanBox() const { return m_span; }
    QComboBox *channelBox() const { return m_channel; }

private:
    void showLevels(bool hasLevels, double rms, double peak);

    QComboBox *m_span = nullptr;
    QComboBox *m_channel = nullptr;
    QLabel *m_status = nullptr;
    WaveformWidget *m_waveform = nullptr;
    QProgressBar *m_rmsMeter = nullptr;
    QProgressBar *m_peakMeter = nullptr;
    QLabel *m_rmsValue = nullptr;
    QLabel *m_peakValue = nullptr;
    QLabel *m_detail = nullptr;
    QLabel *m_clipStatus = nullptr;
};
