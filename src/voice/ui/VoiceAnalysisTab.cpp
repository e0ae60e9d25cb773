/*
 * Drives the voice analysis page: the constructor builds the capture, archive and result widgets,
 * wires them and loads the archive. startCapture starts a capture only after its checks pass and
 * an activity token is taken; the controls stay locked until VoiceCapture's ended signal reaches
 * captureEnded, which frees the token, saves the clip and selects the new record. Selecting a
 * table row runs selectRow and showRecord, which reload the record's WAV into m_wav, the report,
 * the plots, the Ambient list and the interval. The interval lives in m_startFrame and m_endFrame,
 * kept in step with the spin boxes and the waveform selection, and Analyze sends it with the
 * chosen Ambient reference to the archive.
 */
#include "voice/ui/VoiceAnalysisTab.h"

#include "audio/AudioDeviceCapabilities.h"
#include "common/Settings.h"
#include "voice/ArchiveTable.h"
#include "voice/VoiceMetrics.h"
#include "voice/VoiceReport.h"
#include "voice/VoiceTrend.h"
#include "voice/VowelAnalysisJson.h"
#include "voice/ui/VoicePlot.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Shown both when the pre-check finds audio busy and when the activity token is refused.
const char kOtherActivityText[] = "Stop other recording, playback or training first (Recording tab).";

// A relative folder name handed to VoiceArchive; openFolder turns it into an absolute path from
// the current directory.
const char kArchiveFolder[] = "grab";
// Bounds of the Duration spin box, in whole seconds.
constexpr int kMinDurationS = 2;
constexpr int kMaxDurationS = 8;

// Sets the object name and hands the widget back, so a widget is created and named in one
// expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *button(const char *name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *b = named(new QPushButton(text, parent), name);
    b->setToolTip(tip);
    return b;
}

// The range stays 0 to 0 until showRecord sets it to the length of the selected recording; three
// decimals give millisecond steps.
QDoubleSpinBox *secondsBox(const char *name, QWidget *parent)
{
    auto *box = named(new QDoubleSpinBox(parent), name);
    box->setDecimals(3);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" s"));
    box->setRange(0.0, 0.0);
    return box;
}

// A caption with a mnemonic for its field; a little wider than its text so the last letter is never cut.
QLabel *buddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    label->setMinimumWidth(label->sizeHint().width() + 4);
    return label;
}

VoicePlot *plot(const char *name, const QString &title, const QString &xLabel, const QString &yLabel,
                QWidget *parent)
{
    auto *p = named(new VoicePlot(parent), name);
    p->setLabels(title, xLabel, yLabel);
    return p;
}

// Rounds to the nearest frame: 1.2345 s at 48000 Hz gives 59256.
qint64 frameOf(double seconds, int rate)
{
    return std::llround(seconds * rate);
}

} // namespace

VoiceAnalysisTab::VoiceAnalysisTab(Workbench &workbench, QWidget *content)
    : m_workbench(workbench),
      m_content(content),
      m_openFolder([](const QUrl &folder) { return QDesktopServices::openUrl(folder); }),
      m_archive(QString::fromLatin1(kArchiveFolder))
{
    auto *intro = named(new QLabel(QStringLiteral("Acoustic research / not diagnostic."), content), "vaIntro");
    // The content widget must already have a QVBoxLayout; each build step appends its group to it
    // in order.
    static_cast<QVBoxLayout *>(content->layout())->addWidget(intro);
    buildCaptureControls(content);
    buildArchiveControls(content);
    buildResultViews(content);
    connectControls();
    // Runs last, because it ends in selectRow and showRecord, which use every widget built above.
    refreshArchive();
}

VoiceAnalysisTab::~VoiceAnalysisTab()
{
    shutdown();
}

