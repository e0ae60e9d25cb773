/*
 * Drives the audio tab: microphone choice and format negotiation, a live capture monitor, one
 * in-memory clip that can be recorded, saved, opened and played, and output device choice.
 * Captured blocks go through onPcmBlock into the statistics, the clip recorder, the pcmBlock
 * signal and the monitor ring. A 100 ms timer polls the capture, logs state changes, detects
 * stalls and refreshes the views. Playback stops the monitor, and recording needs it. The refresh
 * methods recompute the controls from m_monitorActive, isPlaying and the guided phase, and a
 * non-zero guided phase locks the manual clip controls.
 */
#include "audio/RecordingTab.h"

#include "audio/AudioDeviceCapabilities.h"
#include "audio/AudioDevices.h"
#include "audio/ClipDirectory.h"
#include "audio/FormatNegotiation.h"
#include "audio/WavCodec.h"
#include "common/AtomicFile.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <utility>

namespace {

const char kRecordingStyle[] = "QLabel { color: #d32f2f; font-weight: bold; }";
// Text compared with m_capture.errorText() to mean "no error", and also shown when a usable format
// was negotiated.
const char kNoneError[] = "None";

QString unsavedClipText()
{
    return QStringLiteral("The current recording has not been saved.");
}

// Selects the first entry named `wanted`, else the entry named `fallback`, else entry 0 (none when empty).
// Returns whether `wanted` was found.
bool selectByName(QComboBox *box, const QString &wanted, const QString &fallback)
{
    int index = box->findText(wanted, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An empty wanted name never counts as found, even when an empty item exists, so the caller
    // does not report it missing.
    const bool found = index >= 0 && !wanted.isEmpty();
    if (!found)
        index = box->findText(fallback, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = box->count() > 0 ? 0 : -1;
    box->setCurrentIndex(index);
    return found;
}

} // namespace

// When no device source is passed in, the system devices are used.
RecordingTab::RecordingTab(Workbench &workbench, QWidget *recordingPane, QWidget *signalGroup, QWidget *wavPane,
                           std::unique_ptr<AudioDevices> devices)
    : m_workbench(workbench),
      m_devices(devices ? std::move(devices) : std::make_unique<SystemAudioDevices>()),
      m_mic(recordingPane),
      m_monitorView(signalGroup),
      m_recorderView(wavPane, settings::wavLimitSeconds())
{
    m_statusTimer.setInterval(100);
    connect(&m_statusTimer, &QTimer::timeout, this, &RecordingTab::statusUpdate);
    connect(&m_capture, &AudioCapture::pcmReady, this, &RecordingTab::onPcmBlock);
    connect(&m_playback, &Playback::ended, this, &RecordingTab::stopPlayback);
    connect(&m_playback, &Playback::progress, this, &RecordingTab::showPlaybackProgress);
    connectWidgets();
    // The statistics are filled before any run, while m_runFormat is still invalid, so they show
    // no rate or channel count.
    showStatistics();
    refreshInputDevices();
    refreshOutputDevices();
}

RecordingTab::~RecordingTab()
{
    // Playback is shut down before the monitor; both shutdown paths skip the logging and signals
    // that stopPlayback and stopMonitor produce.
    shutdownPlayback();
    shutdownMonitor();
}

void RecordingTab::connectWidgets()
{
    connect(m_mic.device, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onInputSelected);
    connect(m_mic.refresh, &QPushButton::clicked, this, &RecordingTab::refreshInputDevices);
    connect(m_mic.start, &QPushButton::clicked, this, &RecordingTab::startMonitor);
    // The lambda calls stopMonitor with its default empty reason, which it treats as an ordinary
    // stop rather than a backend failure.
    connect(m_mic.stop, &QPushButton::clicked, this, [this] { stopMonitor(); });
    connect(m_monitorView.spanBox(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RecordingTab::refreshMonitorDisplay);
    connect(m_monitorView.channelBox(), qOverload<int>(&QComboBox::currentIndexChanged), this,
            &RecordingTab::refreshMonitorDisplay);

    const RecorderSection &r = m_recorderView;
    connect(r.record, &QPushButton::clicked, this, &RecordingTab::recordClip);
    connect(r.stopRecord, &QPushButton::clicked, this, [this] { finishClip(QString()); });
    // Each change of the limit is stored in the settings at once.
    connect(r.limit, qOverload<int>(&QSpinBox::valueChanged), this, &settings::setWavLimitSeconds);
    connect(r.save, &QPushButton::clicked, this, &RecordingTab::saveClip);
    connect(r.open, &QPushButton::clicked, this, &RecordingTab::openClip);
    connect(r.play, &QPushButton::clicked, this, &RecordingTab::playSelectedClip);
    connect(r.stopPlay, &QPushButton::clicked, this, [this] { stopPlayback(QStringLiteral("Playback stopped")); });
    connect(r.output, qOverload<int>(&QComboBox::currentIndexChanged), this, &RecordingTab::onOutputSelected);
    connect(r.refreshOutput, &QPushButton::clicked, this, &RecordingTab::refreshOutputDevices);
}

void RecordingTab::setDirectoryProviders(TextProvider datasetPath, TextProvider workspace)
{
    m_datasetPath = std::move(datasetPath);
    m_workspace = std::move(workspace);
}

void RecordingTab::setGuidedPhase(GuidedPhase phase)
{
    m_guidedPhase = std::move(phase);
    refreshRecorderStatus();
}

bool RecordingTab::guidedIdle() const
{
    // With no phase provider installed, the tab always counts as idle.
    return !m_guidedPhase || m_guidedPhase() == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Microphone

QString RecordingTab::selectedInputName() const
{
    return m_mic.device->currentIndex() >= 0 ? m_mic.device->currentText() : QString();
}

QAudioDeviceInfo RecordingTab::selectedInputDevice() const
{
    return m_mic.device->currentIndex() >= 0 ? m_devices->input(selectedInputName()) : QAudioDeviceInfo();
}

void RecordingTab::refreshInputDevices()
{
    // The device list is not rebuilt while capture or playback is using a device.
    if (m_monitorActive || isPlaying())
        return;
    // The current selection is preferred, then the stored setting, so a refresh keeps the user's
    // choice.
    const QString remembered = m_mic.device->currentIndex() >= 0
        ? m_mic.device->currentText()
        : settings::value(settings::key::inputDevice).toString();
    {
        // Signals are blocked because clear and addItems change the index, and onInputSelected
        // would otherwise store an intermediate device name over the remembered one.
        const QSignalBlocker blocker(m_mic.device);
        m_mic.device->clear();
        m_mic.device->addItems(m_devices->inputNames());
        // The warning is logged only when a specific device was remembered and is now missing.
        if (!selectByName(m_mic.device, remembered, m_devices->defaultInputName()) && !remembered.isEmpty())
            m_workbench.log(QStringLiteral("Audio: previous microphone not available: ") + remembered);
    }
    m_workbench.log(QStringLiteral("Audio: %1 input device(s) found").arg(m_mic.device->count()));
    refreshFormatDisplay();
}

void RecordingTab::onInputSelected(int index)
{
    if (index >= 0)
        settings::setValue(settings::key::inputDevice, m_mic.device->itemText(index));
    refreshFormatDisplay();
}

void RecordingTab::refreshFormatDisplay()
{
    // Negotiation waits until nothing uses the microphone, so the display keeps the format of a
    // running capture.
    if (m_monitorActive || m_workbench.busy().voiceCapture || isPlaying())
        return;
    const bool selected = m_mic.device->currentIndex() >= 0;
    m_negotiated = selected ? negotiatePcm16Format(*m_devices->inputCapabilities(selectedInputName())) : QAudioFormat();
    const bool usable = isUsablePcm16Format(m_negotiated);
    m_mic.actual->setText(pcm16FormatText(m_negotiated));
    m_mic.state->setText(QStringLiteral("Stopped"));
    m_mic.error->setText(!selected ? QStringLiteral("No input device")
                                   : usable ? QString::fromLatin1(kNoneError)
                                            : QStringLiteral("No compatible PCM16 format"));
    if (!usable)
        m_mic.note->setText(QStringLiteral("Connect a compatible microphone and press Refresh."));
    else
        showCaptureFormatNote(m_negotiated, false);
    refreshInputControls();
    refreshRecorderStatus();
}

void RecordingTab::showCaptureFormatNote(const QAudioFormat &format, bool active)
{
    // Only exact equality with 16 kHz mono PCM16 counts as the preferred format; any other usable
    // format gets the alternative wording.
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
    const bool idle = !m_monitorActive && !isPlaying();
    m_mic.device->setEnabled(idle);
    m_mic.refresh->setEnabled(idle);
    // Start needs an idle tab and a usable negotiated format.
    m_mic.start->setEnabled(idle && isUsablePcm16Format(m_negotiated));
    m_mic.stop->setEnabled(m_monitorActive);
}

bool RecordingTab::startMonitor()
{
    // A refused start returns the current state, so a caller such as recordClip goes on when the
    // monitor is already running.
    if (m_workbench.busy().voiceCapture || m_monitorActive || isPlaying() || m_mic.device->currentIndex() < 0
        || !isUsablePcm16Format(m_negotiated))
        return m_monitorActive;
    QString error;
    if (!m_capture.start(selectedInputDevice(), m_negotiated, &error)) {
        m_mic.error->setText(error);
        m_mic.state->setText(QStringLiteral("Start failed"));
        m_workbench.log(QStringLiteral("Audio ERROR: ") + error);
        return false;
    }
    const QString name = selectedInputName();
    settings::setValue(settings::key::inputDevice, name);
    // The statistics and the elapsed timer restart with each run.
    m_stats = CaptureStatistics();
    m_elapsed.start();
    m_monitorActive = true;
    m_runFormat = m_capture.format();
    // The ring is sized from the format the capture reports for this run.
    m_ring.reset(m_runFormat.sampleRate(), m_runFormat.channelCount());
    m_monitorView.setChannelCount(m_runFormat.channelCount());
    refreshInputControls();
    m_mic.actual->setText(pcm16FormatText(m_runFormat));
    showCaptureFormatNote(m_runFormat, true);
    m_workbench.log(QStringLiteral("Audio started: %1 | %2").arg(name, pcm16FormatText(m_runFormat)));
    m_statusTimer.start();
    emit monitorRunningChanged(true);
    // The status is filled at once instead of after the first 100 ms tick.
    statusUpdate();
    refreshRecorderStatus();
    return m_monitorActive;
}

void RecordingTab::onPcmBlock(const QByteArray &pcm)
{
    if (!m_monitorActive || pcm.isEmpty())
        return;
    // The statistics count each block before it reaches the recorder or any other consumer.
    m_stats.addBlock(pcm.size(), m_runFormat.channelCount(), m_elapsed.elapsed());
    if (m_recorder.isRecording()) {
        // append takes at most the missing bytes, so the clip ends exactly at its target. The
        // reason then depends on whether the capture reported an error.
        m_recorder.append(pcm.constData(), pcm.size());
        if (m_recorder.missingBytes() == 0)
            finishClip(m_capture.errorText() == QLatin1String(kNoneError)
                           ? QStringLiteral("Duration / memory limit reached")
                           : QStringLiteral("Incomplete: audio backend error"));
    }
    // A receiver may stop the monitor; the later consumers then no longer take the block.
    if (!m_monitorActive)
        return;
    emit pcmBlock(pcm);
    if (!m_monitorActive)
        return;
    // A block with a partial frame is only logged; the monitor keeps running.
    if (!m_ring.push(pcm))
        m_workbench.log(QStringLiteral("Signal monitor ERROR: invalid PCM block"));
}

void RecordingTab::statusUpdate()
{
    emit statusTick();
    if (!m_monitorActive)
        return;
    // readAvailable can deliver blocks through onPcmBlock, whose receivers may stop the monitor,
    // hence the check that follows.
    m_capture.readAvailable();
    if (!m_monitorActive)
        return;
    const qint64 now = m_elapsed.elapsed();
    m_stats.updateRate(now);
    m_mic.state->setText(m_capture.stateText());
    m_mic.error->setText(m_capture.errorText());
    showStatistics();
    logStateChanges();
    watchStall(now);
    // A stall or backend error ends a running recording at once as incomplete, instead of letting
    // it wait for its target.
    if (m_recorder.isRecording() && (m_stats.stalled || m_capture.errorText() != QLatin1String(kNoneError)))
        finishClip(QStringLiteral("Incomplete: audio stream stalled or reported an error"));
    refreshMonitorDisplay();
    if (m_recorder.isRecording())
        refreshRecorderStatus();
    // When the capture stops by itself, the monitor is stopped with the backend's error text as
    // the reason.
    if (!m_capture.isRunning())
        stopMonitor(QStringLiteral("Backend stopped: ") + m_capture.errorText());
}

void RecordingTab::logStateChanges()
{
    const QString state = m_capture.stateText();
    // Only transitions are logged; "error cleared" is skipped when lastError is empty, as on a
    // run's first tick after the statistics are reset.
    if (state != m_stats.lastState)
        m_workbench.log(QStringLiteral("Audio state: ") + state);
    m_stats.lastState = state;
    const QString error = m_capture.errorText();
    if (error != m_stats.lastError) {
        if (error != QLatin1String(kNoneError))
            m_workbench.log(QStringLiteral("Audio ERROR: ") + error);
        else if (!m_stats.lastError.isEmpty())
            m_workbench.log(QStringLiteral("Audio error cleared"));
    }
    m_stats.lastError = error;
}

void RecordingTab::watchStall(qint64 nowMs)
{
    const bool stalled = m_stats.stallAt(nowMs);
    if (stalled != m_stats.stalled)
        m_workbench.log(stalled ? QStringLiteral("Audio WARNING: no PCM received for at least 2 seconds")
                                : QStringLiteral("Audio: PCM stream resumed"));
    m_stats.stalled = stalled;
    // The stall text replaces the error label only when the backend reports no error of its own.
    if (stalled && m_capture.errorText() == QLatin1String(kNoneError))
        m_mic.error->setText(QStringLiteral("No PCM for at least 2 s"));
}

void RecordingTab::showStatistics()
{
    CaptureContext context;
    if (isUsablePcm16Format(m_runFormat)) { // no run yet: no format
        context.sampleRate = m_runFormat.sampleRate();
        context.channels = m_runFormat.channelCount();
    }
    // After a stop, the elapsed time stays frozen at the value taken when the monitor stopped.
    context.elapsedMs = m_monitorActive ? m_elapsed.elapsed() : m_stoppedElapsedMs;
    context.bufferBytes = m_capture.bufferSize();
    context.processedUSecs = m_capture.processedUSecs();
    context.pendingBytes = m_capture.pendingBytes();
    m_mic.showStatistics(captureStatisticsValues(m_stats, context));
}

void RecordingTab::refreshMonitorDisplay()
{
    const bool stale = m_monitorActive && m_stats.staleAt(m_elapsed.elapsed());
    m_monitorView.refresh(m_ring, m_monitorActive, stale);
}

void RecordingTab::stopMonitor(const QString &reason)
{
    // m_stoppingMonitor blocks re-entry from receivers of monitorStopping or clipFinished that
    // call stopMonitor again.
    if (!m_monitorActive || m_stoppingMonitor)
        return;
    m_stoppingMonitor = true;
    emit monitorStopping(reason);
    m_statusTimer.stop();
    // Bytes still queued are drained first, so a running recording receives them before it is
    // finished.
    m_capture.readAvailable();
    if (m_recorder.isRecording())
        finishClip(reason.isEmpty() ? QStringLiteral("Monitor stopped") : QStringLiteral("Incomplete: ") + reason);

    // The pending byte count is taken before the capture is stopped, for the warning logged below.
    const int pending = m_capture.pendingBytes();
    m_stoppedElapsedMs = m_elapsed.elapsed();
    showStatistics();
    // The flag is cleared before refreshFormatDisplay, which returns early while the monitor is
    // active, so the format and controls are redone.
    m_monitorActive = false;
    m_capture.stop();
    refreshMonitorDisplay();
    refreshFormatDisplay();
    m_mic.state->setText(reason.isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Stopped by backend"));
    if (!reason.isEmpty())
        m_mic.error->setText(reason);
    refreshInputControls();

    const int rate = m_runFormat.sampleRate();
    // For example, 48000 frames at 16000 Hz are logged as 3.000 s.
    const double seconds = rate > 0 ? double(m_stats.frames) / rate : 0.0;
    m_workbench.log(QStringLiteral("Audio stopped: %1 frames, %2 bytes, %3 s PCM%4")
                        .arg(m_stats.frames)
                        .arg(m_stats.bytes)
                        .arg(QString::number(seconds, 'f', 3),
                             reason.isEmpty() ? QString() : QStringLiteral(" | ") + reason));
    if (pending > 0)
        m_workbench.log(QStringLiteral("Audio WARNING: %1 trailing partial-frame bytes discarded").arg(pending));
    // The re-entry guard is lifted before the final signal, so its receivers act on a fully
    // stopped monitor.
    m_stoppingMonitor = false;
    emit monitorRunningChanged(false);
    refreshRecorderStatus();
}

// Used by the destructor: it stops the timer and the capture with no logging, signals or widget
// updates.
void RecordingTab::shutdownMonitor()
{
    m_statusTimer.stop();
    m_capture.stop();
    m_monitorActive = false;
}

// ---------------------------------------------------------------------------------------------------------
// Clip buffer and manual recorder

bool RecordingTab::startClipCapture(qint64 byteTarget)
{
    const qint64 frameBytes = qint64(m_runFormat.channelCount()) * 2;
    // The target must be a positive whole number of frames in the running format. With stereo
    // frames of 4 bytes, 32002 is refused.
    if (!m_monitorActive || m_recorder.isRecording() || frameBytes == 0 || byteTarget <= 0
        || byteTarget % frameBytes != 0)
        return false;
    m_recorder.begin(quint32(m_runFormat.sampleRate()), quint32(m_runFormat.channelCount()), byteTarget);
    refreshRecorderStatus();
    return true;
}

void RecordingTab::recordClip()
{
    // While a guided phase is active, the guided flow owns the clip.
    if (!guidedIdle() || m_recorder.isRecording() || isPlaying())
        return;
    // On an unsaved clip, Save runs saveClip and Discard continues; Cancel or a failed save
    // aborts.
    if (isClipUnsaved() && !askAboutUnsavedClip())
        return;
    if (!m_monitorActive && !startMonitor())
        return;
    // Queued audio is flushed before the recorder begins, so blocks captured earlier do not enter
    // the new clip.
    m_capture.readAvailable();
    const QAudioFormat format = m_capture.format();
    const int channels = format.channelCount();
    if (channels <= 0 || !isValidPcm16Layout(quint64(format.sampleRate()), quint64(channels), quint64(channels) * 2)) {
        m_workbench.prompter().warning(m_workbench.window(), QStringLiteral("WAV"),
                                       QStringLiteral("Unsupported recording format."));
        return;
    }
    // For example, a 10 s limit at 16000 Hz mono gives 10 × 16000 × 1 × 2 = 320000 bytes.
    const qint64 target = manualClipByteTarget(m_recorderView.limit->value(), quint32(format.sampleRate()),
                                               quint32(channels));
    if (!startClipCapture(target))
        return;
    m_workbench.log(QStringLiteral("WAV recording started: ") + pcm16FormatText(format));
}

void RecordingTab::finishClip(const QString &reason)
{
    if (!m_recorder.isRecording())
        return;
    m_recorder.finish(reason);
    // The signal follows finish, so receivers see the final clip and its source text.
    emit clipFinished(reason);
    m_workbench.log(QStringLiteral("WAV REC ended: %1 bytes | %2")
                        .arg(m_recorder.clip().pcm.size())
                        .arg(m_recorder.sourceText()));
    refreshRecorderStatus();
}

void RecordingTab::clearClip()
{
    // A clip is never cleared while it is still being recorded.
    if (m_recorder.isRecording())
        return;
    m_recorder.clear();
    refreshRecorderStatus();
}

bool RecordingTab::askAboutUnsavedClip()
{
    const auto answer = m_workbench.prompter().message(
        m_workbench.window(), QMessageBox::Warning, QStringLiteral("WAV"), unsavedClipText(),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveClip();
    return answer == QMessageBox::Discard;
}

QString RecordingTab::defaultDirectory() const
{
    // Both providers are optional; a missing one contributes an empty string.
    return defaultClipDirectory(m_datasetPath ? m_datasetPath() : QString(), m_workspace ? m_workspace() : QString());
}

bool RecordingTab::saveClip()
{
    if (!guidedIdle() || m_recorder.isRecording() || isPlaying() || m_recorder.clip().isEmpty())
        return false;
    Prompter &prompter = m_workbench.prompter();
    QWidget *window = m_workbench.window();
    const QString title = QStringLiteral("WAV");
    QString directory = defaultDirectory();
    // A directory is asked for only when there is neither a default directory nor a path the clip
    // already has.
    if (directory.isEmpty() && m_recorder.path().isEmpty()) {
        directory = prompter.chooseDirectory(window, QStringLiteral("Choose an explicit WAV destination directory"),
                                             QString());
        if (directory.isEmpty())
            return false;
    }
    // A clip that was opened or saved proposes its own path; otherwise a timestamped manual_*.wav
    // name in the chosen directory is proposed.
    const QString proposed = !m_recorder.path().isEmpty()
        ? m_recorder.path()
        : QDir(directory).filePath(QStringLiteral("manual_")
                                   + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))
                                   + QStringLiteral(".wav"));
    QString path = prompter.saveFile(window, QStringLiteral("Save PCM16 WAV"), proposed,
                                     QStringLiteral("WAV audio (*.wav)"));
    if (path.isEmpty())
        return false;
    // The suffix check ignores case: "clip.WAV" is kept, while "clip" becomes "clip.wav".
    if (!path.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        path += QStringLiteral(".wav");
    const QFileInfo info(path);
    if (info.isRelative()) {
        prompter.warning(window, title, QStringLiteral("Select an absolute file path."));
        return false;
    }
    // A sibling .json with the same complete base name marks a dataset sample. Saving "a.b.wav" is
    // refused when "a.b.json" exists.
    if (QFileInfo::exists(info.dir().filePath(info.completeBaseName() + QStringLiteral(".json")))) {
        prompter.warning(window, title,
                         QStringLiteral("Cannot overwrite a managed dataset sample. Save under a different name."));
        return false;
    }
    if (info.exists() && !prompter.confirm(window, title, QStringLiteral("Overwrite existing WAV?\n") + path))
        return false;
    const PcmClip &clip = m_recorder.clip();
    const QByteArray header = buildPcm16WavHeader(clip.sampleRate, clip.channels, quint64(clip.pcm.size()));
    // An empty header means buildPcm16WavHeader rejected the clip's rate, channel count or size.
    if (header.isEmpty()) {
        prompter.warning(window, title, QStringLiteral("Invalid PCM clip."));
        return false;
    }
    QString error;
    if (!writeFileAtomically(path, header, clip.pcm, &error)) {
        prompter.warning(window, QStringLiteral("WAV save"), error);
        return false;
    }
    // The clip is marked saved only after the write succeeds, so a failed save leaves it unsaved.
    m_recorder.markSaved(path);
    refreshRecorderStatus();
    m_workbench.log(QStringLiteral("WAV saved: ") + path);
    return true;
}

void RecordingTab::openClip()
{
    if (!guidedIdle() || m_recorder.isRecording() || isPlaying())
        return;
    if (isClipUnsaved() && !askAboutUnsavedClip())
        return;
    Prompter &prompter = m_workbench.prompter();
    QWidget *window = m_workbench.window();
    const QString title = QStringLiteral("WAV");
    const QString path = prompter.openFile(window, QStringLiteral("Open PCM16 WAV"), defaultDirectory(),
                                           QStringLiteral("WAV audio (*.wav);;All files (*)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompter.warning(window, title, file.errorString());
        return;
    }
    // The size is checked before reading and again on bytes read with one extra byte allowed, so a
    // file that grew in between is also refused.
    if (file.size() > kMaxWavFileBytes) {
        prompter.warning(window, title,
                         QStringLiteral("File exceeds the A05 memory limit (64 MiB PCM plus 1 MiB headers). "));
        return;
    }
    const QByteArray bytes = file.read(kMaxWavFileBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        prompter.warning(window, title, file.errorString());
        return;
    }
    if (bytes.size() > kMaxWavFileBytes) {
        prompter.warning(window, title, QStringLiteral("WAV exceeds memory limit"));
        return;
    }
    QString error;
    const std::optional<WavInfo> wav = parsePcm16Wav(bytes.constData(), bytes.size(), &error);
    if (!wav) {
        prompter.warning(window, title, error);
        return;
    }
    // The data chunk is cut out by the parsed offset and size; the size limit above keeps both
    // within int.
    m_recorder.load(PcmClip{wav->sampleRate, wav->channels, bytes.mid(int(wav->dataOffset), int(wav->dataSize))},
                    path);
    refreshRecorderStatus();
    m_workbench.log(QStringLiteral("WAV opened: ") + path);
}

void RecordingTab::refreshRecorderStatus()
{
    const RecorderSection &r = m_recorderView;
    const bool recording = m_recorder.isRecording();
    const bool playing = isPlaying();
    const bool hasClip = !m_recorder.clip().isEmpty();
    const bool idle = guidedIdle();
    // Recording also needs a usable negotiated input format, since it starts the monitor when
    // needed.
    r.record->setEnabled(idle && !recording && !playing && isUsablePcm16Format(m_negotiated));
    r.stopRecord->setEnabled(idle && recording);
    r.limit->setEnabled(idle && !recording && !playing);
    r.open->setEnabled(idle && !recording && !playing);
    r.save->setEnabled(idle && hasClip && !recording && !playing);
    // Playing also needs an output device to be selected.
    r.play->setEnabled(idle && hasClip && !recording && !playing && r.output->currentIndex() >= 0);
    r.stopPlay->setEnabled(playing);
    r.output->setEnabled(!playing);
    r.refreshOutput->setEnabled(!playing);

    r.state->setStyleSheet(recording ? QString::fromLatin1(kRecordingStyle) : QString());
    if (recording)
        r.state->setText(QStringLiteral("REC %1 s").arg(QString::number(m_recorder.recordedSeconds(), 'f', 2)));
    else
        r.state->setText(playing ? QStringLiteral("PLAY")
                                 : !hasClip ? QStringLiteral("No clip")
                                            : m_recorder.isUnsaved() ? QStringLiteral("Unsaved") : QStringLiteral("Ready"));
    r.info->setText(m_recorder.infoText());
    if (recording) {
        r.progress->setFormat(QStringLiteral("Recording %p%"));
        r.progress->setValue(m_recorder.progressPermille());
    } else if (!playing) {
        m_recorderView.showIdleProgress();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Playback

QString RecordingTab::selectedOutputName() const
{
    return m_recorderView.output->currentIndex() >= 0 ? m_recorderView.output->currentText() : QString();
}

void RecordingTab::refreshOutputDevices()
{
    if (isPlaying())
        return;
    QComboBox *output = m_recorderView.output;
    {
        const QSignalBlocker blocker(output);
        output->clear();
        output->addItems(m_devices->outputNames());
        // A stored output that is missing falls back silently, unlike the input list, which logs
        // it.
        selectByName(output, settings::value(settings::key::outputDevice).toString(), m_devices->defaultOutputName());
    }
    refreshRecorderStatus();
}

void RecordingTab::onOutputSelected(int index)
{
    if (index >= 0)
        settings::setValue(settings::key::outputDevice, m_recorderView.output->itemText(index));
    refreshRecorderStatus();
}

void RecordingTab::playSelectedClip()
{
    const int phase = m_guidedPhase ? m_guidedPhase() : 0;
    // Manual playback is allowed when the guided flow is idle or in phase 3.
    if (isPlaying() || m_recorder.isRecording() || m_recorder.clip().isEmpty() || (phase != 0 && phase != 3))
        return;
    startPlayback(m_recorder.clip());
}

bool RecordingTab::startPlayback(const PcmClip &clip, PlaybackStopped onStopped)
{
    if (isPlaying() || clip.isEmpty() || m_recorderView.output->currentIndex() < 0)
        return false;
    Prompter &prompter = m_workbench.prompter();
    QWidget *window = m_workbench.window();
    const QString title = QStringLiteral("WAV playback");
    const QString output = selectedOutputName();
    // Without resampling, the output must take the clip's exact format. This is checked before the
    // monitor is stopped, so a refusal leaves the monitor running.
    if (!m_devices->outputCapabilities(output)->isFormatSupported(pcm16Format(int(clip.sampleRate), int(clip.channels)))) {
        prompter.warning(window, title,
                         QStringLiteral("The selected output does not support this exact PCM format. No resampling "
                                        "is implemented yet. Try another output device."));
        return false;
    }
    // Playback and the microphone monitor never run together.
    if (m_monitorActive)
        stopMonitor();
    switch (m_playback.start(m_devices->output(output), clip)) {
    case Playback::StartResult::BufferFailed:
        prompter.warning(window, title, QStringLiteral("Cannot open PCM memory buffer."));
        return false;
    case Playback::StartResult::OutputFailed:
        // Playback keeps running after OutputFailed, so it is stopped here before the warning.
        stopPlayback(QStringLiteral("Playback start failed"));
        prompter.warning(window, title, QStringLiteral("Cannot start audio output."));
        return false;
    case Playback::StartResult::Started:
        break;
    }
    // The callback is stored only after a successful start, so a failed start never calls it.
    m_playbackStopped = std::move(onStopped);
    refreshInputControls();
    m_recorderView.progress->setFormat(QStringLiteral("Playback %p%"));
    m_recorderView.progress->setValue(0);
    refreshRecorderStatus();
    m_workbench.log(QStringLiteral("WAV playback started; microphone monitor stopped."));
    emit playbackRunningChanged(true);
    return true;
}

void RecordingTab::showPlaybackProgress(int permille)
{
    m_recorderView.progress->setValue(permille);
}

void RecordingTab::stopPlayback(const QString &reason)
{
    if (!isPlaying())
        return;
    m_playback.stop();
    refreshInputControls();
    refreshRecorderStatus();
    const QString text = reason.isEmpty() ? QStringLiteral("Playback stopped") : reason;
    m_recorderView.state->setText(text);
    m_workbench.log(text);
    // The callback is taken out before it is called, so a callback that starts a new playback can
    // install its own without it being cleared.
    const PlaybackStopped notify = std::exchange(m_playbackStopped, PlaybackStopped());
    emit playbackRunningChanged(false);
    if (notify)
        notify(text);
}

void RecordingTab::shutdownPlayback()
{
    // The callback is dropped without being called, so nothing is notified during destruction.
    m_playbackStopped = PlaybackStopped();
    m_playback.stop();
}
