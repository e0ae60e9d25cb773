#pragma once

#include "audio/PcmClip.h"
#include "common/ui/Page.h"
#include "common/ui/SavedSplitter.h"
#include "dataset/SplitPlanFile.h"
#include "dataset/ui/DatasetFilterProxy.h"
#include "dataset/ui/DatasetRecordModel.h"
#include "dataset/ui/DatasetView.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>


class AudioPort;
class Prompter;
class Workbench;
struct SampleEdit;
struct SampleRecord;

// The Dataset tab: the index of the saved project's dataset as a filtered, sortable table with its
// summary, details and split status; verification, playback and analysis of a sample; the maintenance
// actions (quality report, manifest, import, relabel, exclusion, trash); session roles and the split plan.
class DatasetTab : public QObject, public Page
{
    Q_OBJECT
public:
    // Plays samples through `audio` (the Workbench's audio station in the application).
    DatasetTab(Workbench &workbench, Prompter &prompter, QWidget *content, AudioPort &audio);
    ~DatasetTab() override;

    // Rebuilds the index of the saved dataset and the table; false when a scan already runs. With full
    // verification every WAV is read under a progress dialog that can cancel the pass.
    bool refreshIndex(bool fullVerification);
    // The tab became current.
    void enterTab() override;

    void verify();
    void play();
    void stopPlayback();
    void analyze();

    void qualityReport();
    void exportManifest();
    void importWavs();
    void synthesizeSamples();
    // Lists what interrupted writes left in the dataset and removes it after a Yes.
    void repairDataset();
    void relabel();
    void toggleExclusion();
    void moveToTrash();

    void prepareSplit();
    // Adds the samples of new TRAIN sessions to the stale plan that allows it, keeping the rest.
    void updateSplit();
    void assignSessionRole();

    // The index position of the record behind the current row, or -1.
    int selectedRecord() const;
    bool isPlaying() const { return m_playing; }
    const SplitStatus &splitStatus() const { return m_split; }

signals:
    // A verified sample for the signal analysis view: data chunk, rate, channels and label.
    void analysisRequested(const QByteArray &pcm, quint32 sampleRate, quint32 channels, const QString &label);
    // The dataset's files changed through this tab (guided counters follow).
    void datasetChanged();
    // A long pass reached done of total; sent before the progress dialog is polled.
    void progressStep(int done, int total);

private:
    void connectWidgets();
    QString savedDatasetDir() const;
    const QVector<ClassRecord> &vocabulary() const;
    bool canEdit();
    const SampleRecord *selected() const;
    const SampleRecord *selectedValid() const;
    bool fullyVerified();
    bool readSelectedSample(const SampleRecord &record, const QString &title, PcmClip *clip);

    void showIndex();
    void showPath(const QString &datasetDir);
    void rebuildFilters(const QString &classId, const QString &sessionId);
    void refreshSplitStatus();
    void fillTable(const QString &selectStem);
    void applyFilter();
    void refreshSummary();
    void refreshDetails();
    void updateActions();
    void afterChange(const QString &log);
    void finishEdit(const SampleEdit &edit);

    QString chooseVocabularyClass();

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_dialogParent;
    AudioPort &m_audio;
    DatasetView m_view;
    SavedSplitter m_savedSplitter;
    DatasetRecordModel m_model;
    DatasetFilterProxy m_proxy;
    SplitStatus m_split;
    std::optional<SplitPlan> m_planUpdate; // the update the stale plan allows
    bool m_playing = false;
    bool m_trainingHeld = false; // the TRAIN activity, as last seen
};