void VoiceAnalysisTab::buildCaptureControls(QWidget *content)
{
    auto *group = named(new QGroupBox(QStringLiteral("Capture"), content), "vaCaptureGroup");
    // Subject and duration start from the saved settings; startCapture stores them again once its
    // checks pass.
    m_subject = named(new QLineEdit(settings::voiceSubject(), group), "vaSubject");
    m_subject->setMaximumWidth(110);
    m_duration = named(new QSpinBox(group), "vaDuration");
    m_duration->setRange(kMinDurationS, kMaxDurationS);
    m_duration->setValue(settings::voiceDuration());
    m_duration->setSuffix(QStringLiteral(" s"));
    m_stimulus = named(new QComboBox(group), "vaStimulus");
    // The item data is the stimulus constant that goes into the capture details;
    // rebuildAmbientSelector later offers only records whose stimulus equals kStimulusAmbient.
    m_stimulus->addItem(QStringLiteral("Vowel A"), kStimulusVowel);
    m_stimulus->addItem(QStringLiteral("Ambient"), kStimulusAmbient);
    m_notes = named(new QLineEdit(group), "vaNotes");
    m_notes->setPlaceholderText(QStringLiteral("20 cm; microphone settings; notes"));
    m_notes->setToolTip(QStringLiteral("Distance, environment, conditions"));
    m_record = button("vaRecord", QStringLiteral("Record"), QString(), group);
    m_cancel = button("vaCancel", QStringLiteral("Cancel"),
                      QStringLiteral("Scarta acquisizione incompleta / Discard unfinished capture"), group);
    // Cancel is usable only while a capture runs; setCaptureLocked flips it.
    m_cancel->setEnabled(false);
    m_progress = named(new QProgressBar(group), "vaProgress");
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_status = named(new QLabel(QStringLiteral("Ready"), group), "vaStatus");
    m_status->setWordWrap(true);

    auto *fields = new QHBoxLayout;
    fields->addWidget(new QLabel(QStringLiteral("Subject"), group));
    fields->addWidget(m_subject);
    fields->addWidget(new QLabel(QStringLiteral("Duration"), group));
    fields->addWidget(m_duration);
    fields->addWidget(new QLabel(QStringLiteral("Stimulus"), group));
    fields->addWidget(m_stimulus);
    fields->addWidget(new QLabel(QStringLiteral("Notes"), group));
    fields->addWidget(m_notes, 1);
    fields->addWidget(m_record);
    fields->addWidget(m_cancel);
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_progress);
    progress->addWidget(m_status, 1);
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(fields);
    layout->addLayout(progress);
    static_cast<QVBoxLayout *>(content->layout())->addWidget(group);
}

void VoiceAnalysisTab::buildArchiveControls(QWidget *content)
{
    auto *group = named(new QGroupBox(QStringLiteral("Archive ./grab"), content), "vaArchiveGroup");
    m_refresh = button("vaRefresh", QStringLiteral("Refresh"), QStringLiteral("Ricarica archivio / Reload archive"),
                       group);
    m_openGrab = button("vaOpenFolder", QStringLiteral("Open grab"), QString(), group);
    // The column count comes from the same title list as the header labels.
    m_table = named(new QTableWidget(0, int(archiveColumnTitles().size()), group), "vaArchive");
    m_table->setHorizontalHeaderLabels(archiveColumnTitles());
    // Rows are read-only and rebuilt from m_entries on each refreshArchive; one whole row is
    // selected at a time, which selectRow maps to an archive entry.
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumHeight(150);

    m_analyze = button("vaAnalyze", QStringLiteral("Analyze"),
                       QStringLiteral("Ricalcola misure dal WAV originale / Recompute measures from original WAV"),
                       group);
    m_ambient = named(new QComboBox(group), "vaAmbientReference");
    // Lets the combo stay near 14 characters wide instead of growing with the longest Ambient
    // label.
    m_ambient->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_ambient->setMinimumContentsLength(14);
    m_from = secondsBox("vaIntervalFrom", group);
    m_to = secondsBox("vaIntervalTo", group);
    m_full = button("vaIntervalFull", QStringLiteral("Full recording"), QString(), group);
    m_hint = named(new QLabel(group), "vaIntervalHint");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_openGrab);
    buttons->addStretch();
    QLabel *fromLabel = buddyLabel(QStringLiteral("&From"), m_from, group);
    QLabel *toLabel = buddyLabel(QStringLiteral("&To"), m_to, group);
    auto *analysis = new QHBoxLayout;
    analysis->addWidget(m_analyze);
    analysis->addWidget(m_ambient);
    analysis->addWidget(fromLabel);
    analysis->addWidget(m_from);
    analysis->addWidget(toLabel);
    analysis->addWidget(m_to);
    analysis->addWidget(m_full);
    analysis->addWidget(m_hint, 1);
    auto *layout = new QVBoxLayout(group);
    layout->addLayout(buttons);
    layout->addWidget(m_table);
    layout->addLayout(analysis);
    static_cast<QVBoxLayout *>(content->layout())->addWidget(group);
}

