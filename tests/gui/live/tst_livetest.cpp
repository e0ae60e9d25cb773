/*
 * Exercises the live-test tab end to end without real hardware: a scripted audio port stands in
 * for the microphone and speaker, a scripted prompter answers dialogs, and a fake millisecond
 * clock is handed to the tab. Each test starts from a fresh Workbench built in init(). It then
 * drives the tab through its public methods, button clicks and emitted audio-port signals,
 * advancing the clock by hand. Widgets are found by object name under a shared content widget and
 * their texts are checked. Recognition results are checked against an independent snx::Recognizer
 * built from the same fixture package, so expected decisions are computed rather than hard-coded.
 */
#include "ModelPackageFixture.h"
#include "ScriptedAudio.h"
#include "ScriptedPrompter.h"
#include "audio/WavCodec.h"
#include "workbench/Workbench.h"
#include "audio/AudioPort.h"
#include "ProjectEdits.h"
#include "live/ui/LiveTestTab.h"
#include "live/LiveTexts.h"
#include "models/PackageConversion.h"
#include "models/ModelHolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <random>

namespace {

// Review status expected when feedback cannot be written to the dataset. In the single-clip test
// it appears together with a disabled class box and Save button.
const QString kCannotSave = "To save feedback, open/save the project and load its matching trained model. You can "
                            "still listen or discard.";

} // namespace

// QtTest runs every private slot on this one object in declaration order, calling init() before
// and cleanup() after each, so members are rebuilt per test except prompter and dir.
class LiveTestTabTest : public QObject
{
    Q_OBJECT

    ScriptedPrompter prompter;
    // Owns the models, project session, activities and busy flags that the tab reads; reset last
    // in cleanup() because the tab refers to it.
    std::unique_ptr<Workbench> workbench;
    // Parent of every widget the tab creates; widget<W>() searches only its children.
    std::unique_ptr<QWidget> content;
    // Points into workbench, so it is valid only between init() and cleanup().
    ModelHolder *models = nullptr;
    std::unique_ptr<ScriptedAudio> audioPort;
    // Fake clock in milliseconds that the tab reads through the lambda passed in init(). The tab
    // has no other time source, so timeouts fire only when a test advances this value and then
    // emits statusTick.
    qint64 now = 0;
    // JSON class records of the project (GO, HALT, LEFT). The same array builds the project, the
    // fixture package and the reference recognizer's class list, which keeps class order and ids
    // aligned across all three.
    QJsonArray savedClasses;
    std::unique_ptr<LiveTestTab> tab;
    fixture::Package package;
    // Created once with the test object, so its path is the same in every test and files written
    // by earlier tests stay in it.
    QTemporaryDir dir;

    // Looks up a child of content by object name and type. qFatal aborts the run instead of
    // returning null, so a renamed widget fails loudly rather than crashing later on a null
    // pointer.
    template <typename W>
    W *widget(const char *name)
    {
        W *w = content->findChild<W *>(name);
        if (!w)
            qFatal("missing widget %s", name);
        return w;
    }
    QString text(const char *name) { return widget<QLabel>(name)->text(); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }
    QTableWidget *scores() { return widget<QTableWidget>("liveScores"); }

    // Loads the three-class fixture package into the holder under the label "test model"; the
    // summary and source-label checks expect this label.
    void loadTestModel()
    {
        QVERIFY(models->loadModel(package.clipModel, package.metadataBytes(), "test model"));
    }

    // Feeds the clip in 4096-byte blocks, 128 ms apart, like the virtual microphone.
    void feed(const QByteArray &pcm, int blockBytes = 4096)
    {
        // With the default block size, each 4096-byte block is 2048 PCM16 samples, which is 128 ms
        // of mono 16 kHz audio, so the clock advances in step with the audio. The last block may
        // be shorter, for example a 32000-byte clip gives seven full blocks and one of 3328 bytes.
        for (int offset = 0; offset < pcm.size(); offset += blockBytes) {
            now += 128;
            emit audioPort->pcmBlock(pcm.mid(offset, blockBytes));
        }
    }

    // Converts savedClasses to engine records in array order. The reference recognizer's
    // probability index i then matches row i of the tab's score table.
    std::vector<snx::PackageClassRecord> engineRecords() const
    {
        std::vector<snx::PackageClassRecord> records;
        for (const QJsonValue &v : savedClasses) {
            const QJsonObject r = v.toObject();
            records.push_back({r["id"].toString().toStdString(), r["name"].toString().toStdString(),
                               r["type"].toString().toStdString()});
        }
        return records;
    }

    // Decides a clip the way the tab should, using a recognizer of its own built from the same
    // model bytes and class records with the given threshold. classifyPcm16 reads exactly 32000
    // samples (64000 bytes, 2 s at 16 kHz), so the clip must hold at least that many bytes.
    snx::VoiceCommandResult referenceDecision(const QByteArray &clip, float threshold)
    {
        snx::Recognizer reference;
        reference.loadVcm(snx::buildVcmFromPackage(package.clipModel.toStdString(), engineRecords()));
        snx::StreamConfig config;
        config.threshold = threshold;
        reference.setStreamConfig(config);
        return reference.classifyPcm16(reinterpret_cast<const std::int16_t *>(clip.constData()), 32000);
    }

