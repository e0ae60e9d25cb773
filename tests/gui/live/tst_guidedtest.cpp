// The guided test and the correction save of the Live Test tab: prompts, trials and their validity, errors
// saved to TRAIN with their feedback, Undo, ending, and the manual "Wrong / add to TRAIN".

#include "ProjectEdits.h"
#include "JsonFile.h"
#include "ModelPackageFixture.h"
#include "ScriptedAudio.h"
#include "ScriptedPrompter.h"
#include "dataset/SessionRoles.h"
#include "common/ActivityCoordinator.h"
#include "live/ui/LiveTestTab.h"
#include "models/ModelHolder.h"
#include "training/ui/TrainingTab.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtEndian>
#include <QtTest>

namespace {

// Status text shown for every invalid-clip outcome; the 320-sample test checks that its clip does
// not produce it.
const QString kInvalid = "Invalid, too quiet, clipped, or active at capture edge: not saved. Retry or Skip.";

// 16 kHz mono PCM16: quiet noise with a 0.6 s burst of two tones whose pitch depends on the seed, so the
// test model decides different clips differently.
QByteArray toneBurst(quint32 seed)
{
    // A fixed seed gives the same clip on every run with the same standard library, so
    // clipDecidedAs finds the same seed each time.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 20.0);
    // Both pitches stay below the 8 kHz limit of 16 kHz audio.
    std::uniform_real_distribution<double> pitch(80.0, 4000.0);
    const double f1 = pitch(rng), f2 = pitch(rng);
    // 64000 bytes hold 32000 samples of two bytes: two seconds at 16 kHz.
    QByteArray pcm(64000, '\0');
    for (int i = 0; i < 32000; ++i) {
        const double t = i / 16000.0;
        double v = noise(rng);
        // The burst covers samples 9600 to 19199, away from both clip edges. Its peak of at most
        // 9000 plus noise stays far below full scale, so it never clips.
        if (t >= 0.6 && t < 1.2)
            v += 6000 * std::sin(2 * M_PI * f1 * t) + 3000 * std::sin(2 * M_PI * f2 * t);
        qToLittleEndian<qint16>(qint16(std::lround(v)), pcm.data() + 2 * i);
    }
    return pcm;
}

// Overwrites count samples from sample index first. Callers keep first + count within the clip,
// because there is no bound check.
void setSamples(QByteArray &pcm, int first, int count, qint16 value)
{
    for (int i = first; i < first + count; ++i)
        qToLittleEndian<qint16>(value, pcm.data() + 2 * i);
}

} // namespace

// Drives a LiveTestTab and a TrainingTab built on one Workbench. Audio comes from ScriptedAudio
// blocks, and the clock is the now field. init rebuilds all of it in a fresh temporary folder
// before each test.
class GuidedTestTest : public QObject
{
    Q_OBJECT

    ScriptedPrompter prompter;
    std::unique_ptr<Workbench> workbench;
    std::unique_ptr<QWidget> content;
    std::unique_ptr<ScriptedAudio> audioPort;
    std::unique_ptr<LiveTestTab> tab;
    std::unique_ptr<QTemporaryDir> dir;
    fixture::Package package;
    QVector<ClassRecord> classes;
    // The clock given to the tab. Tests move it by hand, and feed moves it 128 per block.
    qint64 now = 0;
    QStringList log;
    // The Training tab, whose summary says what the next TRAIN works on.
    std::unique_ptr<QWidget> trainingContent;
    std::unique_ptr<TrainingTab> training;

    // qFatal ends the whole run, so a renamed widget shows up as a missing name rather than a null
    // dereference.
    template <typename W> W *widget(const char *name)
    {
        W *w = content->findChild<W *>(name);
        if (!w)
            qFatal("missing widget %s", name);
        return w;
    }
    QString text(const char *name) { return widget<QLabel>(name)->text(); }
    // Reads the Training tab's "autoSummary" label, which says whether new samples need a TRAIN.
    QString trainingSummary() { return trainingContent->findChild<QLabel *>("autoSummary")->text(); }
    QPushButton *button(const char *name) { return widget<QPushButton>(name); }
    QString datasetDir() const { return dir->path() + "/dataset"; }
    QString guidedDir() const { return datasetDir() + "/guided"; }
    // Files only, sorted by name, so lists taken before and after an Undo compare equal when
    // nothing was deleted.
    QStringList guidedFiles() const { return QDir(guidedDir()).entryList(QDir::Files, QDir::Name); }