void VoiceAnalysisTab::buildResultViews(QWidget *content)
{
    // Report on the left and plots on the right, sharing spare width 2 to 3.
    auto *splitter = named(new QSplitter(Qt::Horizontal, content), "vaSplitter");
    m_report = named(new QPlainTextEdit(splitter), "vaReport");
    m_report->setReadOnly(true);
    m_report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto *plots = new QWidget(splitter);
    auto *grid = new QGridLayout(plots);
    grid->setContentsMargins(0, 0, 0, 0);
    m_wave = plot("vaWave", QStringLiteral("Waveform CH1"), QStringLiteral("s"), QStringLiteral("FS"), plots);
    m_pitch = plot("vaPitch", QStringLiteral("F0"), QStringLiteral("s"), QStringLiteral("Hz"), plots);
    m_phase = plot("vaPhase", QStringLiteral("Phase-aligned cycle variance"), QStringLiteral("degrees (acoustic)"),
                   QStringLiteral("FS^2"), plots);
    m_residual = plot("vaResidual", QStringLiteral("Residual (first 50 ms accepted)"), QStringLiteral("ms from start"),
                      QStringLiteral("FS"), plots);
    m_psd = plot("vaPsd", QStringLiteral("Residual PSD (Welch)"), QStringLiteral("Hz"), QStringLiteral("dBFS/Hz"),
                 plots);
    m_acorr = plot("vaAcorr", QStringLiteral("Residual autocorrelation (Welch)"), QStringLiteral("lag (ms)"),
                   QStringLiteral("normalized"), plots);
    m_history = plot("vaHistory", QStringLiteral("Trend"), QStringLiteral("days since first sample"), QString(),
                     plots);
    m_trendMetric = named(new QComboBox(plots), "vaTrendMetric");
    // The label is shown and the metric key kept as item data, which updateTrend reads.
    for (const VoiceMetric &metric : voiceMetrics())
        m_trendMetric->addItem(metric.label, metric.key);
    m_trendStatus = named(new QLabel(plots), "vaTrendStatus");
    m_trendStatus->setWordWrap(true);

    auto *trendRow = new QHBoxLayout;
    trendRow->addWidget(new QLabel(QStringLiteral("Trend metric"), plots));
    trendRow->addWidget(m_trendMetric);
    trendRow->addWidget(m_trendStatus, 1);
    // The waveform spans both columns on top; the trend selector row spans both at the bottom.
    grid->addWidget(m_wave, 0, 0, 1, 2);
    grid->addWidget(m_pitch, 1, 0);
    grid->addWidget(m_phase, 1, 1);
    grid->addWidget(m_residual, 2, 0);
    grid->addWidget(m_psd, 2, 1);
    grid->addWidget(m_acorr, 3, 0);
    grid->addWidget(m_history, 3, 1);
    grid->addLayout(trendRow, 4, 0, 1, 2);
    splitter->addWidget(m_report);
    splitter->addWidget(plots);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    static_cast<QVBoxLayout *>(content->layout())->addWidget(splitter, 1);
}

