/*
 * Drives the Dataset tab by wiring the view's buttons, filter combos and selection to actions, and
 * rebuilds the table whenever the shared dataset index reports new records. Each editing action
 * first passes canEdit and then calls a helper that does the work on disk. afterChange then logs,
 * rescans the index and emits datasetChanged. The model keeps its own copy of the records and the
 * proxy filters and sorts it, so selections are carried across rebuilds by stem.
 * refreshSplitStatus recomputes m_split and m_planUpdate from disk, and these drive the split
 * status text and the split buttons.
 */
#include "dataset/ui/DatasetTab.h"
#include "common/Settings.h"

#include "audio/AudioPort.h"
#include "audio/ui/ClipSaving.h"
#include "common/ui/Prompter.h"
#include "dataset/DatasetEditGate.h"
#include "dataset/DatasetFingerprint.h"
#include "dataset/DatasetLayout.h"
#include "dataset/DatasetRepair.h"
#include "dataset/Manifest.h"
#include "dataset/QualityReport.h"
#include "dataset/SessionLabels.h"
#include "dataset/SplitPlanUpdate.h"
#include "dataset/SampleEdits.h"
#include "dataset/SampleScan.h"
#include "dataset/SampleTrash.h"
#include "dataset/SampleVerification.h"
#include "dataset/Sidecar.h"
#include "dataset/SplitPreparation.h"
#include "dataset/VocabularyChoice.h"
#include "dataset/WavImport.h"
#include "dataset/ui/ImportAction.h"
#include "dataset/ui/SessionRoleAction.h"
#include "dataset/ui/SynthesisAction.h"
#include "synthesis/SynthesisPlan.h"
#include "dataset/ui/IndexRefresh.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>

namespace {

const QString kAnalysisTitle = QStringLiteral("Signal Analysis");
const QString kPlaybackStopReason = QStringLiteral("Dataset playback stopped");

// Selects the entry whose value is `value`, else the first one.
void selectValue(QComboBox *box, const QString &value)
{
    // findData returns -1 when the value is gone, for example a session that no longer exists
    // after a rescan. The first entry, the "All …" item, is then chosen.
    const int at = box->findData(value);
    box->setCurrentIndex(at >= 0 ? at : 0);
}

} // namespace

DatasetTab::DatasetTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio)
    : m_workbench(workbench),
      m_prompter(prompter),
      m_dialogParent(content),
      m_audio(audio),
      m_view(content),
      m_savedSplitter(m_view.splitter, settings::key::datasetSplitter, {3, 1}, {400, 130}),
      m_proxy(&m_model)
{
    // The view sees only the proxy, so table rows are proxy rows and must go through recordAt to
    // reach a record.
    m_view.table->setModel(&m_proxy);
    connectWidgets();
    // Fills the table from whatever the index already holds; no scan is started here.
    showIndex();
}

DatasetTab::~DatasetTab() = default;

