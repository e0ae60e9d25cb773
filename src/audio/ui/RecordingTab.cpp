/*
 * Drives the microphone section, the signal monitor and the manual WAV recorder on top of the
 * Workbench's AudioStation. Buttons call into the station, and the station's signals come back to
 * refresh handlers. These handlers recompute the controls' enabled states from the station's
 * monitor, recording and playback flags and from the workbench's guided phase; a guided phase
 * change triggers the same refreshes. Device choices are written to the settings when selected and
 * restored by name whenever the lists are refilled. Manual record, open and save proceed only
 * while guided recording is idle, and record and open first settle an unsaved clip.
 */
#include "audio/ui/RecordingTab.h"

#include "audio/AudioStation.h"
#include "audio/FormatNegotiation.h"
#include "audio/WavCodec.h"
#include "audio/ui/ClipSaving.h"
#include "common/BoundedRead.h"
#include "common/Settings.h"
#include "common/ui/Prompter.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// Style for the state label while a clip is recording; refreshRecorderStatus clears it otherwise.
const char kRecordingStyle[] = "QLabel { color: #d32f2f; font-weight: bold; }";

// Lists the devices by what the system calls them; each entry keeps the device name as its data and
// tooltip.
void fillDevices(QComboBox *box, const QStringList &names, const QHash<QString, QString> &descriptions)
{
    box->clear();
    for (const QString &name : names) {
        // descriptions.value falls back to the name itself when the system gives no description
        // for it.
        box->addItem(descriptions.value(name, name), name);
        box->setItemData(box->count() - 1, name, Qt::ToolTipRole);
    }
}