void VoiceAnalysisTab::connectControls()
{
    connect(m_record, &QPushButton::clicked, this, &VoiceAnalysisTab::startCapture);
    connect(m_cancel, &QPushButton::clicked, this, &VoiceAnalysisTab::cancelCapture);
    connect(m_refresh, &QPushButton::clicked, this, &VoiceAnalysisTab::refreshArchive);
    connect(m_openGrab, &QPushButton::clicked, this, &VoiceAnalysisTab::openFolder);
    connect(m_analyze, &QPushButton::clicked, this, &VoiceAnalysisTab::analyze);
    // An empty selection maps to row -1, which empties the report and the waveform.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem *> items = m_table->selectedItems();
        selectRow(items.isEmpty() ? -1 : items.first()->row());
    });
    // The hint depends on whether an Ambient reference is chosen, so it is recomputed on every
    // change.
    connect(m_ambient, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { updateHint(); });
    connect(m_from, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &VoiceAnalysisTab::intervalEdited);
    connect(m_to, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &VoiceAnalysisTab::intervalEdited);
    // Frame 0 to the last frame of the loaded WAV; with no WAV loaded both are 0.
    connect(m_full, &QPushButton::clicked, this, [this] { setInterval(0, m_wav.frames); });
    // A drag arrives already ordered, start before end, and goes through setInterval like Full
    // recording.
    connect(m_wave, &VoicePlot::selectionDragged, this, &VoiceAnalysisTab::setInterval);
    connect(m_trendMetric, qOverload<int>(&QComboBox::currentIndexChanged), this, &VoiceAnalysisTab::updateTrend);
    // Status text and progress come straight from the capture; ended completes the cycle in
    // captureEnded.
    connect(&m_capture, &VoiceCapture::statusChanged, this, &VoiceAnalysisTab::setStatus);
    connect(&m_capture, &VoiceCapture::progressChanged, m_progress, &QProgressBar::setValue);
    connect(&m_capture, &VoiceCapture::ended, this, &VoiceAnalysisTab::captureEnded);
}

void VoiceAnalysisTab::setStatus(const QString &text)
{
    m_status->setText(text);
}

// True for this tab's own capture as well as for a busy workbench task or a running microphone,
// clip recording or playback on the audio station.
bool VoiceAnalysisTab::otherActivityRunning() const
{
    const AudioStation &audio = m_workbench.audio();
    return m_capture.isRunning() || m_workbench.busy().any() || audio.isMicrophoneRunning()
        || audio.isClipRecording() || audio.isPlaying();
}

void VoiceAnalysisTab::startCapture()
{
    // Each check below returns with its own status message before any setting is saved or the
    // capture started.
    if (otherActivityRunning()) {
        setStatus(QString::fromLatin1(kOtherActivityText));
        return;
    }
    const QString device = m_workbench.audio().inputName();
    if (device.isEmpty()) {
        setStatus(QStringLiteral("Select microphone in Recording tab."));
        return;
    }
    const AudioDevices &devices = m_workbench.audio().devices();
    // The format is chosen from what the selected input reports; an invalid result means no PCM16
    // format fits.
    const QAudioFormat format = voiceCaptureFormat(*devices.inputCapabilities(device));
    if (!format.isValid()) {
        setStatus(QStringLiteral("No supported PCM16 research format (8-96 kHz)."));
        return;
    }
    const QString subject = m_subject->text().trimmed();
    if (subject.isEmpty()) {
        setStatus(QStringLiteral("Enter an anonymous subject code."));
        return;
    }
    QString message;
    // The archive folder must be in place before recording, so the clip can be saved when the
    // capture ends.
    if (!m_archive.ensureFolder(&message)) {
        setStatus(message);
        return;
    }
    // Saved only after every check above has passed.
    settings::setValue(settings::key::voiceSubject, subject);
    settings::setValue(settings::key::voiceDuration, m_duration->value());

    VoiceCaptureRequest request;
    request.device = devices.input(device);
    request.format = format;
    request.durationS = m_duration->value();
    request.details.subject = subject;
    request.details.stimulus = m_stimulus->currentData().toString();
    request.details.notes = m_notes->text();
    request.details.device = device;
    // tryBegin can still refuse after the checks above; then no capture starts and the controls
    // stay unlocked.
    m_activity = m_workbench.activities().tryBegin(Activity::VoiceCapture);
    if (!m_activity) {
        setStatus(QString::fromLatin1(kOtherActivityText));
        return;
    }
    // Locked before start; captureEnded unlocks and ends the token when the capture reports its
    // end.
    setCaptureLocked(true);
    m_capture.start(request);
}

// The message is handed to the capture; the controls are unlocked only by captureEnded.
void VoiceAnalysisTab::cancelCapture()
{
    m_capture.cancel(QStringLiteral("Capture cancelled"));
}