    // Starts a single clip, feeds it and then runs the event loop once. Per the comment in
    // singleClipIsDecidedAndWaitsForReview, the microphone is only released from the event loop,
    // so a following start would otherwise find it still running.
    void recordClip(const QByteArray &clip)
    {
        tab->startSingleClip();
        QVERIFY(tab->session().isRunning());
        feed(clip);
        QCoreApplication::processEvents();
    }

private slots:
    // Clears the prompter's scripted answers and shown dialogs; the prompter itself lives as long
    // as the test object.
    void init()
    {
        prompter.clear();
        // Builds a two-class KOVA/STOP package that the Workbench receives as its supplied
        // built-in model; useBuiltinModel later shows it as "Supplied KOVA model | 2 classes".
        const fixture::Package builtin = fixture::package(fixture::classRecords({"KOVA", "STOP"}), 12);
        workbench = std::make_unique<Workbench>(PackageBytes{builtin.clipModel, builtin.metadataBytes()});
        models = &workbench->models();
        content = std::make_unique<QWidget>();
        // The layout is parented to content and owned by it.
        new QVBoxLayout(content.get());
        // The project and the test package share these three records, so the test model counts as
        // trained for this project's classes.
        const QJsonArray records = fixture::classRecords({"GO", "HALT", "LEFT"});
        package = fixture::package(records, 11);
        savedClasses = records;
        Project saved;
        saved.classes = classRecordsFromJson(records);
        workbench->project().load(saved);
        // Points the project's dataset at the temporary folder; review records and the WAV open
        // dialog both report this path.
        editDatasetPath(workbench->project(), dir.path());
        // The load-model dialog starts here while the project has no file.
        workbench->project().setEditorWorkspace(dir.path() + "/ws");
        audioPort = std::make_unique<ScriptedAudio>();
        // Starts the clock at a nonzero time before the tab is built.
        now = 1000;
        // The lambda captures this, so the tab must not outlive the test object; cleanup() resets
        // it first.
        tab = std::make_unique<LiveTestTab>(*workbench, prompter, content.get(), *audioPort, [this] { return now; });
    }

    // Tears down in reverse order of dependency: the tab first, since it holds references to the
    // audio port, content and workbench; then the port, the widgets and the workbench last.
    void cleanup()
    {
        tab.reset();
        audioPort.reset();
        content.reset();
        workbench.reset();
    }

    // The project is now saved in this file (the held model stays).
    void saveProjectAs(const QString &file)
    {
        ProjectSession &session = workbench->project();
        session.saved(file, session.saved());
        editDatasetPath(session, dir.path()); // the editor still shows its own dataset folder
    }

    // Reads every text through the "text" property, so the same table covers both labels and
    // buttons. An empty tooltip in the table asserts that no tooltip is set.
    void widgetsCarryTheirTextsAndToolTips()
    {
        const struct {
            const char *name;
            const char *text;
            const char *toolTip;
        } expected[] = {
            {"liveIntro", "Speak one word after REC. Review single microphone recordings and correct errors. "
                          "Continuous and WAV tests are display only.", ""},
            {"liveModel", "No model", ""},
            {"liveBuiltin", "Use supplied KOVA model", ""},
            {"liveLoad", "Load model...", ""},
            {"liveMic", "Select microphone in Recording.", ""},
            {"liveStart", "Record 2 s / recognize", ""},
            {"liveContinuous", "Start continuous", ""},
            {"liveStop", "Stop", ""},
            {"liveWav", "Test WAV...", ""},
            {"liveThresholdLabel", "Minimum score (experimental)", ""},
            {"liveResult", "Ready", ""},
            {"liveReviewStatus", "Record a fresh microphone sample to review.", ""},
            {"liveReviewPlay", "Play sample", "Listen to the exact original audio that was classified."},
            {"liveReviewCorrect", "Correct", "Mark the decision as correct; does not add a training sample."},
            {"liveReviewDiscard", "Discard", ""},
            {"liveReviewClassLabel", "Actual class:", ""},
            {"liveReviewSave", "Wrong / add to TRAIN",
             "Save the original microphone WAV and your corrected label in a TRAIN-only session."},
            {"liveReviewCounts", "Reviewed: 0 | Correct: 0 | Errors saved: 0", ""},
        };
        for (const auto &e : expected) {
            QWidget *w = widget<QWidget>(e.name);
            const QString shown = w->property("text").toString();
            QCOMPARE(shown, QString(e.text));
            QCOMPARE(w->toolTip(), QString(e.toolTip));
        }
        QCOMPARE(widget<QComboBox>("liveReviewClass")->toolTip(),
                 QString("Select the actual word/event, including UNKNOWN or SILENCE. Use only a complete "
                         "recording."));
        QCOMPARE(widget<QGroupBox>("modelInput")->title(), QString("Model and microphone"));
        QCOMPARE(widget<QGroupBox>("recognitionBox")->title(), QString("Recognition"));
        QCOMPARE(widget<QGroupBox>("liveReviewBox")->title(), QString("Learn from errors"));
        // The default of 0.95 is also the threshold passed to referenceDecision in the tests that
        // leave the box untouched.
        auto *threshold = widget<QDoubleSpinBox>("liveThreshold");
        QCOMPARE(threshold->minimum(), 0.0);
        QCOMPARE(threshold->maximum(), 1.0);
        QCOMPARE(threshold->singleStep(), 0.05);
        QCOMPARE(threshold->value(), 0.95);
        QCOMPARE(scores()->horizontalHeaderItem(0)->text(), QString("Class"));
        QCOMPARE(scores()->horizontalHeaderItem(1)->text(), QString("Score"));
        // Stop, Play and Save start disabled because nothing is running and no review is pending
        // yet.
        QVERIFY(!button("liveStop")->isEnabled());
        QVERIFY(!button("liveReviewPlay")->isEnabled());
        QVERIFY(!button("liveReviewSave")->isEnabled());
    }

    void loadedModelFillsSummaryScoresAndResult()
    {
        // Puts a stale text in the result label first, so the check below proves that loading a
        // model resets it to Ready.
        widget<QLabel>("liveResult")->setText("Training required");
        loadTestModel();
        // Summary format is label | class count | validation accuracy | band-pass state, taken
        // from the fixture package's metadata.
        QCOMPARE(text("liveModel"), QString("test model | 3 classes | validation 87.5% | band-pass OFF"));
        QCOMPARE(scores()->rowCount(), 3);
        QCOMPARE(scores()->item(2, 0)->text(), QString("LEFT"));
        // Before any decision, each score cell shows "--".
        QCOMPARE(scores()->item(2, 1)->text(), QString("--"));
        QCOMPARE(text("liveResult"), QString("Ready"));
        QCOMPARE(text("liveReviewCounts"), QString("Current model: reviewed 0 | correct 0 | errors added to TRAIN 0"));

        // clear() takes the summary text and the result text; the tab shows both and empties the
        // score table.
        models->clear("No compatible project model. Train first.", "Training required");
        QCOMPARE(text("liveModel"), QString("No compatible project model. Train first."));
        QCOMPARE(scores()->rowCount(), 0);
        QCOMPARE(text("liveResult"), QString("Training required"));
    }