// Selects the first device named `wanted`, else the device named `fallback`, else entry 0 (none when
// empty). Returns whether `wanted` was found.
bool selectByName(QComboBox *box, const QString &wanted, const QString &fallback)
{
    // Names are matched against the item data (UserRole), exactly and case-sensitively. An empty
    // wanted name never counts as found, even if some item's data matches it.
    int index = box->findData(wanted, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const bool found = index >= 0 && !wanted.isEmpty();
    if (!found)
        index = box->findData(fallback, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When neither name matched, the first entry is selected, or -1 when the list is empty, which
    // clears the selection.
    if (index < 0)
        index = box->count() > 0 ? 0 : -1;
    box->setCurrentIndex(index);
    return found;
}

QString currentName(const QComboBox *box)
{
    // At index -1 there is no current data, so an empty string stands for no device.
    return box->currentIndex() >= 0 ? box->currentData().toString() : QString();
}

} // namespace

RecordingTab::RecordingTab(Workbench &workbench, Prompter &prompter, QWidget *recordingPane, QWidget *signalGroup,
                           QWidget *wavPane)
    : m_workbench(workbench),
      m_station(workbench.audio()),
      m_prompter(prompter),
      m_dialogParent(recordingPane),
      m_mic(recordingPane),
      m_monitorView(signalGroup),
      m_recorderView(wavPane, settings::wavLimitSeconds())
{
    // The widgets and station signals are connected before the statistics are shown and both
    // device lists are filled.
    connectWidgets();
    connectStation();
    showStatistics();
    refreshInputDevices();
    refreshOutputDevices();
}

void RecordingTab::connectWidgets()
{
    // refreshInputDevices blocks this signal while it refills the list, so a refill does not run
    // onInputSelected.
    connect(m_mic.device, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onInputSelected);
    connect(m_mic.refresh, &QPushButton::clicked, this, &RecordingTab::refreshInputDevices);
    connect(m_mic.start, &QPushButton::clicked, this, &RecordingTab::startMonitor);
    connect(m_mic.stop, &QPushButton::clicked, this, [this] { m_station.stopMonitor(); });
    connect(m_monitorView.spanBox(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RecordingTab::refreshMonitorDisplay);
    connect(m_monitorView.channelBox(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RecordingTab::refreshMonitorDisplay);

    const RecorderSection &r = m_recorderView;
    connect(r.record, &QPushButton::clicked, this, &RecordingTab::recordClip);
    connect(r.stopRecord, &QPushButton::clicked, this, [this] { m_station.finishClip(QString()); });
    // Every change of the limit is written to the settings; the constructor reads the stored value
    // back for the spin box.
    connect(r.limit, qOverload<int>(&QSpinBox::valueChanged), this, &settings::setWavLimitSeconds);
    connect(r.save, &QPushButton::clicked, this, &RecordingTab::saveClip);
    connect(r.open, &QPushButton::clicked, this, &RecordingTab::openClip);
    connect(r.play, &QPushButton::clicked, this, &RecordingTab::playSelectedClip);
    connect(r.stopPlay, &QPushButton::clicked, this,
            [this] { m_station.stopPlayback(QStringLiteral("Playback stopped")); });
    connect(r.output, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onOutputSelected);
    connect(r.refreshOutput, &QPushButton::clicked, this, &RecordingTab::refreshOutputDevices);
}

void RecordingTab::connectStation()
{
    connect(&m_station, &AudioStation::monitorRunningChanged, this, &RecordingTab::onMonitorRunningChanged);
    connect(&m_station, &AudioStation::monitorStopped, this, &RecordingTab::onMonitorStopped);
    connect(&m_station, &AudioStation::statusUpdated, this, &RecordingTab::onStatusUpdated);
    connect(&m_station, &AudioStation::clipChanged, this, &RecordingTab::refreshRecorderStatus);
    connect(&m_station, &AudioStation::playbackRunningChanged, this, &RecordingTab::onPlaybackRunningChanged);
    connect(&m_station, &AudioStation::playbackStopped, this, &RecordingTab::onPlaybackStopped);
    // Playback progress values go straight to the bar, whose range is 0 to 1000.
    connect(&m_station, &AudioStation::playbackProgress, m_recorderView.progress, &QProgressBar::setValue);
    // A guided phase change can lock the device controls (during the countdown) and the whole
    // manual recorder (in any phase but idle), so both refreshes run.
    connect(&m_workbench, &Workbench::guidedPhaseChanged, this, [this] {
        refreshInputControls();
        refreshRecorderStatus();
    });
}

bool RecordingTab::guidedIdle() const
{
    // Guided idleness is read from the workbench's busy state, so this tab needs no reference to
    // the guided panel.
    return m_workbench.busy().guidedPhase == GuidedPhase::Idle;
}

void RecordingTab::warn(const QString &title, const QString &text)
{
    m_prompter.warning(m_dialogParent, title, text);
}

// ---------------------------------------------------------------------------------------------------------
// Microphone

void RecordingTab::refreshInputDevices()
{
    // The input list is not refreshed while the monitor runs or playback plays.
    if (m_station.isMonitorRunning() || m_station.isPlaying())
        return;
    // The device to keep is the current entry's device when there is one. Otherwise it is the
    // device saved in the settings, which applies when the list is still empty, as on the first
    // fill.
    const QString remembered = m_mic.device->currentIndex() >= 0
        ? currentName(m_mic.device)
        : settings::value(settings::key::inputDevice).toString();
    {
        // Signals are blocked while the list is cleared and refilled. Otherwise adding the first
        // item would fire onInputSelected and overwrite the saved device with that item.
        const QSignalBlocker blocker(m_mic.device);
        fillDevices(m_mic.device, m_station.devices().inputNames(), m_station.devices().inputDescriptions());
        // A log line is written only when a non-empty remembered device is missing; the selection
        // then falls back to the system default or the first entry.
        if (!selectByName(m_mic.device, remembered, m_station.devices().defaultInputName()) && !remembered.isEmpty())
            m_workbench.log(QStringLiteral("Audio: previous microphone not available: ") + remembered);
        // The station is told about the selection directly because the blocked signal never
        // reached onInputSelected.
        m_station.selectInput(currentName(m_mic.device));
    }
    m_workbench.log(QStringLiteral("Audio: %1 input device(s) found").arg(m_mic.device->count()));
    refreshFormatDisplay();
}

void RecordingTab::onInputSelected(int index)
{
    // At index -1 (empty list) the saved device is left unchanged, but the station still receives
    // an empty name.
    if (index >= 0)
        settings::setValue(settings::key::inputDevice, m_mic.device->itemData(index).toString());
    m_station.selectInput(currentName(m_mic.device));
    refreshFormatDisplay();
}

void RecordingTab::refreshFormatDisplay()
{
    // When renegotiation returns false, the format texts and the enabled states are left as they
    // were.
    if (!m_station.renegotiate())
        return;
    const QAudioFormat negotiated = m_station.negotiatedFormat();
    const bool selected = !m_station.inputName().isEmpty();
    const bool usable = m_station.hasUsableFormat();
    m_mic.actual->setText(pcm16FormatText(negotiated));
    m_mic.state->setText(QStringLiteral("Stopped"));
    // There are three cases: no device selected; a usable format, which shows the no-error text;
    // or a device with no compatible PCM16 format.
    m_mic.error->setText(!selected ? QStringLiteral("No input device")
                                   : usable ? captureErrorText(std::nullopt)
                                            : QStringLiteral("No compatible PCM16 format"));
    if (!usable)
        m_mic.note->setText(QStringLiteral("Connect a compatible microphone and press Refresh."));
    else
        showCaptureFormatNote(negotiated, false);
    refreshInputControls();
    refreshRecorderStatus();
}

void RecordingTab::showCaptureFormatNote(const QAudioFormat &format, bool active)
{
    // Only a format equal to preferredPcm16Format counts as preferred. active picks the wording
    // for a running monitor; otherwise the wording describes a negotiated but idle format.
    const bool preferred = format == preferredPcm16Format();
    if (active)
        m_mic.note->setText(preferred ? QStringLiteral("Preferred format active. No software conversion.")
                                      : QStringLiteral("Alternative format active. Raw interleaved PCM; not yet "
                                                       "converted to 16 kHz mono."));
    else
        m_mic.note->setText(preferred ? QStringLiteral("Preferred format available. No software conversion.")
                                      : QStringLiteral("Alternative input format: raw PCM only. Mono conversion / "
                                                       "resampling will be implemented in a later step."));
}

void RecordingTab::refreshInputControls()
{
    const bool running = m_station.isMonitorRunning();
    const bool idle = !running && !m_station.isPlaying();
    // During the guided countdown the device list and Refresh are locked, while Start still
    // depends only on idleness and a usable format.
    const bool countdown = m_workbench.busy().guidedPhase == GuidedPhase::Countdown;
    m_mic.device->setEnabled(idle && !countdown);
    m_mic.refresh->setEnabled(idle && !countdown);
    m_mic.start->setEnabled(idle && m_station.hasUsableFormat());
    // Stop follows the monitor's running flag alone, whatever the guided phase.
    m_mic.stop->setEnabled(running);
}

bool RecordingTab::startMonitor()
{
    QString error;
    // On failure the labels change only when the station gave an error text; a failure without
    // text leaves them as they were.
    if (m_station.startMonitor(&error))
        return true;
    if (!error.isEmpty()) {
        m_mic.error->setText(error);
        m_mic.state->setText(QStringLiteral("Start failed"));
    }
    return false;
}

void RecordingTab::onMonitorRunningChanged(bool running)
{
    // When the monitor stops, only the recorder status updates here; onMonitorStopped updates the
    // rest of the microphone section.
    if (!running) {
        refreshRecorderStatus();
        return;
    }
    // The channel count comes from the format of the current run, which can be an alternative to
    // the preferred format.
    const QAudioFormat format = m_station.runFormat();
    m_monitorView.setChannelCount(format.channelCount());
    refreshInputControls();
    m_mic.actual->setText(pcm16FormatText(format));
    showCaptureFormatNote(format, true);
    refreshRecorderStatus();
}

void RecordingTab::onStatusUpdated()
{
    m_mic.state->setText(m_station.captureStateText());
    showErrorText();
    showStatistics();
    refreshMonitorDisplay();
    // While a clip records, every status update also refreshes the REC seconds and the progress
    // bar.
    if (m_station.isClipRecording())
        refreshRecorderStatus();
}

void RecordingTab::showErrorText()
{
    const std::optional<CaptureError> error = m_station.captureError();
    // A stall is reported only when there is no capture error; an error text takes precedence.
    const bool stalled = m_station.statistics().stalled && !error;
    m_mic.error->setText(stalled ? QStringLiteral("No PCM for at least 2 s") : captureErrorText(error));
}

void RecordingTab::showStatistics()
{
    m_mic.showStatistics(captureStatisticsValues(m_station.statistics(), m_station.captureContext()));
}

void RecordingTab::refreshMonitorDisplay()
{
    m_monitorView.refresh(m_station.monitorRing(), m_station.isMonitorRunning(), m_station.isMonitorStale());
}

void RecordingTab::onMonitorStopped(const QString &reason)
{
    showStatistics();
    refreshMonitorDisplay();
    refreshFormatDisplay();
    // A non-empty reason means the backend stopped the monitor, and it replaces the diagnostic set
    // by refreshFormatDisplay. An empty reason keeps that diagnostic.
    m_mic.state->setText(reason.isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Stopped by backend"));
    if (!reason.isEmpty())
        m_mic.error->setText(reason);
    refreshInputControls();
}

// ---------------------------------------------------------------------------------------------------------
// Manual recorder

void RecordingTab::recordClip()
{
    // Manual recording is refused while any guided phase is active, a clip is recording, or
    // playback is running.
    if (!guidedIdle() || m_station.isClipRecording() || m_station.isPlaying())
        return;
    // The unsaved clip is settled before the monitor starts, so a refusal leaves the monitor as it
    // was.
    if (!settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        return;
    // Recording needs a running monitor. It is started here when stopped, and if the start fails
    // the recording is abandoned, with the error already shown by startMonitor.
    if (!m_station.isMonitorRunning() && !startMonitor())
        return;
    const QAudioFormat format = m_station.microphoneFormat();
    const int channels = format.channelCount();
    // The channel count is checked to be positive before the layout check. The third argument is
    // the PCM16 frame size, channels times 2 bytes; stereo gives 4.
    if (channels <= 0 || !isValidPcm16Layout(quint64(format.sampleRate()), quint64(channels), quint64(channels) * 2)) {
        warn(QStringLiteral("WAV"), QStringLiteral("Unsupported recording format."));
        return;
    }
    // The byte target is derived from the limit in seconds, the sample rate and the channel count.
    const qint64 target = manualClipByteTarget(m_recorderView.limit->value(), quint32(format.sampleRate()),
                                               quint32(channels));
    // If the station refuses the capture, nothing is logged.
    if (!m_station.startClipCapture(target))
        return;
    m_workbench.log(QStringLiteral("WAV recording started: ") + pcm16FormatText(format));
}

bool RecordingTab::saveClip()
{
    // Save additionally needs a non-empty clip.
    if (!guidedIdle() || m_station.isClipRecording() || m_station.isPlaying() || m_station.clip().isEmpty())
        return false;
    return saveCurrentClip(m_workbench, m_prompter, m_dialogParent);
}

void RecordingTab::openClip()
{
    if (!guidedIdle() || m_station.isClipRecording() || m_station.isPlaying())
        return;
    if (!settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        return;
    Prompter &prompter = m_prompter;
    QWidget *window = m_dialogParent;
    const QString title = QStringLiteral("WAV");
    // The dialog opens in the workbench's default WAV directory; an empty path means the dialog
    // was cancelled.
    const QString path = prompter.openFile(window, QStringLiteral("Open PCM16 WAV"), m_workbench.defaultWavDirectory(),
                                           QStringLiteral("WAV audio (*.wav);;All files (*)"));
    if (path.isEmpty())
        return;
    // A pipe or a device would block or never end: only regular files are read.
    const BoundedRead read = readFileBounded(path, kMaxWavFileBytes);
    // An oversized file gets its own message. Other failures show the read's error, or a generic
    // text when the read gave none.
    if (read.status == BoundedReadStatus::TooLarge) {
        prompter.warning(window, title,
                         QStringLiteral("File exceeds the A05 memory limit (64 MiB PCM plus 1 MiB headers). "));
        return;
    }
    if (!read.ok()) {
        prompter.warning(window, title, read.error.isEmpty() ? QStringLiteral("WAV exceeds memory limit") : read.error);
        return;
    }
    const QByteArray &bytes = read.bytes;
    QString error;
    // The parser validates the bytes and reports the data chunk's offset and size within them.
    const std::optional<WavInfo> wav = parsePcm16Wav(bytes.constData(), bytes.size(), &error);
    if (!wav) {
        prompter.warning(window, title, error);
        return;
    }
    // Only the data chunk's bytes, cut out by the parsed offset and size, become the clip's PCM;
    // the header is dropped, and the path is passed along with the clip.
    m_station.loadClip(PcmClip{wav->sampleRate, wav->channels, bytes.mid(int(wav->dataOffset), int(wav->dataSize))},
                      path);
    m_workbench.log(QStringLiteral("WAV opened: ") + path);
}

void RecordingTab::refreshRecorderStatus()
{
    const RecorderSection &r = m_recorderView;
    const bool recording = m_station.isClipRecording();
    const bool playing = m_station.isPlaying();
    const bool hasClip = !m_station.clip().isEmpty();
    const bool idle = guidedIdle();
    // Every manual action requires guided idleness, while stop playback, the output list and its
    // Refresh depend only on the playing flag.
    r.record->setEnabled(idle && !recording && !playing && m_station.hasUsableFormat());
    r.stopRecord->setEnabled(idle && recording);
    r.limit->setEnabled(idle && !recording && !playing);
    r.open->setEnabled(idle && !recording && !playing);
    r.save->setEnabled(idle && hasClip && !recording && !playing);
    // Play also needs a selected output device.
    r.play->setEnabled(idle && hasClip && !recording && !playing && r.output->currentIndex() >= 0);
    r.stopPlay->setEnabled(playing);
    r.output->setEnabled(!playing);
    r.refreshOutput->setEnabled(!playing);

    r.state->setStyleSheet(recording ? QString::fromLatin1(kRecordingStyle) : QString());
    // The state text in priority order: REC with the recorded seconds to two decimals, then PLAY,
    // No clip, Unsaved and Ready.
    if (recording)
        r.state->setText(QStringLiteral("REC %1 s").arg(QString::number(m_station.recorder().recordedSeconds(), 'f', 2)));
    else
        r.state->setText(playing ? QStringLiteral("PLAY")
                                 : !hasClip ? QStringLiteral("No clip")
                                            : m_station.recorder().isUnsaved() ? QStringLiteral("Unsaved") : QStringLiteral("Ready"));
    r.info->setText(m_station.recorder().infoText());
    // While recording, the bar shows the recorder's permille. While playing, the bar is left to
    // the playback progress signal; otherwise it returns to idle.
    if (recording) {
        r.progress->setFormat(QStringLiteral("Recording %p%"));
        r.progress->setValue(m_station.recorder().progressPermille());
    } else if (!playing) {
        m_recorderView.showIdleProgress();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Playback

void RecordingTab::refreshOutputDevices()
{
    // The output list is not refreshed while playback runs.
    if (m_station.isPlaying())
        return;
    QComboBox *output = m_recorderView.output;
    {
        // Signals are blocked while refilling, as for the inputs. Here the wanted name is always
        // the one saved in the settings, and a missing device is not logged.
        const QSignalBlocker blocker(output);
        fillDevices(output, m_station.devices().outputNames(), m_station.devices().outputDescriptions());
        selectByName(output, settings::value(settings::key::outputDevice).toString(),
                     m_station.devices().defaultOutputName());
        m_station.selectOutput(currentName(output));
    }
    refreshRecorderStatus();
}

void RecordingTab::onOutputSelected(int index)
{
    // At index -1 the saved output is left unchanged, but the station still receives an empty
    // name.
    if (index >= 0)
        settings::setValue(settings::key::outputDevice, m_recorderView.output->itemData(index).toString());
    m_station.selectOutput(currentName(m_recorderView.output));
    refreshRecorderStatus();
}

void RecordingTab::playSelectedClip()
{
    const GuidedPhase phase = m_workbench.busy().guidedPhase;
    // Playback is allowed while guided recording is idle or in Review; every other guided phase
    // blocks it.
    if (m_station.isPlaying() || m_station.isClipRecording() || m_station.clip().isEmpty()
        || (phase != GuidedPhase::Idle && phase != GuidedPhase::Review))
        return;
    const PlaybackStart start = m_station.startPlayback(m_station.clip());
    // Only a start error is reported here; a successful start shows up through
    // playbackRunningChanged.
    if (!start.error.isEmpty())
        warn(QString::fromLatin1(kPlaybackTitle), start.error);
}

void RecordingTab::onPlaybackRunningChanged(bool running)
{
    refreshInputControls();
    // When playback starts, the bar switches to the playback format at zero. When it ends,
    // onPlaybackStopped lets refreshRecorderStatus reset the bar.
    if (running) {
        m_recorderView.progress->setFormat(QStringLiteral("Playback %p%"));
        m_recorderView.progress->setValue(0);
        refreshRecorderStatus();
    }
}

void RecordingTab::onPlaybackStopped(const QString &text)
{
    refreshInputControls();
    refreshRecorderStatus();
    // The stop text replaces the state text set by refreshRecorderStatus; for example, the Stop
    // playback button leads to "Playback stopped".
    m_recorderView.state->setText(text);
}