void DatasetTab::connectWidgets()
{
    const auto onClick = [this](QPushButton *button, void (DatasetTab::*action)()) {
        connect(button, &QPushButton::clicked, this, action);
    };
    // Refresh runs a quick rescan without full verification.
    connect(m_view.refresh, &QPushButton::clicked, this, [this] { refreshIndex(false); });
    onClick(m_view.verify, &DatasetTab::verify);
    onClick(m_view.play, &DatasetTab::play);
    onClick(m_view.stop, &DatasetTab::stopPlayback);
    onClick(m_view.analyze, &DatasetTab::analyze);
    onClick(m_view.quality, &DatasetTab::qualityReport);
    onClick(m_view.manifest, &DatasetTab::exportManifest);
    onClick(m_view.import, &DatasetTab::importWavs);
    onClick(m_view.synthesize, &DatasetTab::synthesizeSamples);
    onClick(m_view.relabel, &DatasetTab::relabel);
    onClick(m_view.exclude, &DatasetTab::toggleExclusion);
    onClick(m_view.trash, &DatasetTab::moveToTrash);
    onClick(m_view.repair, &DatasetTab::repairDataset);
    onClick(m_view.buildSplit, &DatasetTab::prepareSplit);
    onClick(m_view.updateSplit, &DatasetTab::updateSplit);
    onClick(m_view.role, &DatasetTab::assignSessionRole);
    // Every filter change goes to applyFilter, which refills the table and keeps the current
    // selection when it is still listed.
    for (QComboBox *filter : {m_view.classFilter, m_view.sessionFilter, m_view.stateFilter, m_view.splitFilter,
                                m_view.sourceFilter})
        connect(filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DatasetTab::applyFilter);
    // Publishes the selected stem, or an empty one when nothing is selected, to the workbench. It
    // then refreshes the details pane, which also re-evaluates the buttons.
    connect(m_view.table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const SampleRecord *record = selected();
        m_workbench.setSelectedDatasetSample(record ? record->stem : QString());
        refreshDetails();
    });
    // Any rebuild of the index re-renders the table, whether this tab or another part of the
    // workbench started it.
    connect(&m_workbench.dataset(), &DatasetIndex::recordsChanged, this, &DatasetTab::showIndex);
    // The split status is read from disk anew when TRAIN begins and when it ends.
    const ActivityCoordinator &activities = m_workbench.activities();
    connect(&activities, &ActivityCoordinator::changed, this, [this, &activities] {
        // Only changes in the hold state re-render. Repeated changed signals while training stays
        // held, or stays free, are ignored through m_trainingHeld.
        const bool training = activities.isHeld(Activity::AutomaticTraining);
        if (training != m_trainingHeld) {
            m_trainingHeld = training;
            showIndex();
        }
    });

    const ProjectSession &project = m_workbench.project();
    // savedDatasetDir comes from the saved project, so a new, opened or saved project triggers a
    // quick rescan.
    const auto fastRescan = [this] { refreshIndex(false); };
    connect(&project, &ProjectSession::newProjectStarted, this, fastRescan);
    connect(&project, &ProjectSession::projectOpened, this, fastRescan);
    connect(&project, &ProjectSession::projectSaved, this, fastRescan);
    AudioStation &station = m_workbench.audio();
    // Playback and clip changes affect which actions are allowed, so the buttons are re-evaluated.
    connect(&station, &AudioStation::playbackRunningChanged, this, &DatasetTab::updateActions);
    connect(&station, &AudioStation::clipChanged, this, &DatasetTab::updateActions);
}

// ---- State read by every action

QString DatasetTab::savedDatasetDir() const
{
    // The dataset directory of the project as last saved. Edits are allowed only when the index
    // was built from this directory.
    return m_workbench.project().saved().path(QStringLiteral("dataset"));
}

const QVector<ClassRecord> &DatasetTab::vocabulary() const
{
    return m_workbench.project().saved().classes;
}

bool DatasetTab::canEdit()
{
    const BusyFlags &busy = m_workbench.busy();
    const DatasetIndex &index = m_workbench.dataset();
    DatasetEditConditions conditions;
    // A rescan in progress and any other dataset operation both count as a running scan.
    conditions.scanRunning = index.refreshing() || busy.datasetOperation;
    conditions.guidedRecordingIdle = !busy.guidedRecording();
    // Both playback started by this tab (m_playing) and playback elsewhere in the workbench are
    // reported.
    conditions.clipRecordingOrPlayback = m_audio.isClipRecording() || m_playing || m_workbench.audio().isPlaying();
    conditions.projectSavedAndClean = m_workbench.project().isProjectSavedAndClean();
    conditions.indexDatasetDir = index.indexDatasetDir();
    conditions.savedDatasetDir = savedDatasetDir();
    // An empty refusal means the edit may go ahead. Otherwise the refusal text is shown as a
    // warning, which is why this method is not const.
    const QString refusal = canEditDataset(conditions);
    if (refusal.isEmpty())
        return true;
    m_prompter.warning(m_dialogParent, kDatasetTitle, refusal);
    return false;
}

int DatasetTab::selectedRecord() const
{
    const QModelIndexList rows = m_view.table->selectionModel()->selectedRows();
    // Only the first selected row counts. Its proxy row is mapped to the model's record position,
    // or -1 when it cannot be mapped.
    return rows.isEmpty() ? -1 : m_proxy.recordAt(rows.first().row());
}