    // The project saved in a file of the temporary folder, its dataset folder existing.
    void saveProject(const QString &name = "project.snx.json")
    {
        // Builds the project from the current classes with the dataset path, and hands it to the
        // workbench as saved under that file name.
        Project project;
        project.classes = classes;
        project.paths.insert("dataset", datasetDir());
        workbench->project().saved(dir->path() + "/" + name, project);
    }

    void feed(const QByteArray &pcm)
    {
        // A 4096-byte block is 2048 samples, which is 128 ms at 16 kHz. A 64000-byte clip makes 15
        // full blocks and one of 2560 bytes, so now moves 2048.
        for (int offset = 0; offset < pcm.size(); offset += 4096) {
            now += 128;
            emit audioPort->pcmBlock(pcm.mid(offset, 4096));
        }
        // Lets queued reactions to the blocks run before the test checks the tab.
        QCoreApplication::processEvents();
    }

    // Decides a clip with a separate Recognizer built from the same package and class records, so
    // tests know the tab's decision in advance.
    snx::VoiceCommandResult referenceDecision(const QByteArray &clip)
    {
        snx::Recognizer reference;
        std::vector<snx::PackageClassRecord> records;
        for (const ClassRecord &c : classes)
            records.push_back({c.id.toStdString(), c.name.toStdString(), snx::classTypeName(c.type)});
        reference.loadVcm(snx::buildVcmFromPackage(package.clipModel.toStdString(), records));
        snx::StreamConfig config;
        // Threshold 0 matches the liveThreshold value set in init, so both sides accept the same
        // decisions.
        config.threshold = 0.0f;
        reference.setStreamConfig(config);
        // Always classifies 32000 samples, so callers pass two-second clips of 64000 bytes.
        return reference.classifyPcm16(reinterpret_cast<const std::int16_t *>(clip.constData()), 32000);
    }

    // A valid clip the model decides as the class (or, with `other`, as any other class).
    QByteArray clipDecidedAs(const QString &classId, bool other = false)
    {
        // Tries seeds 1 to 199 and returns the first clip whose decided class equals classId, or
        // differs from it when other is set. It returns an empty array if no seed fits.
        for (quint32 seed = 1; seed < 200; ++seed) {
            const QByteArray clip = toneBurst(seed);
            if ((QString::fromStdString(referenceDecision(clip).classId) == classId) != other)
                return clip;
        }
        return QByteArray();
    }

    QString promptId()
    {
        // Strips the "Say: " prefix and maps the shown name back to its class id. The result is
        // empty if no class has that name.
        const QString name = text("guidedTestPrompt").mid(QString("Say: ").size());
        for (const ClassRecord &c : classes)
            if (c.name == name)
                return c.id;
        return QString();
    }

    // Skips until a clip of some seed is decided as the prompt.
    QByteArray promptedClip()
    {
        // When no seed gives the prompted class, Skip draws another prompt. After three tries the
        // result is empty, and the caller's QVERIFY2 reports it.
        for (int skips = 0; skips < 3; ++skips) {
            const QByteArray clip = clipDecidedAs(promptId());
            if (!clip.isEmpty())
                return clip;
            button("guidedTestSkip")->click();
        }
        return QByteArray();
    }

    void trial(const QByteArray &clip)
    {
        // Next starts the recording. The fed clip must be long enough to finish the capture, or
        // the second check fails.
        button("guidedTestNext")->click();
        QVERIFY(tab->session().isRunning());
        feed(clip);
        QVERIFY(!tab->session().isRunning());
    }

