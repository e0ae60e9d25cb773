/*
 * Drives the Augmentation tab of a FeatureTabs over a copy of the spoken dataset. initTestCase
 * writes the dataset once. init copies it into a fresh temporary folder, builds new tabs, opens
 * the project and refreshes the index with full verification. Every check reads the tab's widgets
 * by object name from the augmentation page, and split roles come from the plan saved on disk. The
 * preview line in augInfo is the main observable result: a refused preview shows through the
 * ScriptedPrompter and leaves that line at "No preview".
 */
#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "SpokenDataset.h"
#include "TrainingFixtures.h"
#include "analysis/ui/MelPlot.h"
#include "dataset/Sidecar.h"
#include "FeatureTabs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The Augmentation tab's settings, preview and playback on a spoken dataset with a saved split.
class AugmentationTabTest : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Holds the dataset that initTestCase writes with seven sessions; each test works on its own
    // copy under dir.
    QTemporaryDir datasetTemplate;
    // init recreates this folder for each test, and cleanup resets it only after the tabs.
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedPrompter prompter;
    std::unique_ptr<FeatureTabs> tabs;
    // Both point into tabs, so they are valid only until cleanup resets the tabs or makeTabs
    // replaces them.
    Workbench *workbench = nullptr;
    QWidget *content = nullptr;

    // Searches the whole Augmentation page for a child with this object name and returns null when
    // no widget of type T has it.
    template <typename T> T *widget(const char *name) { return content->findChild<T *>(QString::fromLatin1(name)); }
    QString root() const { return dir->path(); }
    QString info() { return widget<QLabel>("augInfo")->text(); }
    // True only when both mel plots hold a result and both play buttons are enabled; the refusal
    // tests check that it stays false.
    bool previewShown()
    {
        return widget<MelPlot>("augOrigPlot")->result() && widget<MelPlot>("augVariantPlot")->result()
            && widget<QPushButton>("augPlayOriginal")->isEnabled() && widget<QPushButton>("augPlayVariant")->isEnabled();
    }
    // With all three set to zero, the variant equals its original, as
    // identityPreviewOfTheFirstTrainSample checks.
    void setRanges(int gain, int shift, int speed)
    {
        widget<QSpinBox>("augGain")->setValue(gain);
        widget<QSpinBox>("augShift")->setValue(shift);
        widget<QSpinBox>("augSpeed")->setValue(speed);
    }

    // Verified samples of the class, in index order, and their roles in the saved plan.
    QStringList samplesOf(const QString &classId, const QString &role)
    {
        const DatasetIndex &index = workbench->dataset();
        // Recomputes the split status from the plan file in the copied dataset; planAssignments
        // maps a stem to a lowercase role word such as "train".
        const SplitStatus status =
            updateSplitStatus(root() + "/dataset", fixture::kVocabulary, index.records(), index.fullVerificationDone());
        QStringList stems;
        // Stems come out in the index's record order.
        for (const SampleRecord &record : index.records())
            if (sidecarText(record.sidecar.classId) == classId && status.planAssignments.value(record.stem) == role)
                stems << record.stem;
        return stems;
    }

    // Replaces any previous FeatureTabs, destroying it, and repoints workbench and content at the
    // new one; a Workbench built here has no project until openProject runs.
    void makeTabs()
    {
        tabs = std::make_unique<FeatureTabs>(prompter);
        workbench = &tabs->workbench;
        content = &tabs->augmentation;
    }