const SampleRecord *DatasetTab::selected() const
{
    const int at = selectedRecord();
    // The pointer refers into the model's copy of the records and stays valid only until the next
    // fill.
    return at < 0 ? nullptr : &m_model.records().at(at);
}

const SampleRecord *DatasetTab::selectedValid() const
{
    const SampleRecord *record = selected();
    return record && record->valid ? record : nullptr;
}

bool DatasetTab::fullyVerified()
{
    // Runs a full-verification rescan first. The result is false when the scan could not run or
    // did not finish full verification.
    return refreshIndex(true) && m_workbench.dataset().fullVerificationDone();
}

// ---- Index scan and table

bool DatasetTab::refreshIndex(bool fullVerification)
{
    // Refused while another dataset operation is busy; false is returned without scanning.
    if (m_workbench.busy().datasetOperation)
        return false;
    // An unsaved or dirty project passes an empty directory rather than the saved one.
    const QString datasetDir = m_workbench.project().isProjectSavedAndClean() ? savedDatasetDir() : QString();
    // Scan progress is forwarded as progressStep signals.
    return refreshDatasetIndex(m_workbench, m_dialogParent, datasetDir, vocabulary(), fullVerification,
                               [this](int done, int total) { emit progressStep(done, total); });
}

// The table keeps its own copy of the records, so the selection and the filters still describe the
// previous list here.
void DatasetTab::showIndex()
{
    // The stem is taken before fillTable replaces the model's records, so the same sample can be
    // reselected afterwards.
    const SampleRecord *current = selected();
    const QString stem = current ? current->stem : QString();
    showPath(m_workbench.dataset().indexDatasetDir());
    // This runs before the filters and the table because both read m_split, including the loaded
    // session roles used for labels.
    refreshSplitStatus();
    // The current filter ids are passed in because rebuilding the combos clears them.
    rebuildFilters(m_view.classFilter->currentData().toString(), m_view.sessionFilter->currentData().toString());
    fillTable(stem);
}

void DatasetTab::enterTab()
{
    refreshIndex(false);
}

void DatasetTab::showPath(const QString &datasetDir)
{
    // An empty directory shows the no-dataset text, while the tooltip keeps the raw path.
    m_view.path->setText(datasetDir.isEmpty() ? kNoDatasetDirectoryText : QDir::toNativeSeparators(datasetDir));
    m_view.path->setToolTip(datasetDir);
}

void DatasetTab::rebuildFilters(const QString &classId, const QString &sessionId)
{
    // The blockers stop clear() and addItem from firing applyFilter while the combos are half
    // built. fillTable reads their final state afterwards.
    const QSignalBlocker classBlocker(m_view.classFilter);
    const QSignalBlocker sessionBlocker(m_view.sessionFilter);
    m_view.classFilter->clear();
    // Empty item data means no class restriction, which RecordFilter receives through currentData.
    m_view.classFilter->addItem(QStringLiteral("All classes"), QString());
    for (const ClassRecord &entry : vocabulary())
        m_view.classFilter->addItem(entry.name, entry.id);
    selectValue(m_view.classFilter, classId);
    m_view.sessionFilter->clear();
    m_view.sessionFilter->addItem(QStringLiteral("All sessions"), QString());
    const QMap<QString, QString> labels = sessionLabels(m_workbench.dataset().records(), m_split.loadedRoles);
    for (const QString &session : m_workbench.dataset().sessions()) {
        m_view.sessionFilter->addItem(labels.value(session, session), session);
        // The item text may be a label, so the tooltip carries the full session id.
        m_view.sessionFilter->setItemData(m_view.sessionFilter->count() - 1, session, Qt::ToolTipRole);
    }
    selectValue(m_view.sessionFilter, sessionId);
}

void DatasetTab::refreshSplitStatus()
{
    const DatasetIndex &index = m_workbench.dataset();
    // m_split and m_planUpdate are recomputed together. When an update is pending, the status line
    // shows the offer instead of the plain status.
    m_split = updateSplitStatus(index.indexDatasetDir(), vocabulary(), index.records(), index.fullVerificationDone());
    m_planUpdate = pendingPlanUpdate(index.indexDatasetDir(), vocabulary(), index.records(), m_split);
    m_view.splitStatus->setText(m_planUpdate ? planUpdateOfferText(m_split) : m_split.text);
}