    void startGuided()
    {
        // The first Next click starts the guided session. A later click records.
        button("guidedTestNext")->click();
        QVERIFY(tab->session().isGuided());
    }

private slots:
    void init()
    {
        prompter.clear();
        log.clear();
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(datasetDir());
        // The workbench starts with a built-in package of other classes. The project's own model
        // is loaded further down.
        const fixture::Package builtin = fixture::package(fixture::classRecords({"KOVA", "STOP"}), 12);
        workbench = std::make_unique<Workbench>(PackageBytes{builtin.clipModel, builtin.metadataBytes()});
        connect(workbench.get(), &Workbench::logLine, this, [this](const QString &line) { log << line; });
        const QJsonArray records = fixture::classRecords({"GO", "HALT", "LEFT", "NOISE"},
                                                         {"command", "command", "command", "background"});
        classes = classRecordsFromJson(records);
        package = fixture::package(records, 15); // decides clips as GO or HALT
        saveProject();
        // The Dataset tab scans the dataset of a saved project.
        QVERIFY(workbench->dataset().refresh(datasetDir(), classes, false));
        // The padded values check that the saved sample carries them trimmed ("Ada", "kitchen").
        workbench->speakerFields() = {" Ada ", " kitchen "};
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        audioPort = std::make_unique<ScriptedAudio>();
        now = 1000;
        // The injected clock reads now, so feed and the tests decide how much time has passed.
        tab = std::make_unique<LiveTestTab>(*workbench, prompter, content.get(), *audioPort, [this] { return now; },
                                            [] { return 42u; });
        trainingContent = std::make_unique<QWidget>();
        new QVBoxLayout(trainingContent.get());
        training = std::make_unique<TrainingTab>(*workbench, prompter, trainingContent.get());
        // Loads the model built for the saved project's four classes, which a guided start
        // requires.
        QVERIFY(workbench->models().loadModel(package.clipModel, package.metadataBytes(), "test model"));
        // Every command is accepted, so the prompt alone decides right or wrong.
        widget<QDoubleSpinBox>("liveThreshold")->setValue(0.0);
    }

    void cleanup()
    {
        // The tabs take the workbench and audio port by reference, so they are destroyed before
        // what they refer to, and the workbench goes last.
        training.reset();
        trainingContent.reset();
        tab.reset();
        audioPort.reset();
        content.reset();
        workbench.reset();
    }

    void guidedBoxCarriesItsTextsAndToolTips()
    {
        // Drops the init fixture to build a tab with no model loaded and without the injected
        // clock.
        cleanup();
        workbench = std::make_unique<Workbench>(PackageBytes());
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        audioPort = std::make_unique<ScriptedAudio>();
        tab = std::make_unique<LiveTestTab>(*workbench, prompter, content.get(), *audioPort);
        QCOMPARE(widget<QGroupBox>("guidedTestBox")->title(), QString("Guided learning (commands)"));
        const struct {
            const char *name;
            const char *text;
            const char *toolTip;
        } expected[] = {
            {"guidedTestPrompt", "Start a guided test to receive a command.", ""},
            {"guidedTestNext", "Start guided test",
             "First propose a command, then record it when you are ready. Errors are automatically saved to TRAIN. "
             "Speak exactly the displayed command."},
            {"guidedTestSkip", "Skip", "Skip the proposed command without adding a sample."},
            {"guidedTestUndo", "Undo last saved",
             "Exclude the last automatically saved correction without deleting its original WAV, e.g. if you "
             "pronounced the wrong word."},
            {"guidedTestStop", "End guided test", "Stop the guided session. An unfinished recording is discarded."},
            {"guidedTestStatus",
             "Errors are saved as unfiltered original WAVs in TRAIN only. Press End during a wrong utterance or "
             "interruption.", ""},
            {"guidedTestCounts", "Valid trials 0 | Correct 0 | Errors 0 | Saved 0 | Invalid 0", ""},
        };
        for (const auto &e : expected) {
            QWidget *w = widget<QWidget>(e.name);
            // Reading "text" as a property treats labels and buttons alike.
            QCOMPARE(w->property("text").toString(), QString(e.text));
            QCOMPARE(w->toolTip(), QString(e.toolTip));
        }
        for (const char *name : {"guidedTestNext", "guidedTestSkip", "guidedTestUndo", "guidedTestStop"})
            QVERIFY2(!button(name)->isEnabled(), name); // no model
    }