private slots:
    void initTestCase()
    {
        isolateSettings(settingsDir);
        // Seven sessions of three clips each (stop, avanti and a background tone) give 21 samples,
        // saved as a 70/15/15 split with seed 12345; the whole run stops if espeak-ng cannot make
        // them.
        QVERIFY2(spoken::writeDataset(datasetTemplate.path(), 7), "espeak-ng could not make the dataset");
    }

    void init()
    {
        prompter.clear();
        dir = std::make_unique<QTemporaryDir>();
        // copyTree keeps modification times, so the fingerprint of the saved split plan still
        // matches the copy.
        spoken::copyTree(datasetTemplate.path() + "/dataset", root() + "/dataset");
        makeTabs();
        // The project is opened in the temporary root first; the refresh with full verification
        // then gives samplesOf and the tab verified records.
        training_fixture::openProject(*workbench, root(), fixture::kVocabulary);
        workbench->dataset().refresh(root() + "/dataset", fixture::kVocabulary, true);
    }

    void cleanup()
    {
        tabs.reset();
        dir.reset();
    }

    // Each row names a spin box and gives its expected maximum, default value and tool tip;
    // settings also expects every box to have a minimum of 0.
    void settings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("copies") << "augCopies" << 10 << 2 << "Number of additional variants per original; 0 exports only originals.";
        QTest::newRow("seed") << "augSeed" << 2147483647 << 12345 << "Reproducible random seed.";
        QTest::newRow("gain") << "augGain" << 24 << 6 << "Uniform random gain in this range.";
        QTest::newRow("shift") << "augShift" << 500 << 80 << "Random time shift; samples outside the original clip are zero.";
        QTest::newRow("speed") << "augSpeed" << 20 << 5 << "Random playback speed around 1.0; changes pitch as well.";
        QTest::newRow("snr") << "augSnr" << 60 << 20 << "Target full-clip RMS SNR before clipping; only TRAIN background noise.";
    }

    void settings()
    {
        QFETCH(QString, name);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(QString, toolTip);
        auto *box = widget<QSpinBox>(name.toLatin1().constData());
        QVERIFY(box);
        QCOMPARE(box->minimum(), 0);
        QCOMPARE(box->maximum(), maximum);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->toolTip(), toolTip);
    }

    void initialState()
    {
        QCOMPARE(info(), QString("No preview"));
        QVERIFY(!widget<QCheckBox>("augNoise")->isChecked());
        QVERIFY(!widget<QPushButton>("augPlayOriginal")->isEnabled());
        QVERIFY(!widget<QPushButton>("augPlayVariant")->isEnabled());
        QCOMPARE(widget<QPushButton>("augGenerate")->text(), QString("Prepare augmented features"));
        // The settings struct must agree with the defaults the spin boxes show: 2 copies, seed
        // 12345 and mixing off.
        const AugmentationSettings defaults = tabs->augmentationTab->settings();
        QCOMPARE(defaults.copies, 2);
        QCOMPARE(defaults.seed, 12345u);
        QVERIFY(!defaults.mixBackground);
    }

    // Without gain, shift and speed the variant is the original: both feature maps are equal.
    void identityPreviewOfTheFirstTrainSample()
    {
        setRanges(0, 0, 0);
        widget<QPushButton>("augPreview")->click();
        QVERIFY2(prompter.shown().isEmpty(), qPrintable(prompter.messageTexts().join('\n')));
        QVERIFY(previewShown());
        // No sample is selected in Dataset, so the tab takes the first record in index order whose
        // role is train; gathering all three classes lets the loop find that record whatever its
        // class is.
        const QStringList train = samplesOf(fixture::kStop.id, "train") + samplesOf(fixture::kGo.id, "train")
            + samplesOf(fixture::kSilence.id, "train");
        QString first;
        for (const SampleRecord &record : workbench->dataset().records())
            if (train.contains(record.stem) && first.isEmpty())
                first = record.stem;
        QVERIFY(info().contains(" | " + first + " | variant 1 | gain 0.00 dB | shift 0.0 ms | speed 1.000x | clipping 0 | RMS "));
        // Equal value arrays show that the zero ranges leave the clip unchanged through feature
        // extraction.
        QCOMPARE(widget<MelPlot>("augOrigPlot")->result()->values, widget<MelPlot>("augVariantPlot")->result()->values);
    }

    // The sample selected in Dataset is previewed when it is in TRAIN; mixing adds the SNR to the line.
    void selectedTrainSampleWithBackground()
    {
        widget<QPushButton>("augPreview")->click();
        const QStringList stops = samplesOf(fixture::kStop.id, "train");
        QVERIFY(stops.size() > 1);
        // The last TRAIN stop is not the first TRAIN sample, so finding it in the info line proves
        // the selection was used and not the fallback.
        workbench->setSelectedDatasetSample(stops.last());
        widget<QCheckBox>("augNoise")->setChecked(true);
        widget<QPushButton>("augPreview")->click();
        QVERIFY2(prompter.shown().isEmpty(), qPrintable(prompter.messageTexts().join('\n')));
        QVERIFY(info().startsWith("STOP | " + stops.last() + " | variant 1 | gain "));
        // The 20 dB is the augSnr default.
        QVERIFY(info().endsWith(" | noise 20 dB SNR"));
        QVERIFY(widget<MelPlot>("augOrigPlot")->result()->values != widget<MelPlot>("augVariantPlot")->result()->values);

        // A selected VALIDATION sample falls back to the first TRAIN sample.
        const QStringList validation = samplesOf(fixture::kStop.id, "validation");
        QVERIFY(!validation.isEmpty());
        // Mixing is also turned off here, so the next info line must lose both the selected stem
        // and the noise part.
        workbench->setSelectedDatasetSample(validation.first());
        widget<QCheckBox>("augNoise")->setChecked(false);
        widget<QPushButton>("augPreview")->click();
        QVERIFY(!info().contains(validation.first()));
        QVERIFY(!info().contains("noise"));
    }

    // A background source is never mixed, even with mixing on.
    void backgroundSourceIsNotMixed()
    {
        widget<QPushButton>("augPreview")->click();
        const QStringList backgrounds = samplesOf(fixture::kSilence.id, "train");
        QVERIFY(!backgrounds.isEmpty());
        // The first TRAIN silence record is selected with mixing on, and the info line still
        // carries no noise part.
        workbench->setSelectedDatasetSample(backgrounds.first());
        widget<QCheckBox>("augNoise")->setChecked(true);
        widget<QPushButton>("augPreview")->click();
        QVERIFY(info().startsWith("SILENCE | " + backgrounds.first() + " | variant 1 | "));
        QVERIFY(!info().contains("noise"));
    }

    // Rows with two spoils fix the order of the checks: only the first failing one is reported. An
    // open dataset operation wins over a running probe, a probe over guided review, and guided
    // review over unsaved changes. %1 stands for the test's root folder.
    void previewRefusals_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("text");
        QTest::newRow("dataset operation first") << "operation+diagnostics"
                                                 << "Dataset operation in progress. Finish or cancel it first.";
        QTest::newRow("diagnostics before guided") << "diagnostics+guided" << "A training process is running. Stop it first.";
        QTest::newRow("guided before unsaved") << "guided+unsaved" << "Finish or discard the pending guided recording first.";
        QTest::newRow("unsaved project") << "unsaved" << "Project has unsaved changes. Save the project first.";
        QTest::newRow("dataset missing") << "dataset" << "Dataset directory is missing or not absolute: %1/dataset";
        QTest::newRow("no split plan") << "plan"
                                       << "Split: not assigned. Use Quality report, then Prepare split.\nUse Dataset > "
                                          "Prepare split... if the plan is missing or stale. No samples changed.";
    }

    void previewRefusals()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, text);
        const QStringList spoils = spoil.split('+');
        // The tokens stay in scope until after the click, so the activities they began are still
        // in progress when the preview checks them.
        ActivityToken operation;
        ActivityToken diagnostics;
        if (spoils.contains("operation"))
            operation = workbench->activities().tryBegin(Activity::DatasetOperation);
        if (spoils.contains("diagnostics"))
            diagnostics = workbench->activities().tryBegin(Activity::Probe);
        if (spoils.contains("guided"))
            workbench->setGuidedPhase(GuidedPhase::Review);
        if (spoils.contains("unsaved"))
            renameEdited(workbench->project(), "Edited");
        if (spoils.contains("dataset"))
            QDir(root() + "/dataset").removeRecursively();
        if (spoils.contains("plan"))
            QFile::remove(splitPlanPath(root() + "/dataset"));
        widget<QPushButton>("augPreview")->click();
        // The prompter must show exactly one message under the title Augmentation preview, with %1
        // filled in for the dataset row.
        QCOMPARE(prompter.titles(), QStringList{"Augmentation preview"});
        QCOMPARE(prompter.messageTexts(), QStringList{QString(text).replace("%1", root())});
        QVERIFY(!previewShown());
        QCOMPARE(info(), QString("No preview"));
    }

    void previewWithoutProject()
    {
        // Replaces the tabs that init built and opened, leaving a Workbench with no project.
        makeTabs(); // a Workbench that never opened a project
        widget<QPushButton>("augPreview")->click();
        QCOMPARE(prompter.messageTexts(), QStringList{"Open or save a project first."});
    }

    // Playback holds the kept mono PCM as the current clip; a changed project refuses it.
    void playAndProjectChange()
    {
        widget<QPushButton>("augPreview")->click();
        QVERIFY(previewShown());
        prompter.clear();
        widget<QPushButton>("augPlayVariant")->click();
        // The variant's PCM becomes the current clip: mono at 22050 Hz, the rate espeak-ng wrote
        // the dataset at.
        const PcmClip &clip = workbench->audio().clip();
        QCOMPARE(clip.channels, 1u);
        QCOMPARE(clip.sampleRate, 22050u);
        QVERIFY(!clip.pcm.isEmpty());
        // Any prompt shown must be a WAV playback one; an empty list passes as well.
        for (const ScriptedPrompter::Shown &shown : prompter.shown())
            QCOMPARE(shown.title, QString("WAV playback")); // no output device in the offscreen test
        widget<QPushButton>("augStop")->click();
        QVERIFY(!workbench->audio().isPlaying());

        prompter.clear();
        // Marking the project edited makes the next playback refused with the message below.
        renameEdited(workbench->project(), "Edited");
        widget<QPushButton>("augPlayOriginal")->click();
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"Open/save the project, refresh the dataset and stop recording/playback first."});

        // Emitting projectOpened directly drops the kept preview and resets the info line.
        emit workbench->project().projectOpened();
        QVERIFY(!previewShown());
        QCOMPARE(info(), QString("No preview"));
    }
};

QTEST_MAIN(AugmentationTabTest)
#include "tst_augmentationtab.moc"