void DatasetTab::fillTable(const QString &selectStem)
{
    QTableView *table = m_view.table;
    // Sorting stays off while the model resets and the filter changes. Turning it back on makes
    // the proxy sort once by the header's current sort column.
    table->setSortingEnabled(false);
    m_model.fill(m_workbench.dataset().records(), vocabulary(),
                 SplitView{m_split.planAssignments, m_split.loadedRoles});
    m_proxy.setRecordFilter(RecordFilter{m_view.classFilter->currentData().toString(),
                                         m_view.sessionFilter->currentData().toString(),
                                         m_view.stateFilter->currentText(), m_view.splitFilter->currentText(),
                                         m_view.sourceFilter->currentText()});
    table->setSortingEnabled(true);
    table->resizeColumnsToContents();
    // Clearing fires the selection handler with no selection. A row is reselected only when the
    // remembered stem's record is still listed after filtering.
    table->clearSelection();
    const int row = m_proxy.rowOfRecord(m_workbench.dataset().indexOfStem(selectStem));
    if (row >= 0)
        table->selectRow(row);
    // The summary uses the proxy's rowCount, so it reports the filtered count next to the full
    // index.
    refreshSummary();
    refreshDetails();
}

void DatasetTab::applyFilter()
{
    // Skipped while the index refreshes. The filters are read again the next time showIndex calls
    // fillTable.
    if (m_workbench.dataset().refreshing())
        return;
    const SampleRecord *current = selected();
    fillTable(current ? current->stem : QString());
}

void DatasetTab::refreshSummary()
{
    const DatasetIndex &index = m_workbench.dataset();
    m_view.summary->setText(
        datasetSummaryText(index.records(), m_proxy.rowCount(), index.fullVerificationDone(), vocabulary()));
}

void DatasetTab::refreshDetails()
{
    const SampleRecord *record = selected();
    const QString text = record ? recordDetailsText(*record, m_model.splitView()) : QString();
    // The text is replaced only when it differs, so repeated refreshes leave an unchanged pane
    // untouched.
    if (m_view.details->toPlainText() != text)
        m_view.details->setPlainText(text);
    // Which buttons are enabled depends on the selection, so every details refresh re-evaluates
    // them.
    updateActions();
}

void DatasetTab::updateActions()
{
    const BusyFlags &busy = m_workbench.busy();
    const bool playing = m_playing || m_workbench.audio().isPlaying();
    // Idle means no guided recording, no clip recording and no playback, whether started here or
    // in the workbench.
    const bool idle = !busy.guidedRecording() && !m_audio.isClipRecording() && !playing;
    const DatasetIndex &index = m_workbench.dataset();
    // Uses the same inputs as canEdit apart from the scan state, which only canEdit checks on
    // click.
    const bool editable = idle && m_workbench.project().isProjectSavedAndClean() && !index.indexDatasetDir().isEmpty()
        && index.indexDatasetDir() == savedDatasetDir();
    const SampleRecord *record = selected();
    const bool valid = editable && record && record->valid;
    m_view.refresh->setEnabled(idle);
    for (QPushButton *action :
         {m_view.verify, m_view.quality, m_view.manifest, m_view.buildSplit, m_view.role, m_view.repair})
        action->setEnabled(editable);
    // Update split also needs a pending plan update found by refreshSplitStatus.
    m_view.updateSplit->setEnabled(editable && m_planUpdate.has_value());
    // Import and synthesis need at least one vocabulary class to assign to new samples.
    m_view.import->setEnabled(editable && !vocabulary().isEmpty());
    m_view.synthesize->setEnabled(editable && !vocabulary().isEmpty());
    // Play and analyze also need a sample whose integrity check has not failed.
    m_view.play->setEnabled(valid && record->integrity != Integrity::Failed);
    m_view.analyze->setEnabled(valid && record->integrity != Integrity::Failed);
    m_view.relabel->setEnabled(valid);
    m_view.exclude->setEnabled(valid);
    // Trash needs only an editable dataset and a selection; the record does not have to be valid.
    m_view.trash->setEnabled(editable && record);
    m_view.stop->setEnabled(playing);
}