void VoiceAnalysisTab::leaveTab()
{
    // Same cancel path as the Cancel button, with its own message.
    m_capture.cancel(QStringLiteral("Tab changed: capture cancelled"));
}

// Stops without saving: the capture's signals are disconnected first so captureEnded, which saves
// a non-empty clip, can no longer run, and the token is therefore ended here. Returns at once when
// nothing runs, so a second call from the destructor does nothing.
void VoiceAnalysisTab::shutdown()
{
    if (!m_capture.isRunning())
        return;
    disconnect(&m_capture, nullptr, this, nullptr);
    m_capture.cancel(QString());
    m_activity.end();
}

void VoiceAnalysisTab::setCaptureLocked(bool locked)
{
    // Disables the listed controls during a capture and enables Cancel only then; Open grab and
    // the trend metric selector are not in the list and stay usable.
    for (QWidget *control : std::initializer_list<QWidget *>{m_subject, m_duration, m_stimulus, m_notes, m_record,
                                                             m_refresh, m_table, m_analyze, m_ambient, m_from, m_to,
                                                             m_full, m_wave})
        control->setEnabled(!locked);
    m_cancel->setEnabled(locked);
}

void VoiceAnalysisTab::captureEnded(const QString &message, const PcmClip &clip, const CaptureDetails &details)
{
    // The token is freed and the controls unlocked first, so a failed or cancelled capture leaves
    // the tab usable.
    m_activity.end();
    setCaptureLocked(false);
    setStatus(message);
    // An empty clip means nothing to save; the capture's message stays as the status.
    if (clip.isEmpty())
        return;
    QString stem;
    QString saved;
    // Each saved capture gets a fresh UUID; stem names the new JSON record and saved carries the
    // message shown at the end.
    const bool ok = m_archive.saveCapture(details, clip, QUuid::createUuid(), &stem, &saved);
    // Reloaded whether or not the save succeeded; on success the new record is then selected,
    // replacing the reselection refreshArchive made.
    refreshArchive();
    if (ok)
        selectPath(QDir(m_archive.folder()).filePath(stem + QStringLiteral(".json")));
    setStatus(saved);
}

void VoiceAnalysisTab::refreshArchive()
{
    // The selection is remembered by JSON path, since reloading can change the row of each record.
    const QString previous = selectedEntry() ? selectedEntry()->jsonPath : QString();
    m_entries = m_archive.load();
    {
        // Blocks itemSelectionChanged while the table is cleared and refilled, so selectRow does
        // not run with rows and m_entries out of step.
        const QSignalBlocker blocker(m_table);
        m_table->clearSelection();
        m_table->setRowCount(int(m_entries.size()));
        for (int row = 0; row < m_entries.size(); ++row) {
            const QJsonObject &record = m_entries[row].record;
            const QStringList cells = archiveRowTexts(record);
            for (int column = 0; column < cells.size(); ++column) {
                auto *item = new QTableWidgetItem(cells[column]);
                // Every cell of a record made with the earlier method carries the same tooltip.
                if (usesPreviousMethod(record))
                    item->setToolTip(previousMethodHint());
                m_table->setItem(row, column, item);
            }
        }
    }
    // Reset before selectPath so no index points into the old list; selectPath then picks the same
    // record by path or clears the views.
    m_selected = -1;
    if (m_entries.isEmpty())
        setStatus(emptyArchiveText());
    selectPath(previous);
}

// Selecting a table row fires itemSelectionChanged, which reaches selectRow and showRecord. When
// no entry matches, selectRow(-1) is called directly, since no selection change may fire.
void VoiceAnalysisTab::selectPath(const QString &jsonPath)
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].jsonPath == jsonPath) {
            m_table->selectRow(row);
            return;
        }
    }
    selectRow(-1);
}

const ArchiveEntry *VoiceAnalysisTab::selectedEntry() const
{
    return m_selected >= 0 && m_selected < m_entries.size() ? &m_entries[m_selected] : nullptr;
}