    void startNeedsTheSavedProjectAndItsModel_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unsaved edits") << "edit";
        QTest::newRow("other vocabulary") << "vocabulary";
        QTest::newRow("no dataset folder") << "dataset";
    }

    // Each row breaks one start condition. The first Next click is refused with one message, and
    // no guided session starts.
    void startNeedsTheSavedProjectAndItsModel()
    {
        QFETCH(QString, change);
        // Leaves unsaved edits in the project.
        if (change == "edit")
            renameEdited(workbench->project(), "changed");
        QString removedName;
        if (change == "vocabulary") {
            removedName = classes.last().name;
            // Drops the background class and saves, so the loaded model has a class the project
            // lacks.
            classes.removeLast();
            saveProject();
        }
        if (change == "dataset")
            QDir(datasetDir()).removeRecursively();
        button("guidedTestNext")->click();
        QVERIFY(!tab->session().isGuided());
        QCOMPARE(prompter.titles(), QStringList{"Guided learning"});
        QString expected = "Open/save a project and load its compatible trained model first.";
        if (change == "vocabulary") // the model's class the project lost, by name
            expected += "\nThe loaded model does not match the project's vocabulary: " + removedName
                + " removed from the project. Press TRAIN to build a model for this vocabulary.";
        QCOMPARE(prompter.messageTexts(), QStringList{expected});
    }

    // A pending manual review blocks a guided start. No keeps the review, and Yes discards it and
    // starts the session.
    void startDrawsAPromptAndLocksTheLiveTest()
    {
        tab->startSingleClip();
        feed(speechLike(2.0, 0.5, 1.0));
        QVERIFY(tab->session().review().isPending());
        prompter.answerButton(QMessageBox::No);
        button("guidedTestNext")->click();
        QVERIFY(!tab->session().isGuided());
        QCOMPARE(prompter.messageTexts(), QStringList{"Discard the pending manual review?"});
        prompter.answerButton(QMessageBox::Yes);
        button("guidedTestNext")->click();
        QVERIFY(tab->session().isGuided());
        QVERIFY(!tab->session().review().isPending());
        QVERIFY(text("guidedTestPrompt").startsWith("Say: "));
        QVERIFY(!promptId().isEmpty());
        QCOMPARE(text("guidedTestStatus"), QString("Say only the proposed command after REC. Errors are automatically "
                                                   "added to TRAIN. Use Undo last saved if you spoke a different word."));
        // After a start the counts show a percentage, "(0%)" while there are no trials.
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 0"));
        QCOMPARE(button("guidedTestNext")->text(), QString("Record prompted command"));
        for (const char *name : {"guidedTestNext", "guidedTestSkip", "guidedTestStop"})
            QVERIFY2(button(name)->isEnabled(), name);
        QVERIFY(!button("guidedTestUndo")->isEnabled());
        // The manual live-test controls are locked for the whole guided session.
        for (const char *name : {"liveStart", "liveContinuous", "liveStop", "liveWav", "liveLoad", "liveBuiltin"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(!widget<QDoubleSpinBox>("liveThreshold")->isEnabled());
        QVERIFY(widget<QGroupBox>("liveReviewBox")->isHidden());
        QVERIFY(widget<QTableWidget>("liveScores")->isHidden());

        // While recording, only Stop stays usable.
        button("guidedTestNext")->click();
        QCOMPARE(text("guidedTestStatus"), QString("REC - say the displayed command now."));
        for (const char *name : {"guidedTestNext", "guidedTestSkip"})
            QVERIFY2(!button(name)->isEnabled(), name);
        QVERIFY(button("guidedTestStop")->isEnabled());
    }

    void skipDrawsAnotherCommandAndCountsNothing()
    {
        startGuided();
        QStringList prompts{promptId()};
        // Nine skips give ten prompts. Consecutive prompts always differ, and exactly the three
        // command classes appear.
        for (int i = 0; i < 9; ++i) {
            button("guidedTestSkip")->click();
            prompts << promptId();
            QCOMPARE(text("guidedTestCounts"),
                     QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 0"));
        }
        for (int i = 1; i < prompts.size(); ++i)
            QVERIFY(prompts[i] != prompts[i - 1]);
        QVERIFY(!prompts.contains(classes[3].id)); // background classes are never prompted
        QCOMPARE(QSet<QString>(prompts.begin(), prompts.end()).size(), 3);
    }

    void correctTrialSavesNothing()
    {
        startGuided();
        const QByteArray clip = promptedClip();
        QVERIFY2(!clip.isEmpty(), "the test model decides some clip as some command");
        const QString prompt = promptId();
        trial(clip);
        QCOMPARE(text("guidedTestStatus"), QString("Correct. No sample saved."));
        // With valid trials, the percentage has one decimal.
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 1 | Correct 1 (100.0%) | Errors 0 | Saved 0 | Invalid 0"));
        QVERIFY(promptId() != prompt);
        QVERIFY(!tab->session().review().isPending());
        QCOMPARE(tab->session().counters().reviewCorrect, 1);
        QVERIFY(guidedFiles().isEmpty());
        QVERIFY(!audioPort->running);
    }

    void errorIsSavedToTrainAndUndoExcludesIt()
    {
        startGuided();
        const QString prompt = promptId();
        // The clip is chosen so the model decides it as some class other than the prompt, which
        // makes the trial an error.
        const QByteArray clip = clipDecidedAs(prompt, true);
        const snx::VoiceCommandResult decided = referenceDecision(clip);
        trial(clip);
        QCOMPARE(text("guidedTestStatus"), QString("Error / rejection: original WAV saved to TRAIN."));
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 1 | Correct 0 (0.0%) | Errors 1 | Saved 1 | Invalid 0"));
        QVERIFY(promptId() != prompt);
        QCOMPARE(tab->session().counters().errorsAdded, 1);

        const QStringList files = guidedFiles();
        // One error saves a pair: the WAV and its JSON metadata.
        QCOMPARE(files.size(), 2);
        const QString jsonPath = guidedDir() + "/" + files.filter(".json").first();
        const QJsonObject saved = readJsonFile(jsonPath);
        QCOMPARE(saved["class_id"].toString(), prompt);
        QCOMPARE(saved["source"].toString(), QString("live_feedback"));
        QCOMPARE(saved["speaker"].toString(), QString("Ada"));
        QCOMPARE(saved["conditions"].toString(), QString("kitchen"));
        QCOMPARE(saved["device"].toString(), QString("Test mic"));
        const QJsonObject feedback = saved["feedback"].toObject();
        QCOMPARE(feedback["guided_prompt"].toBool(), true);
        QCOMPARE(feedback["predicted_class_id"].toString(), QString::fromStdString(decided.classId));
        QCOMPARE(feedback["score"].toDouble(), double(decided.score));
        QCOMPARE(feedback["accepted"].toBool(), decided.accepted);
        QCOMPARE(feedback["threshold"].toDouble(), 0.0);
        QCOMPARE(feedback["model_sha256"].toString(), fixture::sha256Hex(package.clipModel));
        // Skipping the 44-byte PCM WAV header leaves exactly the fed samples, unfiltered.
        QCOMPARE(readFileBytes(guidedDir() + "/" + saved["wav"].toString()).mid(44), clip);
        // The sample's session is assigned to the train role.
        QCOMPARE(readSessionRoles(datasetDir()).roles.value(saved["session_id"].toString()), QString("train"));
        QVERIFY(log.contains("Feedback saved: " + jsonPath));
        QCOMPARE(trainingSummary(), QString("Training required: new human-confirmed samples added."));
        QCOMPARE(workbench->dataset().records().size(), 1); // the index was rescanned

        QVERIFY(button("guidedTestUndo")->isEnabled());
        // No leaves the JSON untouched. Yes only adds excluded = true, and keeps both files.
        prompter.answerButton(QMessageBox::No);
        button("guidedTestUndo")->click();
        QCOMPARE(readJsonFile(jsonPath)["excluded"].toBool(), false);
        prompter.answerButton(QMessageBox::Yes);
        button("guidedTestUndo")->click();
        QCOMPARE(prompter.titles(), QStringList({"Undo correction", "Undo correction"}));
        QCOMPARE(prompter.messageTexts()[1],
                 QString("Exclude the last automatic correction from TRAIN? Its original WAV will be preserved."));
        QJsonObject excluded = saved;
        excluded["excluded"] = true;
        QCOMPARE(readJsonFile(jsonPath), excluded);
        QCOMPARE(guidedFiles(), files);
        QCOMPARE(text("guidedTestStatus"), QString("Last automatic correction excluded. Original WAV preserved."));
        // The undone trial leaves the valid counts and is counted as invalid.
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 1"));
        QCOMPARE(tab->session().counters().errorsAdded, 0);
        QCOMPARE(trainingSummary(), QString("Dataset changed. Review pending corrections before training."));
        QVERIFY(!button("guidedTestUndo")->isEnabled());
    }

    void undoIsDisabledOnceTheProjectChanged()
    {
        // Undo needs the project the correction was saved for. After saving under another name it
        // is disabled, and a click asks nothing.
        startGuided();
        trial(clipDecidedAs(promptId(), true));
        QVERIFY(button("guidedTestUndo")->isEnabled());
        saveProject("other.snx.json");
        // The button state only updates when the review box is refreshed.
        tab->refreshReviewBox();
        QVERIFY(!button("guidedTestUndo")->isEnabled());
        button("guidedTestUndo")->click();
        QVERIFY(prompter.shown().isEmpty());
    }

    void invalidClipsSaveNothingAndKeepThePrompt_data()
    {
        QTest::addColumn<QByteArray>("clip");
        QByteArray clipped = speechLike(2.0, 0.5, 1.0);
        // 321 full-scale samples from sample 10000 count as clipped. The 320-sample test below
        // shows that one sample fewer does not.
        setSamples(clipped, 10000, 321, 32767);
        QByteArray edge = speechLike(2.0, 0.0, 0.6);
        // 64000 zero bytes: a full-length clip with no signal.
        QTest::newRow("silence") << QByteArray(64000, '\0');
        QTest::newRow("321 full-scale samples") << clipped;
        QTest::newRow("active at the capture start") << edge;
        QTest::newRow("active at the capture end") << speechLike(2.0, 1.4, 2.0);
        QTest::newRow("a click") << speechLike(2.0, 1.0, 1.02);
    }

    void invalidClipsSaveNothingAndKeepThePrompt()
    {
        QFETCH(QByteArray, clip);
        startGuided();
        const QString prompt = promptId();
        trial(clip);
        QCOMPARE(text("guidedTestStatus"), kInvalid);
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 1"));
        // An invalid trial keeps the same prompt, so the user can retry it.
        QCOMPARE(promptId(), prompt);
        QVERIFY(!tab->session().review().isPending());
        QVERIFY(guidedFiles().isEmpty());
    }

    void exactly320FullScaleSamplesAreNotClipping()
    {
        startGuided();
        QByteArray clip = clipDecidedAs(promptId(), true);
        // 320 samples at negative full scale from sample 10000, one fewer than the clipped data
        // row.
        setSamples(clip, 10000, 320, -32768);
        trial(clip);
        QVERIFY2(text("guidedTestStatus") != kInvalid, qPrintable(text("guidedTestStatus")));
    }

    void interruptedTrialsCountAsInvalid()
    {
        startGuided();
        button("guidedTestNext")->click();
        // A short clip does not finish the capture. Moving the clock 2000 before the status tick
        // makes the tab report the microphone as interrupted.
        feed(speechLike(0.5, 0.1, 0.3));
        now += 2000;
        emit audioPort->statusTick();
        QCOMPARE(text("guidedTestStatus"), QString("Microphone interrupted; no sample saved. Retry or Skip."));
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 1"));

        button("guidedTestNext")->click();
        // Starting a new project during a recording stops it, and the trial is counted as a second
        // invalid one.
        workbench->project().beginNewProject();
        QVERIFY(!tab->session().isRunning());
        QCOMPARE(text("guidedTestStatus"), QString("Acquisition interrupted. Nothing saved; retry or Skip."));
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 2"));
        QVERIFY(guidedFiles().isEmpty());
    }

    void watchdogEndsATrialAfterFiveSeconds()
    {
        startGuided();
        button("guidedTestNext")->click();
        // Waits in real time: the trial must still run at 4.7 s and end within one more second.
        QTest::qWait(4700);
        QVERIFY(tab->session().isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!tab->session().isRunning(), 1000);
        QCOMPARE(text("guidedTestStatus"), QString("Audio timeout. No sample saved; retry or Skip."));
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 0 | Correct 0 (0%) | Errors 0 | Saved 0 | Invalid 1"));
        QVERIFY(!audioPort->running);
    }

    void failedSavePausesAndLeavesTheReview()
    {
        startGuided();
        const QByteArray clip = clipDecidedAs(promptId(), true);
        QDir(guidedDir()).removeRecursively();
        // The guided folder is replaced by a link to the temporary folder, and the save then
        // fails.
        QVERIFY(QFile::link(dir->path(), guidedDir()));
        trial(clip);
        QCOMPARE(prompter.titles(), QStringList{"Feedback"});
        QCOMPARE(prompter.messageTexts(), QStringList{"Cannot create/open dataset guided directory."});
        QCOMPARE(text("guidedTestStatus"), QString("Error detected but not saved. Review or discard the sample "
                                                   "manually; then restart guided test."));
        QCOMPARE(text("guidedTestPrompt"), QString("Guided test paused"));
        QVERIFY(!tab->session().isGuided());
        // On a failed save, the guided session pauses and hands the clip to the manual review,
        // which can still discard it.
        QVERIFY(tab->session().review().isPending());
        QVERIFY(!widget<QGroupBox>("liveReviewBox")->isHidden());
        QVERIFY(button("liveReviewDiscard")->isEnabled());
        // The error is counted, but Saved stays 0.
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 1 | Correct 0 (0.0%) | Errors 1 | Saved 0 | Invalid 0"));
    }

    void endingReportsTheSavedCorrections()
    {
        startGuided();
        trial(clipDecidedAs(promptId(), true));
        button("guidedTestNext")->click();
        QVERIFY(tab->session().isRunning());
        // Ending during a running trial discards that recording, so the counts still show only the
        // earlier saved error.
        button("guidedTestStop")->click();
        QVERIFY(!tab->session().isGuided());
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!audioPort->running);
        QCOMPARE(text("guidedTestPrompt"), QString("Guided test ended"));
        QCOMPARE(text("guidedTestStatus"), QString("Session ended. 1 corrections saved. Press TRAIN when ready."));
        QCOMPARE(text("guidedTestCounts"), QString("Valid trials 1 | Correct 0 (0.0%) | Errors 1 | Saved 1 | Invalid 0"));
        QCOMPARE(button("guidedTestNext")->text(), QString("Start guided test"));
        QVERIFY(!button("guidedTestUndo")->isEnabled());
        QVERIFY(button("liveStart")->isEnabled());
        QVERIFY(!widget<QGroupBox>("liveReviewBox")->isHidden());
        QCOMPARE(text("liveReviewStatus"), QString("Record a fresh microphone sample to review."));

        startGuided();
        // Leaving the tab also ends the session. The report counts only the new session's
        // corrections, here 0.
        tab->leaveTab();
        QVERIFY(!tab->session().isGuided());
        QCOMPARE(text("guidedTestStatus"), QString("Session ended. 0 corrections saved. Press TRAIN when ready."));
    }

    void manualReviewSavesTheChosenClass()
    {
        // The clip is decided as something other than GO, so choosing GO makes a valid correction.
        const QByteArray clip = clipDecidedAs(classes[0].id, true);
        tab->startSingleClip();
        feed(clip);
        auto *box = widget<QComboBox>("liveReviewClass");
        QVERIFY(box->isEnabled());
        // Save stays disabled until a class is chosen in the box.
        QVERIFY(!button("liveReviewSave")->isEnabled());
        QCOMPARE(text("liveReviewStatus"),
                 QString("Review the decision. For an error, select the actual class and save it to TRAIN."));
        box->setCurrentIndex(box->findData(classes[0].id));
        QVERIFY(button("liveReviewSave")->isEnabled());
        button("liveReviewSave")->click();
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(text("liveReviewStatus"),
                 QString("Correction saved to TRAIN. Continue testing, then press TRAIN to regenerate the model."));
        QCOMPARE(text("liveReviewCounts"), QString("Current model: reviewed 1 | correct 0 | errors added to TRAIN 1"));
        const QString jsonPath = guidedDir() + "/" + guidedFiles().filter(".json").first();
        // A manual correction is marked as not coming from a guided prompt.
        QCOMPARE(readJsonFile(jsonPath)["feedback"].toObject()["guided_prompt"].toBool(), false);
        QCOMPARE(readJsonFile(jsonPath)["class_id"].toString(), classes[0].id);
        QVERIFY(!tab->session().review().isPending());
    }

    void manualReviewRefusesTheDecidedClass()
    {
        const QByteArray clip = clipDecidedAs(classes[3].id, true); // a command, accepted at threshold 0
        tab->startSingleClip();
        feed(clip);
        QVERIFY(tab->session().review().accepted);
        auto *box = widget<QComboBox>("liveReviewClass");
        // Choosing the class the model itself decided is refused. Nothing is saved, and the review
        // stays pending.
        box->setCurrentIndex(box->findData(tab->session().review().predictedClassId));
        button("liveReviewSave")->click();
        QCOMPARE(prompter.titles(), QStringList{"Feedback"});
        QCOMPARE(prompter.messageTexts(), QStringList{"This decision matches the selected class. Use Correct instead."});
        QVERIFY(tab->session().review().isPending());
        QVERIFY(guidedFiles().isEmpty());
    }

    void reviewCannotBeSavedForAnotherModel()
    {
        tab->startSingleClip();
        feed(speechLike(2.0, 0.5, 1.0));
        QVERIFY(widget<QComboBox>("liveReviewClass")->isEnabled());
        // Editing the project after the clip locks the class choice. Listening and discarding stay
        // possible.
        renameEdited(workbench->project(), "edited");
        tab->refreshReviewBox();
        QVERIFY(!widget<QComboBox>("liveReviewClass")->isEnabled());
        QCOMPARE(text("liveReviewStatus"), QString("To save feedback, open/save the project and load its matching "
                                                   "trained model. You can still listen or discard."));
    }

    void trainingResetsTheReviewPanel()
    {
        tab->startSingleClip();
        feed(speechLike(2.0, 0.5, 1.0));
        QVERIFY(tab->session().review().isPending());
        // Beginning automatic training clears a pending review and empties the review panel.
        ActivityToken train = workbench->activities().tryBegin(Activity::AutomaticTraining);
        QVERIFY(train);
        QVERIFY(!tab->session().review().isPending());
        QCOMPARE(text("liveReviewStatus"), QString("Record a fresh microphone sample to review."));
        QVERIFY(!button("liveReviewPlay")->isEnabled());
        QCOMPARE(widget<QComboBox>("liveReviewClass")->count(), 0);

        // Releasing the token lets the guided session start again.
        train.end();
        startGuided();
        button("guidedTestNext")->click();
        // Training that begins during a guided recording ends the session and stops the audio.
        train = workbench->activities().tryBegin(Activity::AutomaticTraining);
        QVERIFY(train);
        QVERIFY(!tab->session().isGuided());
        QVERIFY(!tab->session().isRunning());
        QVERIFY(!audioPort->running);
    }

    void captureProgressFollowsTheClip()
    {
        auto *progress = widget<QProgressBar>("liveCaptureProgress");
        tab->startSingleClip();
        // Progress counts bytes of the clip: 32000, then the full 64000.
        QCOMPARE(progress->value(), 0);
        feed(QByteArray(32000, '\0'));
        QCOMPARE(progress->value(), 32000);
        feed(QByteArray(32000, '\0'));
        QCOMPARE(progress->value(), 64000);
        // Starting again with a full clip under review asks whether to discard it, and Yes lets
        // the new capture start.
        prompter.answerButton(QMessageBox::Yes);
        tab->startSingleClip();
        feed(QByteArray(8192, '\0'));
        QCOMPARE(progress->value(), 8192);
        // Stopping resets the bar to 0.
        tab->stopLiveTest();
        QCOMPARE(progress->value(), 0);
    }

    void reviewPlaysAsTheLabelledLiveReviewSample()
    {
        tab->startSingleClip();
        feed(speechLike(2.0, 0.5, 1.0));
        button("liveReviewPlay")->click();
        QVERIFY(audioPort->playing);
        // Playback goes through the workbench recorder, labelled as the live review sample and
        // holding the review's samples.
        QCOMPARE(workbench->audio().recorder().sourceText(), QString("Live review sample"));
        QCOMPARE(workbench->audio().recorder().clip().pcm, tab->session().review().pcm);
    }
};

QTEST_MAIN(GuidedTestTest)
#include "tst_guidedtest.moc"