// ---- Verification, playback and analysis

void DatasetTab::verify()
{
    // Verification is a full rescan, behind the same edit gate as changes.
    if (canEdit())
        refreshIndex(true);
}

bool DatasetTab::readSelectedSample(const SampleRecord &record, const QString &title, PcmClip *clip)
{
    QString error;
    if (readCheckedSample(record, clip, &error))
        return true;
    // The read error is shown under the caller's title: the dataset title for play, the analysis
    // title for analyze.
    m_prompter.warning(m_dialogParent, title, error);
    return false;
}

void DatasetTab::play()
{
    if (!canEdit() || !selectedValid())
        return;
    // An unsaved clip must be settled first, because holdClip below replaces the current clip.
    if (!settleUnsavedClip(m_workbench, m_prompter, m_dialogParent))
        return;
    // The record is copied so that later steps do not depend on the model's storage, which the
    // next fill replaces.
    const SampleRecord record = *selectedValid();
    PcmClip clip;
    if (!readSelectedSample(record, kDatasetTitle, &clip))
        return;
    // The sample becomes the Recording tab's clip, so the recorder shows what plays.
    m_workbench.audio().holdClip(clip, QStringLiteral("Dataset review: ") + record.stem);
    // When playback ends, the callback clears m_playing and refreshes the buttons.
    const PlaybackStart start = m_audio.startPlayback(clip, [this](const QString &) {
        m_playing = false;
        updateActions();
    });
    // m_playing follows start.started. A start error is shown separately.
    m_playing = start.started;
    if (!start.error.isEmpty())
        m_prompter.warning(m_dialogParent, QString::fromLatin1(kPlaybackTitle), start.error);
    updateActions();
}

void DatasetTab::stopPlayback()
{
    // Stops playback whether this tab or the workbench started it.
    if (m_playing || m_workbench.audio().isPlaying())
        m_audio.stopPlayback(kPlaybackStopReason);
}

void DatasetTab::analyze()
{
    if (!canEdit() || !selectedValid())
        return;
    const SampleRecord record = *selectedValid();
    PcmClip clip;
    if (!readSelectedSample(record, kAnalysisTitle, &clip))
        return;
    // The PCM goes out with its rate and channel count. The label combines the class name and the
    // WAV path.
    emit analysisRequested(clip.pcm, clip.sampleRate, clip.channels,
                           recordClassName(record, vocabulary()) + QStringLiteral(" | ") + record.wavPath);
}

// ---- Maintenance

void DatasetTab::afterChange(const QString &log)
{
    // An empty log is not written.
    if (!log.isEmpty())
        m_workbench.log(log);
    // A quick rescan keeps the table current, and datasetChanged then tells listeners outside this
    // tab.
    refreshIndex(false);
    emit datasetChanged();
}

QString DatasetTab::chooseVocabularyClass()
{
    const QVector<ClassRecord> &classes = vocabulary();
    // With no classes, no dialog is shown and a null id is returned.
    if (classes.isEmpty())
        return QString();
    // The class filter's current id is passed in to pick the initial entry of the choice list.
    const VocabularyChoice choice = vocabularyChoice(classes, m_view.classFilter->currentData().toString());
    const QString chosen =
        m_prompter.chooseItem(m_dialogParent, kDatasetTitle, kVocabularyChoiceLabel, choice.names, choice.initial);
    // chosenClassId maps the chosen name back to an id. A cancelled dialog gives a null name.
    return chosenClassId(classes, chosen);
}

void DatasetTab::qualityReport()
{
    if (!canEdit())
        return;
    // The report needs a completed full-verification scan. It is run here, and the report is
    // refused if verification does not finish.
    if (!fullyVerified()) {
        m_prompter.warning(m_dialogParent, kQualityRefusalTitle, kQualityNotVerified);
        return;
    }
    const QualityReport report = buildQualityReport(m_workbench.dataset().records(), vocabulary());
    m_prompter.informationWithDetails(m_dialogParent, kQualityReportTitle, report.text(), report.detailText());
}