    // Beginning the automatic-training activity while a continuous run is active stops the run at
    // once, clears the live-test busy flag and stops the microphone.
    void trainingEndsARun()
    {
        loadTestModel();
        tab->startContinuous();
        QVERIFY(tab->session().isRunning());
        // The token stays alive until the end of the test; while it is held the training activity
        // counts as running.
        const ActivityToken train = workbench->activities().tryBegin(Activity::AutomaticTraining);
        QVERIFY(train);
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!workbench->busy().liveTest);
        QVERIFY(!audioPort->running);
    }

    // Start, continuous and WAV buttons follow whether a model is loaded, while Load and Built-in
    // stay usable so that a model can be obtained.
    void recognitionButtonsWaitForAModel()
    {
        const char *const recognition[] = {"liveStart", "liveContinuous", "liveWav"};
        for (const char *name : recognition)
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(button("liveLoad")->isEnabled());
        QVERIFY(button("liveBuiltin")->isEnabled());
        loadTestModel();
        for (const char *name : recognition)
            QVERIFY2(button(name)->isEnabled(), name);
        models->clear("No compatible project model. Train first.", "Training required");
        for (const char *name : recognition)
            QVERIFY2(!button(name)->isEnabled(), name);
    }

    // Each refusal here is silent. With no model, while another activity's token is held, or while
    // the audio port reports a clip recording, the session does not start, the port is never
    // started and no dialog appears.
    void startNeedsAModelAndNoOtherActivity()
    {
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(audioPort->starts, 0);
        loadTestModel();
        ActivityToken training = workbench->activities().tryBegin(Activity::AdvancedRun);
        tab->startContinuous();
        QVERIFY(!tab->session().isRunning());
        // Ending the token frees the activity slot, so the next refusal is caused only by
        // clipRecording.
        training.end();
        audioPort->clipRecording = true;
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(audioPort->starts, 0);
        QVERIFY(prompter.shown().isEmpty());
    }

    // Three rows use a wrong format, one fails to open and one opens but refuses to start. All
    // five must end in the same single message.
    void microphoneWithoutMono16kIsRefused_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<bool>("openError");
        QTest::addColumn<bool>("refuseStart");
        QTest::newRow("48 kHz stereo") << ScriptedAudio::pcmFormat(48000, 2) << false << false;
        QTest::newRow("48 kHz mono") << ScriptedAudio::pcmFormat(48000, 1) << false << false;
        QTest::newRow("16 kHz stereo") << ScriptedAudio::pcmFormat(16000, 2) << false << false;
        QTest::newRow("device error") << ScriptedAudio::mono16k() << true << false;
        QTest::newRow("does not start") << ScriptedAudio::mono16k() << false << true;
    }

    // After a refusal the tab must be usable again: Start enabled, microphone stopped and the busy
    // flag cleared.
    void microphoneWithoutMono16kIsRefused()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(bool, openError);
        QFETCH(bool, refuseStart);
        loadTestModel();
        audioPort->format = format;
        if (openError)
            audioPort->error = CaptureError::Open;
        audioPort->refuseStart = refuseStart;
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!audioPort->running);
        QCOMPARE(prompter.titles(), QStringList{"Live Test"});
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"Select a microphone supporting PCM16 mono 16 kHz in Recording."});
        QVERIFY(button("liveStart")->isEnabled());
        QVERIFY(!workbench->busy().liveTest);
    }

    // Checks a single 2-second recording from start to pending review: controls while recording,
    // automatic stop, the decision text, the score cells and every field stored for review.
    void singleClipIsDecidedAndWaitsForReview()
    {
        loadTestModel();
        saveProjectAs(dir.path() + "/p.snx.json");
        tab->startSingleClip();
        QCOMPARE(text("liveResult"), QString("REC - speak now"));
        QVERIFY(workbench->busy().liveTest);
        for (const char *name : {"liveStart", "liveContinuous", "liveLoad", "liveBuiltin", "liveWav"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(button("liveStop")->isEnabled());
        // The threshold box stays editable during a single clip, unlike a continuous run where it
        // is disabled.
        QVERIFY(widget<QDoubleSpinBox>("liveThreshold")->isEnabled());

        const QByteArray pcm = speechLike(2.2, 0.6, 1.2);
        feed(pcm);
        // The tab clears the busy flag as soon as enough audio has arrived, but the port is
        // stopped only after processEvents; the stop reason is an empty string for a normal end.
        QVERIFY(!workbench->busy().liveTest);
        QVERIFY(audioPort->running); // released from the event loop
        QCoreApplication::processEvents();
        QVERIFY(!audioPort->running);
        QCOMPARE(audioPort->stopReasons, QStringList{QString()});
        QVERIFY(button("liveStart")->isEnabled());
        QVERIFY(!button("liveStop")->isEnabled());

        // Only the first 64000 bytes (32000 samples, 2 s) are decided and kept for review; any
        // extra fed audio is dropped.
        const QByteArray clip = pcm.left(64000);
        const snx::VoiceCommandResult expected = referenceDecision(clip, 0.95f);
        const QString result = text("liveResult");
        // Builds the expected result line from the reference decision: reason text, top class,
        // score as a percentage with one decimal, and RMS with four significant digits. The text
        // after this prefix is a processing time such as "12.34 ms".
        const QString prefix = QString("%1 | top: %2 (%3%) | RMS %4 | ")
                                   .arg(QString::fromStdString(snx::reasonText(expected.reason)),
                                        QString::fromStdString(expected.className),
                                        QString::number(expected.score * 100.0, 'f', 1),
                                        QString::number(expected.rms, 'g', 4));
        QVERIFY2(result.startsWith(prefix), qPrintable(result + " vs " + prefix));
        QVERIFY(QRegularExpression("^\\d+\\.\\d\\d ms$").match(result.mid(prefix.size())).hasMatch());
        for (int row = 0; row < 3; ++row)
            QCOMPARE(scores()->item(row, 1)->text(), livetext::probability(expected.probabilities[row]));

        // The review keeps the exact decided audio with the decision, the threshold, the project
        // and dataset paths, the microphone name, the model's SHA-256 and a UTC capture time
        // ending in Z.
        const LiveReview &review = tab->session().review();
        QCOMPARE(review.pcm, clip);
        QCOMPARE(review.predictedClassId, QString::fromStdString(expected.classId));
        QCOMPARE(review.score, expected.score);
        QCOMPARE(review.accepted, expected.accepted);
        QCOMPARE(review.threshold, 0.95f);
        QCOMPARE(review.projectFilePath, workbench->project().filePath());
        QCOMPARE(review.datasetPath, dir.path());
        QCOMPARE(review.microphone, QString("Test mic"));
        QCOMPARE(review.modelSha256, fixture::sha256Hex(package.clipModel));
        QVERIFY(QDateTime::fromString(review.capturedUtc, Qt::ISODateWithMs).isValid());
        QVERIFY(review.capturedUtc.endsWith("Z"));

        // Index 0 is a placeholder with empty data and is followed by one entry per class in
        // savedClasses order. Index 2 is therefore HALT, with savedClasses[1]'s id as its data.
        auto *classes = widget<QComboBox>("liveReviewClass");
        QCOMPARE(classes->count(), 4);
        QCOMPARE(classes->itemText(0), QString("Select actual class..."));
        QCOMPARE(classes->itemData(0).toString(), QString());
        QCOMPARE(classes->itemText(2), QString("HALT"));
        QCOMPARE(classes->itemData(2).toString(), savedClasses[1].toObject()["id"].toString());
        QCOMPARE(text("liveReviewStatus"), kCannotSave);
        QVERIFY(button("liveReviewPlay")->isEnabled());
        QVERIFY(button("liveReviewCorrect")->isEnabled());
        QVERIFY(button("liveReviewDiscard")->isEnabled());
        // Class choice and Save stay disabled because the review status reports that feedback
        // cannot be saved in this setup.
        QVERIFY(!classes->isEnabled());
        QVERIFY(!button("liveReviewSave")->isEnabled());
    }

    // Correct counts as reviewed and correct, while Discard counts nothing. Loading a model again
    // ends any pending review and resets the counters to zero.
    void correctAndDiscardCountAndEndTheReview()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveReviewCorrect")->click();
        QCOMPARE(text("liveReviewStatus"), QString("Marked correct. No sample added."));
        QCOMPARE(text("liveReviewCounts"), QString("Current model: reviewed 1 | correct 1 | errors added to TRAIN 0"));
        QVERIFY(!tab->session().review().isPending());
        QVERIFY(!button("liveReviewCorrect")->isEnabled());

        recordClip(speechLike(2.0, 0.5, 1.0, 6));
        button("liveReviewDiscard")->click();
        QCOMPARE(text("liveReviewStatus"), QString("Sample discarded (no dataset write)."));
        QCOMPARE(text("liveReviewCounts"), QString("Current model: reviewed 1 | correct 1 | errors added to TRAIN 0"));
        QVERIFY(!tab->session().review().isPending());

        recordClip(speechLike(2.0, 0.5, 1.0, 7));
        // Reloading even the same model counts as a new model for the review counters.
        loadTestModel();
        QVERIFY(!tab->session().review().isPending());
        QCOMPARE(text("liveReviewCounts"), QString("Current model: reviewed 0 | correct 0 | errors added to TRAIN 0"));
    }

    // A start while a review is pending asks first. No keeps the review and does not start, while
    // Yes discards it and the start goes ahead, here for a continuous run.
    void newStartAsksBeforeDiscardingAPendingReview()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        prompter.answerButton(QMessageBox::No);
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());
        QVERIFY(tab->session().review().isPending());
        QCOMPARE(prompter.titles(), QStringList{"Live review"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Discard the unreviewed recording and start another?"});
        prompter.answerButton(QMessageBox::Yes);
        tab->startContinuous();
        QVERIFY(tab->session().isRunning());
        QVERIFY(!tab->session().review().isPending());
    }

    // The threshold in effect at start is stored with each decision. The same audio is rejected at
    // 0.95 and accepted at 0.0, and the review records 0.0.
    void changedThresholdChangesTheNextDecision()
    {
        loadTestModel();
        const QByteArray pcm = speechLike(2.0, 0.5, 1.1);
        const snx::VoiceCommandResult expected = referenceDecision(pcm, 0.95f);
        // Guards the premise: if the random model ever scored this clip at 0.95 or above, the
        // first half of the test would prove nothing.
        QVERIFY2(expected.score < 0.95f, "the random test model is never that sure");
        recordClip(pcm);
        QVERIFY(text("liveResult").startsWith("Below confidence threshold | "));
        QVERIFY(!tab->session().review().accepted);

        widget<QDoubleSpinBox>("liveThreshold")->setValue(0.0);
        // The first clip's review is still pending, so the next start asks and needs a Yes.
        prompter.answerButton(QMessageBox::Yes);
        recordClip(pcm);
        QVERIFY2(text("liveResult").startsWith("Accepted | "), qPrintable(text("liveResult")));
        QVERIFY(tab->session().review().accepted);
        QCOMPARE(tab->session().review().threshold, 0.0f);
    }

    // Worked example: the single block moves the clock from 1000 to 1128, the last data time.
    // Adding 1999 ms gives 3127, which is 1999 ms without data, so the clip keeps running. One
    // more millisecond makes 2000 ms and the next status tick stops it and discards the sample.
    void silentMicrophoneStopsAfterTwoSeconds()
    {
        loadTestModel();
        tab->startSingleClip();
        feed(QByteArray(4096, '\0'));
        now += 1999;
        emit audioPort->statusTick();
        QVERIFY(tab->session().isRunning());
        now += 1;
        emit audioPort->statusTick();
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(text("liveResult"),
                 QString("Microphone stopped: No microphone data for 2 seconds; sample discarded."));
        QCOMPARE(audioPort->stopReasons, QStringList{"No microphone data for 2 seconds; sample discarded."});
        QVERIFY(!tab->session().review().isPending());
        QCOMPARE(text("liveMic"), QString("Microphone: Test mic (change in Recording)"));
    }

    // Each 320-byte block is 160 samples, 10 ms of audio, delivered every 100 ms, so data keeps
    // coming but the clip never fills. After 50 blocks the clock is 5000 ms past the start; the
    // block alone does not stop the clip, and the following status tick ends it with the timeout
    // message.
    void slowMicrophoneTimesOutAfterFiveSeconds()
    {
        loadTestModel();
        tab->startSingleClip();
        for (int i = 0; i < 49; ++i) {
            now += 100;
            emit audioPort->pcmBlock(QByteArray(320, '\0'));
            emit audioPort->statusTick();
        }
        QVERIFY(tab->session().isRunning());
        now += 100;
        emit audioPort->pcmBlock(QByteArray(320, '\0'));
        QVERIFY(tab->session().isRunning());
        emit audioPort->statusTick();
        QCOMPARE(text("liveResult"), QString("Microphone stopped: Capture timed out; sample discarded."));
        QVERIFY(!tab->session().isRunning());
    }

    // An I/O error reported by the port while blocks arrive does not stop the clip on its own,
    // even after the error is cleared again. The status tick that follows stops it with the error
    // text, and no review is created.
    void deviceErrorDiscardsTheSample()
    {
        loadTestModel();
        tab->startSingleClip();
        feed(QByteArray(32000, '\0'));
        audioPort->error = CaptureError::IO;
        feed(QByteArray(32000, '\0'));
        audioPort->error.reset();
        QVERIFY(tab->session().isRunning());
        emit audioPort->statusTick();
        QCOMPARE(text("liveResult"), QString("Microphone stopped: Audio input error: I/O error"));
        QVERIFY(!tab->session().review().isPending());
    }

    // Stop during a clip restores the idle state: result "Stopped", microphone line back to its
    // idle form, port stopped, busy flag cleared and every start or load button enabled again.
    void stopDuringSingleClipShowsStopped()
    {
        loadTestModel();
        tab->startSingleClip();
        feed(QByteArray(8192, '\0'));
        button("liveStop")->click();
        QCOMPARE(text("liveResult"), QString("Stopped"));
        QCOMPARE(text("liveMic"), QString("Microphone: Test mic (change in Recording)"));
        QVERIFY(!audioPort->running);
        QVERIFY(!workbench->busy().liveTest);
        for (const char *name : {"liveStart", "liveContinuous", "liveLoad", "liveBuiltin", "liveWav"})
            QVERIFY2(button(name)->isEnabled(), name);
    }

    // A continuous run first measures room noise; the microphone line shows this phase with the
    // noise RMS and drop counts. Stopping before any audio is monitored reports "No monitored
    // audio" both in the label and in the run summary, and the threshold box is enabled again.
    void continuousStoppedWhileCalibratingHasNoMonitoredAudio()
    {
        loadTestModel();
        tab->startContinuous();
        QCOMPARE(text("liveResult"), QString("Waiting for first segment"));
        QVERIFY(!widget<QDoubleSpinBox>("liveThreshold")->isEnabled());
        feed(speechLike(0.5, 1, 1));
        emit audioPort->statusTick();
        QCOMPARE(text("liveMic"), QString("Measuring room sound - wait before speaking | Test mic\n"
                                          "Noise RMS 0.0002 FS | Drops: short 0, long 0"));
        tab->stopLiveTest();
        QCOMPARE(text("liveResult"), QString("No monitored audio"));
        QVERIFY(widget<QDoubleSpinBox>("liveThreshold")->isEnabled());
        QCOMPARE(tab->session().counters().continuousRunSummary(), QString("No monitored audio"));
    }

    // During a continuous run, a 2000 ms data gap or a port error adds one line under the
    // microphone status without stopping the run. New audio followed by a tick removes that line
    // again.
    void continuousRunShowsAStalledOrFailingMicrophone()
    {
        loadTestModel();
        tab->startContinuous();
        feed(speechLike(0.5, 1, 1));
        const QString sound = "Measuring room sound - wait before speaking | Test mic\n"
                              "Noise RMS 0.0002 FS | Drops: short 0, long 0";
        now += 1999;
        emit audioPort->statusTick();
        QCOMPARE(text("liveMic"), sound);
        now += 1;
        emit audioPort->statusTick();
        QCOMPARE(text("liveMic"), sound + "\nNo microphone data for 2 s");
        audioPort->error = CaptureError::IO;
        emit audioPort->statusTick();
        QCOMPARE(text("liveMic"), sound + "\nAudio input error: I/O error");
        audioPort->error.reset();
        feed(speechLike(0.128, 1, 1));
        emit audioPort->statusTick();
        QCOMPARE(text("liveMic"), sound);
        QVERIFY(tab->session().isRunning());
    }

    // A continuous run at threshold 0.0 must produce the same decisions as a reference recognizer
    // fed the same stream through its callbacks. The reference accepts two events here, and the
    // tab must show the last line, list both events newest first and end with a matching run
    // summary.
    void continuousRunDecidesSegmentsAndSummarisesEvents()
    {
        loadTestModel();
        widget<QDoubleSpinBox>("liveThreshold")->setValue(0.0);
        tab->startContinuous();
        // Three generated segments joined into one stream, fed in a single pass both to the
        // reference and to the tab.
        const QByteArray stream = speechLike(1.5, 9, 9) + speechLike(1.5, 0.3, 0.8, 6) + speechLike(1.5, 0.3, 0.8, 7);

        // The same audio through a recognizer of its own gives the decisions to expect.
        snx::Recognizer reference;
        reference.loadVcm(snx::buildVcmFromPackage(package.clipModel.toStdString(), engineRecords()));
        snx::StreamConfig config;
        config.threshold = 0.0f;
        reference.setStreamConfig(config);
        QStringList decisions;
        int events = 0;
        QString lastLine;
        QStringList eventLines;
        // Each decision overwrites lastLine and each accepted event overwrites it again. lastLine
        // therefore ends as the text of the last thing the reference reported, which the tab's
        // result line must match.
        reference.onDecision = [&](const snx::VoiceCommandResult &r) { lastLine = livetext::streamDecision(r); };
        reference.onAccepted = [&](const snx::VoiceCommandResult &r) {
            ++events;
            lastLine = livetext::streamEvent(r);
            // Prepending keeps eventLines newest first, the same order as the tab's event list.
            eventLines.prepend(lastLine);
        };
        reference.feedPcm16(reinterpret_cast<const std::int16_t *>(stream.constData()), stream.size() / 2);
        QCOMPARE(events, 2);

        feed(stream);
        emit audioPort->statusTick();
        QVERIFY(text("liveMic").startsWith("Ready - waiting for speech | Test mic\nNoise RMS "));
        QVERIFY(text("liveResult").startsWith("Event: "));
        // Only the text before " | speech" is compared; whatever follows it is not checked.
        QCOMPARE(text("liveResult").section(" | speech", 0, 0), lastLine.section(" | speech", 0, 0));
        // Every event stays listed, newest first, after the result line has moved on.
        auto *list = widget<QListWidget>("liveEvents");
        QVERIFY(widget<QWidget>("liveEventsBox")->isVisibleTo(content.get()));
        QCOMPARE(list->count(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString item = list->item(i)->text();
            // Each list item starts with an HH:mm:ss time. mid(10) skips those eight characters
            // plus the two that separate the time from the event text.
            QVERIFY2(QTime::fromString(item.left(8), "HH:mm:ss").isValid(), qPrintable(item));
            QCOMPARE(item.mid(10).section(" | speech", 0, 0), eventLines[i].section(" | speech", 0, 0));
        }
        // Monitored audio counts only samples after calibration, in samples; runSummary turns this
        // into seconds and events per hour.
        const quint64 monitored = reference.streamSampleCount() - reference.calibrationEndSample();
        tab->stopLiveTest();
        QCOMPARE(text("liveResult"), livetext::runSummary(2, monitored, 0.0f));
        QVERIFY(text("liveResult").startsWith("2 events in "));
        QVERIFY(text("liveResult").endsWith(" events/h, threshold 0.00)"));
        QCOMPARE(list->count(), 2); // kept after the run
        // The events stand where a single clip's review is, until the next single clip.
        QVERIFY(!widget<QWidget>("liveReviewBox")->isVisibleTo(content.get()));
        // A new continuous run clears the event list; a single clip hides the event box and shows
        // the review box again.
        tab->startContinuous();
        QCOMPARE(list->count(), 0);
        tab->stopLiveTest();
        tab->startSingleClip();
        QVERIFY(!widget<QWidget>("liveEventsBox")->isVisibleTo(content.get()));
        QVERIFY(widget<QWidget>("liveReviewBox")->isVisibleTo(content.get()));
        tab->stopLiveTest();
    }

    // An exception thrown while the recognizer is fed is caught rather than propagated. The run
    // keeps going until the event loop runs, then stops with the exception's message as the
    // result.
    void streamErrorStopsTheRun()
    {
        loadTestModel();
        tab->startContinuous();
        // Whatever fails inside the detector's feeding (here: a result handler) ends the run.
        models->recognizer().onDecision = [](const snx::VoiceCommandResult &) {
            throw std::runtime_error("handler failed");
        };
        feed(speechLike(1.5, 9, 9) + speechLike(1.5, 0.3, 0.8));
        QVERIFY(tab->session().isRunning());
        QCoreApplication::processEvents();
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!audioPort->running);
        QCOMPARE(text("liveResult"), QString("handler failed"));
    }

    // Worked numbers: 3600 × 16000 samples is 3600 s, so 10 events give 10 events/h. 8000 samples
    // is 0.5 s, so 3 events give 3 / 0.5 × 3600 = 21600 events/h. Zero samples gives the no-audio
    // text rather than a division.
    void runSummaryCountsEventsPerHour()
    {
        QCOMPARE(livetext::runSummary(10, quint64(3600) * 16000, 0.95f),
                 QString("10 events in 3600.0 s of monitored audio (10.0 events/h, threshold 0.95)"));
        QCOMPARE(livetext::runSummary(3, 8000, 0.5f),
                 QString("3 events in 0.5 s of monitored audio (21600.0 events/h, threshold 0.50)"));
        QCOMPARE(livetext::runSummary(0, 0, 0.95f), QString("No monitored audio"));
    }

    // A WAV is decided only at exactly 16 kHz, mono, with 64000 data bytes. Each refused row
    // carries the reason logged; for example 31999 frames × 2 bytes = 63998 bytes.
    void testWavDecidesTwoSecondClipsOnly_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("decided");
        QTest::addColumn<QString>("problem");
        QTest::newRow("2 s") << 16000 << 1 << 32000 << true << "";
        QTest::newRow("31,999 frames") << 16000 << 1 << 31999 << false << "63998 data bytes instead of 64000 (2 s)";
        QTest::newRow("32,001 frames") << 16000 << 1 << 32001 << false << "64002 data bytes instead of 64000 (2 s)";
        QTest::newRow("stereo") << 16000 << 2 << 32000 << false << "2 channels instead of mono";
        QTest::newRow("48 kHz") << 48000 << 1 << 32000 << false << "48000 Hz instead of 16000 Hz";
    }

    void testWavDecidesTwoSecondClipsOnly()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(bool, decided);
        QFETCH(QString, problem);
        loadTestModel();
        // A pending review exists first, so the test can show that choosing a WAV drops it whether
        // the file is decided or refused.
        recordClip(speechLike(2.0, 0.5, 1.0));
        QVERIFY(tab->session().review().isPending());
        QStringList log;
        connect(workbench.get(), &Workbench::logLine, this, [&log](const QString &line) { log << line; });

        PcmClip clip;
        clip.sampleRate = quint32(rate);
        clip.channels = quint32(channels);
        // Generates slightly more audio than needed, then cuts it to exactly frames × channels × 2
        // bytes so the data size is precise.
        clip.pcm = speechLike(2.1 * channels, 0.4, 1.0).left(frames * channels * 2);
        const QString path = dir.path() + "/test.wav";
        QString error;
        QVERIFY(writePcm16WavFile(path, clip, &error));
        // Clearing the prompter makes the file dialog entry 0 of shown(). The scripted answer is
        // the path that the dialog returns.
        prompter.clear();
        prompter.answerText(path);
        button("liveWav")->click();
        QCOMPARE(prompter.shown()[0].title, QString("Test WAV"));
        // The WAV dialog opens in the dataset folder.
        QCOMPARE(prompter.shown()[0].text, dir.path());
        QVERIFY(!tab->session().review().isPending());
        if (decided) {
            QCOMPARE(prompter.shown().size(), 1);
            const snx::VoiceCommandResult expected = referenceDecision(clip.pcm, 0.95f);
            // A decided WAV updates result and scores but has no review, so Play stays disabled.
            QVERIFY(text("liveResult").contains(QString(" | top: %1 (").arg(expected.className.c_str())));
            QCOMPARE(scores()->item(0, 1)->text(), livetext::probability(expected.probabilities[0]));
            QVERIFY(!button("liveReviewPlay")->isEnabled());
            QVERIFY(log.contains("Test WAV: " + path));
        } else {
            // Entry 0 is the file dialog; the only message after it must be the single refusal
            // box, and the result keeps "Ready" from the pending review's reset rather than the
            // clip's decision.
            QCOMPARE(prompter.titles().mid(1), QStringList{"WAV"});
            QCOMPARE(prompter.messageTexts(), QStringList{"Requires PCM16 mono 16 kHz, exactly 2 seconds."});
            QCOMPARE(text("liveResult"), QString("Ready")); // not the recorded clip's decision
            QVERIFY2(log.contains("Test WAV refused: " + path + " | " + problem), qPrintable(log.join('\n')));
        }
    }

    // With no scripted answer the WAV dialog returns nothing, and the pending review must survive.
    void cancelledTestWavKeepsTheReview()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveWav")->click();
        QVERIFY(tab->session().review().isPending());
    }

    // Play sends the exact reviewed audio as 16 kHz mono and turns the button into Stop playback.
    // While playing, Correct and Discard are disabled and a new start is refused. Clicking again
    // stops playback with a reason, and a stop reported by the port also restores the button.
    void reviewPlaybackTogglesAndReportsItsEnd()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveReviewPlay")->click();
        QVERIFY(audioPort->playing);
        QCOMPARE(audioPort->played.sampleRate, 16000u);
        QCOMPARE(audioPort->played.channels, 1u);
        QCOMPARE(audioPort->played.pcm, tab->session().review().pcm);
        QCOMPARE(button("liveReviewPlay")->text(), QString("Stop playback"));
        QVERIFY(!button("liveReviewCorrect")->isEnabled());
        QVERIFY(!button("liveReviewDiscard")->isEnabled());
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());

        button("liveReviewPlay")->click();
        QCOMPARE(audioPort->playbackStopReasons, QStringList{"Review playback stopped"});
        QCOMPARE(button("liveReviewPlay")->text(), QString("Play sample"));
        QVERIFY(button("liveReviewCorrect")->isEnabled());

        button("liveReviewPlay")->click();
        audioPort->onPlaybackStopped("Playback finished");
        QCOMPARE(button("liveReviewPlay")->text(), QString("Play sample"));
    }

    // Leaving the tab stops review playback and any run. Entering it again re-reads the microphone
    // name and the speaker fields from the Recording tab; the speaker value is shown trimmed of
    // surrounding spaces.
    void tabChangesStopTheRunAndPlayback()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveReviewPlay")->click();
        tab->leaveTab();
        QCOMPARE(audioPort->playbackStopReasons, QStringList{"Review playback stopped"});

        // The review from the recording above is still pending, so the continuous start needs a
        // Yes.
        prompter.answerButton(QMessageBox::Yes);
        tab->startContinuous();
        QVERIFY(tab->session().isRunning());
        tab->leaveTab();
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!audioPort->running);

        audioPort->name = "Other mic";
        tab->enterTab();
        QCOMPARE(text("liveMic"), QString("Microphone: Other mic (change in Recording)"));
        // The page says who its saved corrections are recorded as, from the Recording tab's fields.
        QCOMPARE(text("liveSpeaker"),
                 QString("Corrections are saved without a speaker name: set Speaker in Recording to tell speakers "
                         "apart."));
        tab->leaveTab();
        workbench->speakerFields() = {" anna ", "kitchen"};
        tab->enterTab();
        QCOMPARE(text("liveSpeaker"),
                 QString("Corrections are saved as speaker \"anna\", conditions \"kitchen\" (change in Recording)."));
    }

    // If the port reports that monitoring stopped while it is no longer running, the tab ends its
    // run and shows "Stopped" as if Stop had been pressed.
    void microphoneStoppedElsewhereEndsTheRun()
    {
        loadTestModel();
        tab->startSingleClip();
        audioPort->running = false;
        emit audioPort->monitorStopping(QString());
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(text("liveResult"), QString("Stopped"));
    }

    // Selecting a project model with empty paths leaves no usable model. It stops playback, drops
    // the pending review, resets the counters and blocks new clips.
    void projectModelSelectionEndsReviewAndCounters()
    {
        loadTestModel();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveReviewCorrect")->click();
        recordClip(speechLike(2.0, 0.5, 1.0));
        button("liveReviewPlay")->click();
        models->selectProjectModel({QString(), QString(), classRecordsFromJson(savedClasses)});
        QCOMPARE(audioPort->playbackStopReasons, QStringList{"Review playback stopped"});
        QVERIFY(!tab->session().review().isPending());
        QCOMPARE(tab->session().counters().reviewCorrect, 0);
        QCOMPARE(text("liveModel"), QString("No project model. Train first."));
        QCOMPARE(text("liveResult"), QString("Training required"));
        tab->startSingleClip();
        QVERIFY(!tab->session().isRunning());
    }

    // Loading asks for the metadata file and loads its folder. Source label is the folder, and the
    // report hash is verified. The dialog starts in the editor workspace while the project has no
    // file, and in the project's own folder once it is saved.
    void loadModelAsksForMetadataAndLoadsItsFolder()
    {
        const QString folder = dir.path() + "/run/model";
        QVERIFY(fixture::writePackage(folder, package));
        prompter.answerText(folder + "/model.json");
        button("liveLoad")->click();
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown()[0].kind, ScriptedPrompter::Kind::OpenFile);
        QCOMPARE(prompter.shown()[0].title, QString("Load model metadata"));
        QCOMPARE(prompter.shown()[0].text, dir.path() + "/ws");
        QCOMPARE(models->model().sourceLabel, folder);
        QCOMPARE(models->model().reportNote, QString("Report SHA256 verified against model metadata."));

        saveProjectAs(dir.path() + "/proj/p.snx.json");
        button("liveLoad")->click();
        // Answers are consumed: the second click has no scripted path, so the loaded model is
        // unchanged.
        QCOMPARE(prompter.shown()[1].text, dir.path() + "/proj");
        QCOMPARE(models->model().sourceLabel, folder);
    }

    // The suggestion button offers the model report's suggested threshold; the box keeps 0.95 until it is used.
    void thresholdBoxOffersTheReportsSuggestion()
    {
        // Builds one per-clip validation result for the report: true label index, top predicted
        // index and its score, always marked as a candidate.
        const auto clip = [](int label, int top, double score) {
            return QJsonObject{{"label", label}, {"top", top}, {"score", score}, {"candidate", true}};
        };
        QPushButton *suggestion = button("liveThresholdSuggestion");
        auto *threshold = widget<QDoubleSpinBox>("liveThreshold");
        // Without a report suggestion the button stays hidden.
        QVERIFY(suggestion->isHidden());

        struct Case {
            const char *name;
            double wrongScore; // the score of HALT taken for GO
            QString text;      // empty: no suggestion
            double applied;
        };
        // Worked cases: a wrong accept at 0.97 offers 0.98, one at 0.996 offers 0.999, and one at
        // 0.9995 offers nothing. Loading never changes the box itself; only clicking the button
        // applies the value, both to the box and to the session threshold.
        const Case cases[] = {{"a wrong accept at 0.97", 0.97, "Use suggested 0.98", 0.98},
                              {"a wrong accept at 0.996", 0.996, "Use suggested 0.999", 0.999},
                              {"a wrong accept above 0.999", 0.9995, QString(), 0.0}};
        int run = 0;
        for (const Case &c : cases) {
            // Each case starts from two decimals and 0.95, because applying 0.999 may change the
            // box's precision.
            threshold->setDecimals(2);
            threshold->setValue(0.95);
            fixture::Package withClips = package;
            withClips.report["validation_clips"] = QJsonArray{clip(0, 0, 0.999), clip(1, 0, c.wrongScore), clip(2, 2, 0.9)};
            // A separate folder per case, so each load reads a fresh package.
            const QString folder = dir.path() + QString("/suggest%1").arg(run++);
            QVERIFY(fixture::writePackage(folder, withClips));
            QVERIFY(models->loadModelFolder(folder, false));
            QCOMPARE(suggestion->isHidden(), c.text.isEmpty());
            QCOMPARE(threshold->value(), 0.95);
            if (c.text.isEmpty())
                continue;
            QCOMPARE(suggestion->text(), c.text);
            suggestion->click();
            // Compared with a tolerance because the spin box stores a double rounded to its
            // decimals.
            QVERIFY2(std::abs(threshold->value() - c.applied) < 1e-9, c.name);
            QCOMPARE(tab->session().threshold(), float(c.applied));
        }

        // A package without per-clip results offers nothing.
        const QString plain = dir.path() + "/plain";
        QVERIFY(fixture::writePackage(plain, package));
        QVERIFY(models->loadModelFolder(plain, false));
        QVERIFY(suggestion->isHidden());
    }

    // A trained model is replaced by the demo only after a Yes; its exported VCM file brings it back.
    void trainedModelIsReplacedOnlyWhenConfirmedAndComesBackFromItsVcm()
    {
        Project project = workbench->project().saved();
        project.paths.insert("checkpoints", dir.path() + "/checkpoints");
        workbench->project().saved(dir.path() + "/p.snx.json", project);
        const QString folder = dir.path() + "/checkpoints/simple_v1/run/model";
        QVERIFY(fixture::writePackage(folder, package));
        QVERIFY(models->loadModelFolder(folder, false));
        prompter.answerButton(QMessageBox::No);
        tab->useBuiltinModel();
        QCOMPARE(models->model().sourceLabel, folder);
        QVERIFY2(prompter.messageTexts().last().startsWith("Replace the trained model in use (" + folder + " | 3 classes"),
                 qPrintable(prompter.messageTexts().join("|")));
        prompter.answerButton(QMessageBox::Yes);
        tab->useBuiltinModel();
        QCOMPARE(text("liveModel"), QString("Supplied KOVA model | 2 classes | validation 87.5% | band-pass OFF"));

        const QString vcm = dir.path() + "/exported.vcm";
        QFile file(vcm);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Writes the VCM that convertPackage produces from the trained package, so the file
        // matches the project's model.
        file.write(QByteArray::fromStdString(convertPackage(package.clipModel, package.metadataBytes()).vcm));
        file.close();
        prompter.answerText(vcm);
        button("liveLoad")->click();
        QCOMPARE(models->model().sourceLabel, folder);

        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file whose content is not this project's export.
        file.write("VCMODEL2 but not this project's");
        file.close();
        prompter.answerText(vcm);
        button("liveLoad")->click();
        QCOMPARE(models->model().sourceLabel, folder);
        QVERIFY(prompter.messageTexts().last().startsWith("This VCM file is not the export of a model trained in the "
                                                          "open project."));
    }

    // The built-in button works even during a continuous run: it stops the run and shows the
    // two-class supplied model with its own class rows.
    void builtinButtonLoadsTheSuppliedModel()
    {
        loadTestModel();
        tab->startContinuous();
        tab->useBuiltinModel();
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(text("liveModel"), QString("Supplied KOVA model | 2 classes | validation 87.5% | band-pass OFF"));
        QCOMPARE(scores()->rowCount(), 2);
        QCOMPARE(scores()->item(1, 0)->text(), QString("STOP"));
    }
};

// Creates the QApplication and one LiveTestTabTest, then runs its slots.
QTEST_MAIN(LiveTestTabTest)
#include "tst_livetest.moc"