// Item 0 is "Ambient: off" with data -1; every other item's data is an index into m_entries, and
// the list is rebuilt by the showRecord that refreshArchive ends in.
const ArchiveEntry *VoiceAnalysisTab::selectedAmbient() const
{
    const int index = m_ambient->currentData().toInt();
    return m_ambient->currentIndex() > 0 && index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

void VoiceAnalysisTab::selectRow(int row)
{
    m_selected = row;
    showRecord();
}

void VoiceAnalysisTab::showRecord()
{
    // Reset first, so with no selection or a failed WAV check the waveform is empty and the
    // interval spans zero frames; the check's error text goes into the report.
    m_wav = WavChannel();
    const ArchiveEntry *entry = selectedEntry();
    QString wavError;
    if (entry)
        checkRecordWav(entry->jsonPath, entry->record, &m_wav, &wavError);
    m_report->setPlainText(entry ? voiceReportText(entry->record, wavError) : QString());
    m_wave->setWaveform(m_wav.samples, m_wav.rate);
    const QJsonObject analysis = entry ? entry->record.value("analysis").toObject() : QJsonObject();
    const QJsonObject stored = analysis.value("interval").toObject();
    // A missing start reads as 0 and a missing end as the whole length; the stored interval is
    // reused only when 0 ≤ start < end ≤ frames. Example: a stored end of 96000 on a WAV of 48000
    // frames falls back to 0..48000.
    const qint64 start = qint64(stored.value("start_frame").toDouble(0));
    const qint64 end = qint64(stored.value("end_frame").toDouble(double(m_wav.frames)));
    const bool storedFits = start >= 0 && start < end && end <= m_wav.frames;
    {
        // Signals are blocked so that clamping values to the new range does not run intervalEdited
        // and overwrite the frames before setInterval sets them.
        const QSignalBlocker fromBlocker(m_from);
        const QSignalBlocker toBlocker(m_to);
        const double seconds = m_wav.rate > 0 ? double(m_wav.frames) / m_wav.rate : 0.0;
        m_from->setRange(0.0, seconds);
        m_to->setRange(0.0, seconds);
    }
    // Rebuilt before setInterval, because setInterval ends in updateHint, which reads the chosen
    // Ambient entry.
    rebuildAmbientSelector();
    setInterval(storedFits ? start : 0, storedFits ? end : m_wav.frames);
    showPlots(analysis);
    updateTrend();
}

void VoiceAnalysisTab::rebuildAmbientSelector()
{
    // Blocked so clearing and refilling do not call updateHint per item; showRecord updates the
    // hint afterwards through setInterval.
    const QSignalBlocker blocker(m_ambient);
    m_ambient->clear();
    m_ambient->addItem(QStringLiteral("Ambient: off"), -1);
    const ArchiveEntry *entry = selectedEntry();
    if (!entry)
        return;
    // The reference of the stored analysis is chosen again, so that Analyze repeats it.
    const QString used = entry->record.value("analysis").toObject().value("ambient").toObject()
                             .value("reference_file").toString();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QJsonObject &record = m_entries[i].record;
        // Only Ambient records are offered; each item keeps the record's index in m_entries.
        if (record.value("stimulus").toString() != kStimulusAmbient)
            continue;
        const QStringList cells = archiveRowTexts(record);
        // The label uses row cells 0, 1 and 3 as archiveRowTexts orders them.
        m_ambient->addItem(QStringLiteral("Ambient %1 | %2 | %3 Hz").arg(cells[0], cells[1], cells[3]), i);
        // The stored reference is matched by the record's "wav" value; if several match, the last
        // one stays chosen.
        if (!used.isEmpty() && record.value("wav").toString() == used)
            m_ambient->setCurrentIndex(m_ambient->count() - 1);
    }
}

void VoiceAnalysisTab::showPlots(const QJsonObject &analysis)
{
    // Each plot gets the series stored under its key in the analysis; the waveform comes from the
    // WAV instead.
    const QJsonObject series = analysis.value("series").toObject();
    m_pitch->setSeries(seriesFromJson(series.value("pitch")));
    m_phase->setSeries(seriesFromJson(series.value("phase_variance")));
    m_residual->setSeries(seriesFromJson(series.value("residual_preview")));
    m_psd->setSeries(seriesFromJson(series.value("residual_psd")));
    m_acorr->setSeries(seriesFromJson(series.value("residual_autocorrelation")));
}