void DatasetTab::exportManifest()
{
    if (!canEdit())
        return;
    const DatasetIndex &index = m_workbench.dataset();
    // A symbolic link is refused. An existing manifest is replaced only after confirmation, and an
    // absent one is written directly.
    switch (inspectManifestTarget(index.indexDatasetDir())) {
    case ManifestTarget::SymbolicLink:
        m_prompter.warning(m_dialogParent, kDatasetTitle, kManifestLinkRefusal);
        return;
    case ManifestTarget::Exists:
        if (!m_prompter.confirm(m_dialogParent, kDatasetTitle, kManifestReplaceQuestion))
            return;
        break;
    case ManifestTarget::Absent:
        break;
    }
    // Built from the saved project's JSON, the index and the model's split view, stamped with the
    // current UTC time.
    const QJsonObject manifest =
        buildManifest(m_workbench.project().saved().toJson(), index, m_model.splitView(), utcTimestamp());
    const ManifestWrite write = writeManifest(index.indexDatasetDir(), manifest);
    // On failure only the warning is shown; nothing is logged.
    if (!write.ok) {
        m_prompter.warning(m_dialogParent, kDatasetTitle, write.warning);
        return;
    }
    m_workbench.log(write.log);
    m_prompter.information(m_dialogParent, kDatasetTitle, write.information);
}

void DatasetTab::importWavs()
{
    if (!canEdit())
        return;
    // importIntoDataset runs the dialogs and the import itself. The class choice and progress
    // reporting are supplied as callbacks.
    const std::optional<ImportReport> report = importIntoDataset(
        m_workbench, m_prompter, m_dialogParent, [this] { return chooseVocabularyClass(); },
        [this](int done, int total) { emit progressStep(done, total); });
    // No report means there is nothing to refresh or announce.
    if (!report)
        return;
    afterChange(report->log);
    m_prompter.information(m_dialogParent, kImportTitle, report->message);
}

void DatasetTab::synthesizeSamples()
{
    if (!canEdit())
        return;
    const SynthesisReport report = synthesizeIntoDataset(m_workbench, m_prompter, m_dialogParent, m_audio);
    // An empty message means synthesis has nothing to report, so the index is not refreshed.
    if (report.message.isEmpty())
        return;
    afterChange(report.log);
    m_prompter.informationWithDetails(m_dialogParent, kSynthesisTitle, report.message, report.details);
}

void DatasetTab::repairDataset()
{
    if (!canEdit())
        return;
    // Leftovers are searched for in the saved dataset directory and in the project's cache
    // directory.
    const DatasetLeftovers leftovers =
        findDatasetLeftovers(savedDatasetDir(), m_workbench.project().saved().path(QStringLiteral("cache")));
    if (leftovers.isEmpty()) {
        m_prompter.information(m_dialogParent, kDatasetTitle, QStringLiteral("Nothing left by interrupted writes."));
        return;
    }
    if (!m_prompter.confirm(m_dialogParent, kDatasetTitle, repairQuestion(leftovers)))
        return;
    const DatasetRepair repair = removeDatasetLeftovers(leftovers);
    // The rescan runs even when some removals failed, because others may have succeeded.
    afterChange(repair.logText());
    if (!repair.failures.isEmpty())
        m_prompter.warning(m_dialogParent, kDatasetTitle, repair.failures.join(QLatin1Char('\n')));
}

void DatasetTab::relabel()
{
    if (!canEdit() || !selectedValid())
        return;
    const SampleRecord record = *selectedValid();
    // A cancelled choice or an unknown id yields no entry, and the relabel stops.
    const ClassRecord *entry = findVocabularyClass(vocabulary(), chooseVocabularyClass());
    if (!entry)
        return;
    finishEdit(relabelSample(record, *entry));
}

void DatasetTab::toggleExclusion()
{
    if (!canEdit() || !selectedValid())
        return;
    finishEdit(toggleSampleExclusion(*selectedValid()));
}

