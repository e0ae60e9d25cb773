#pragma once

#include "common/ActivityCoordinator.h"
#include "common/ui/Page.h"
#include "voice/VoiceArchive.h"
#include "voice/VoiceCapture.h"
#include "voice/WavChannel.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class VoicePlot;
class Workbench;

// The Voice Analysis tab: sustained-vowel and Ambient captures on an input of its own into the archive
// ./grab, the archive table with each record's report, the interval and Ambient reference of Analyze, the
// plots of the stored analysis and the trend of one metric over matching recordings.
class VoiceAnalysisTab : public QObject, public Page
{
    Q_OBJECT
public:
    using FolderOpener = std::function<bool(const QUrl &folder)>;

    VoiceAnalysisTab(Workbench &workbench, QWidget *content);
    ~VoiceAnalysisTab() override;

    bool isCapturing() const { return m_capture.isRunning(); }
    // The user went to another tab: a running capture is cancelled.
    void leaveTab() override;
    // Destruction of the window: stops a running capture without saving.
    void shutdown();
    // The system file browser by default; tests put in their own.
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

    void startCapture();
    void cancelCapture();
    void refreshArchive();
    void analyze();
    void openFolder();

private:
    void buildCaptureControls(QWidget *content);
    void buildArchiveControls(QWidget *content);
    void buildResultViews(QWidget *content);
    void connectControls();
    bool otherActivityRunning() const;
    void setCaptureLocked(bool locked);
    void captureEnded(const QString &message, const PcmClip &clip, const CaptureDetails &details);
    void selectRow(int row);
    void selectPath(const QString &jsonPath);
    void showRecord();
    void showPlots(const QJsonObject &analysis);
    void rebuildAmbientSelector();
    const ArchiveEntry *selectedEntry() const;
    const ArchiveEntry *selectedAmbient() const;
    void setInterval(qint64 startFrame, qint64 endFrame);
    void intervalEdited();
    void updateHint();
    VoiceInterval interval() const;
    void updateTrend();
    void setStatus(const QString &text);

    Workbench &m_workbench;
    QWidget *m_content;
    ActivityToken m_activity; // held while a capture runs
    FolderOpener m_openFolder;
    VoiceArchive m_archive;
    VoiceCapture m_capture;
    QVector<ArchiveEntry> m_entries;
    int m_selected = -1;
    WavChannel m_wav; // of the selected record, empty when its check failed
    qint64 m_startFrame = 0;
    qint64 m_endFrame = 0;

    QLineEdit *m_subject = nullptr;
    QSpinBox *m_duration = nullptr;
    QComboBox *m_stimulus = nullptr;
    QLineEdit *m_notes = nullptr;
    QPushButton *m_record = nullptr;
    QPushButton *m_cancel = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_openGrab = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_analyze = nullptr;
    QComboBox *m_ambient = nullptr;
    QDoubleSpinBox *m_from = nullptr;
    QDoubleSpinBox *m_to = nullptr;
    QPushButton *m_full = nullptr;
    QLabel *m_hint = nullptr;
    QComboBox *m_trendMetric = nullptr;
    QLabel *m_trendStatus = nullptr;
    QPlainTextEdit *m_report = nullptr;
    VoicePlot *m_wave = nullptr;
    VoicePlot *m_pitch = nullptr;
    VoicePlot *m_phase = nullptr;
    VoicePlot *m_residual = nullptr;
    VoicePlot *m_psd = nullptr;
    VoicePlot *m_acorr = nullptr;
    VoicePlot *m_history = nullptr;
};