VoiceInterval VoiceAnalysisTab::interval() const
{
    // The interval as intervalHint needs it: start and end frames with the WAV's length and rate.
    return {m_startFrame, m_endFrame, m_wav.frames, m_wav.rate};
}

// Entry point for Full recording, waveform drags and showRecord; the frames are stored exactly and
// only mirrored into the spin boxes.
void VoiceAnalysisTab::setInterval(qint64 startFrame, qint64 endFrame)
{
    m_startFrame = startFrame;
    m_endFrame = endFrame;
    {
        // Blocked because the spin boxes round to three decimals: frame 1 at 44100 Hz shows as
        // 0.000 s, and intervalEdited would turn that back into frame 0.
        const QSignalBlocker fromBlocker(m_from);
        const QSignalBlocker toBlocker(m_to);
        m_from->setValue(m_wav.rate > 0 ? double(startFrame) / m_wav.rate : 0.0);
        m_to->setValue(m_wav.rate > 0 ? double(endFrame) / m_wav.rate : 0.0);
    }
    m_wave->setSelection(startFrame, endFrame);
    updateHint();
}

// Typed seconds become frames, rounded and capped at the recording length: 1.5 s at 44100 Hz gives
// 66150. Start and end are taken as typed, without reordering.
void VoiceAnalysisTab::intervalEdited()
{
    // With no WAV loaded the boxes have range 0 to 0 and there are no frames to map to.
    if (m_wav.rate <= 0)
        return;
    m_startFrame = std::min(frameOf(m_from->value(), m_wav.rate), m_wav.frames);
    m_endFrame = std::min(frameOf(m_to->value(), m_wav.rate), m_wav.frames);
    m_wave->setSelection(m_startFrame, m_endFrame);
    updateHint();
}

void VoiceAnalysisTab::updateHint()
{
    // Empty when no WAV is loaded; otherwise built from the interval and whether an Ambient
    // reference is chosen.
    m_hint->setText(m_wav.rate > 0 ? intervalHint(interval(), selectedAmbient() != nullptr) : QString());
}

void VoiceAnalysisTab::analyze()
{
    const ArchiveEntry *entry = selectedEntry();
    if (!entry) {
        setStatus(QStringLiteral("Select a Vowel A recording."));
        return;
    }
    // The request carries the current interval, the rate and frame count it was chosen on, the
    // Ambient entry or null, and the UTC time.
    AnalyzeRequest request;
    request.startFrame = m_startFrame;
    request.endFrame = m_endFrame;
    request.shownRate = m_wav.rate;
    request.shownFrames = m_wav.frames;
    request.ambient = selectedAmbient();
    request.computedUtc = QDateTime::currentDateTimeUtc();
    QString message;
    // The wait cursor covers the whole archive call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stored = m_archive.analyze(*entry, request, &message);
    QApplication::restoreOverrideCursor();
    // On success the archive is reloaded and the same record reselected by path, so the new
    // analysis is shown; the archive's message is set last and stays visible.
    if (stored)
        refreshArchive();
    setStatus(message);
}

void VoiceAnalysisTab::updateTrend()
{
    const ArchiveEntry *entry = selectedEntry();
    const QString key = m_trendMetric->currentData().toString();
    // The y label follows the chosen metric.
    m_history->setLabels(QStringLiteral("Trend"), QStringLiteral("days since first sample"),
                         m_trendMetric->currentText());
    if (!entry) {
        m_history->setSeries({}, VoicePlot::Style::Points);
        m_trendStatus->clear();
        return;
    }
    // Every archive record goes to trendSeries along with the selected record and the metric key.
    QVector<QJsonObject> records;
    for (const ArchiveEntry &e : m_entries)
        records.append(e.record);
    const VoiceTrend trend = trendSeries(records, entry->record, key);
    m_history->setSeries(trend.points, VoicePlot::Style::Points);
    m_trendStatus->setText(trend.status);
}

void VoiceAnalysisTab::openFolder()
{
    const QString folder = QDir(m_archive.folder()).absolutePath();
    // Fails with a status message when the folder is not an existing directory or the opener
    // returns false.
    if (!QFileInfo(folder).isDir() || !m_openFolder(QUrl::fromLocalFile(folder)))
        setStatus(QStringLiteral("Cannot open archive folder"));
}