void DatasetTab::finishEdit(const SampleEdit &edit)
{
    // An edit can carry both a warning and a change. The index is refreshed only when something
    // changed.
    if (!edit.warning.isEmpty())
        m_prompter.warning(m_dialogParent, kDatasetTitle, edit.warning);
    if (edit.changed)
        afterChange(edit.log);
}

void DatasetTab::moveToTrash()
{
    // Unlike relabel and exclusion, trash accepts a record that is not valid.
    if (!canEdit() || !selected())
        return;
    const SampleRecord record = *selected();
    if (!m_prompter.confirm(m_dialogParent, kDatasetTitle, trashQuestion(record.stem)))
        return;
    const TrashMove move = moveSampleToTrash(record, m_workbench.dataset().indexDatasetDir());
    if (!move.ok)
        m_prompter.warning(m_dialogParent, kDatasetTitle, move.warning);
    // afterChange runs whether or not the move succeeded, so the table matches the disk state.
    afterChange(move.log);
}

// ---- Session roles and split

void DatasetTab::assignSessionRole()
{
    if (!canEdit())
        return;
    // Verification runs before the role dialog, and its outcome is handed to the helper.
    const bool verified = fullyVerified();
    // Calls the global helper, not this member, and passes the session filter's current id.
    if (!::assignSessionRole(m_workbench, m_prompter, m_dialogParent, verified, m_split,
                             m_view.sessionFilter->currentData().toString()))
        return;
    // refreshSplitStatus reloads the session roles. applyFilter then passes them to the model
    // through fillTable.
    refreshSplitStatus();
    applyFilter();
    emit datasetChanged();
}

void DatasetTab::prepareSplit()
{
    if (!canEdit())
        return;
    SplitRequest request;
    request.targets = SplitTargets{m_view.trainPct->value(), m_view.valPct->value()};
    // The seed spin box's value is converted to an unsigned 32-bit seed.
    request.seed = std::uint32_t(m_view.seed->value());
    request.vocabulary = vocabulary();
    const DatasetIndex &index = m_workbench.dataset();
    // Ratios are refused before any verification runs.
    if (request.targets.testPct() > 0)
        fullyVerified();
    const QString datasetDir = index.indexDatasetDir();
    // The preview decides whether saving is possible. A refusal comes with its own title and text.
    const SplitPreview preview = previewSplit(request, index.records(), index.fullVerificationDone(), m_split,
                                              splitPlanExists(datasetDir));
    if (!preview.canSave()) {
        m_prompter.warning(m_dialogParent, preview.warningTitle, preview.warning);
        return;
    }
    if (!m_prompter.confirm(m_dialogParent, kPreviewSplitTitle, preview.question))
        return;
    // The index is rescanned between confirmation and saving, so the fingerprint covers the
    // records as they are now.
    refreshIndex(false);
    // The fingerprint is taken over the vocabulary, the loaded session roles and the current
    // records.
    const QString fingerprint = datasetFingerprint(vocabulary(), m_split.loadedRoles, index.records());
    const DatasetFileWrite write = saveSplit(preview, fingerprint, datasetDir, utcTimestamp());
    if (!write.ok) {
        m_prompter.warning(m_dialogParent, kSplitTitle, write.warning);
        return;
    }
    // After saving, the split status is read again and the table refilled, so the new assignments
    // show.
    refreshSplitStatus();
    applyFilter();
    m_workbench.log(write.log);
    m_prompter.information(m_dialogParent, kSplitTitle, splitSavedInformation(m_split.text));
}

void DatasetTab::updateSplit()
{
    if (!canEdit() || !m_planUpdate)
        return;
    // The pending plan is copied and restamped with the current UTC time before it is written.
    SplitPlan plan = *m_planUpdate;
    plan.createdUtc = utcTimestamp();
    const DatasetFileWrite write = writeSplitPlan(m_workbench.dataset().indexDatasetDir(), plan);
    if (!write.ok) {
        m_prompter.warning(m_dialogParent, kSplitTitle, write.warning);
        return;
    }
    m_workbench.log(write.log);
    // The status and the table are redone from the plan just written.
    refreshSplitStatus();
    applyFilter();
}
