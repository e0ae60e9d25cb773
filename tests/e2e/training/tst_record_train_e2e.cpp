// The loop a new user goes through, in the main window on the virtual microphone (tools/virtual-audio.sh):
// record a small dataset with the guided panel of the Recording tab, press TRAIN (the real trainer on
// /usr/bin/python3 with its default epochs), and test the new model live on the microphone.

#include "VirtualMic.h"

#include "IsolatedSettings.h"
#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "common/Json.h"
#include "live/ui/LiveTestTab.h"
#include "project/ui/ProjectTab.h"
#include "workbench/Workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

namespace {

const ClassRecord kStop{"c-stop", "STOP", snx::ClassType::Command};
const ClassRecord kOther{"c-other", "UNKNOWN", snx::ClassType::Unknown};
const ClassRecord kNoise{"c-noise", "NOISE", snx::ClassType::Background};

// Quiet room noise around -60 dBFS for `seconds`, with `word` laid over it from 1.2 s on.
QByteArray roomWith(const QByteArray &word, double seconds, quint32 seed)
{
    // Each take passes its own seed, so every take gets different noise that is the same on every
    // run.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 30.0);
    QByteArray pcm;
    // 1.2 s at 16 kHz is sample 19200; w counts the word's samples from there, so a 4.0 s take of
    // 64000 samples leaves 2.8 s for the word and the noise after it.
    const int wordStart = int(1.2 * 16000);
    for (int i = 0; i < int(seconds * 16000); ++i) {
        long value = std::lround(noise(rng));
        const int w = i - wordStart;
        // word holds 16-bit little-endian samples, so it spans word.size() / 2 samples; an empty
        // word adds nothing and the result is noise alone.
        if (w >= 0 && w < word.size() / 2)
            value += qFromLittleEndian<qint16>(word.constData() + 2 * w);
        // Clamping stops a loud word sample plus noise from wrapping around when it is narrowed to
        // qint16.
        testpcm::appendSample(pcm, qint16(std::clamp(value, -32768L, 32767L)));
    }
    return pcm;
}

} // namespace

class RecordTrainE2eTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    // Holds the project file and its working folders for the whole test case.
    QTemporaryDir m_dir;
    VirtualMic m_mic;
    // The spoken command, and the words used as samples of the UNKNOWN class.
    QByteArray m_stop;
    QList<QByteArray> m_otherWords;
    // Handed to the main window; the test requires it to have shown no message.
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
    // Counts every take across all classes; it seeds the noise and picks the other word, e.g. take
    // 4 uses m_otherWords[4 % 3], the second word.
    int m_takes = 0;

    // Finds a child of the window by object name; the result is null if no child matches.
    template <typename T> T *widget(const char *name) { return m_window->findChild<T *>(QString::fromLatin1(name)); }
    QString text(const char *label) { return widget<QLabel>(label)->text(); }
    void showTab(const char *page)
    {
        widget<QTabWidget>("tabs")->setCurrentWidget(widget<QWidget>(page));
    }

    // A saved project on disk with the three classes and every working folder.
    void openProject()
    {
        Project project;
        project.name = QStringLiteral("Loop");
        // Each working folder is created under the temporary directory and stored in the project's
        // paths under its key.
        for (const char *key : {"dataset", "cache", "temporary", "checkpoints", "reports"}) {
            QDir().mkpath(m_dir.filePath(key));
            project.paths.insert(key, m_dir.filePath(key));
        }
        project.classes = {kStop, kOther, kNoise};
        const QString file = m_dir.filePath("Loop.snx.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file is written before opened() names it, so the workbench sees a project that
        // exists on disk.
        out.write(indentedJson(project.toJson()));
        out.close();
        m_window->project().loadProjectIntoEditor(project.toJson());
        m_window->workbench().project().opened(file, m_window->workbench().project().edited());
        QVERIFY(m_window->workbench().project().isProjectSavedAndClean());
    }

    // What the selected class sounds like: the command, another word, or the room alone.
    QByteArray streamFor(const QString &classId)
    {
        const quint32 seed = quint32(++m_takes);
        if (classId == kStop.id)
            return roomWith(m_stop, 4.0, seed);
        if (classId == kOther.id)
            return roomWith(m_otherWords[m_takes % m_otherWords.size()], 4.0, seed);
        // Every other class id, here the NOISE class, gets room noise with no word.
        return roomWith(QByteArray(), 4.0, seed);
    }

    // Records and accepts the stage's samples until its target is reached (Auto next moves the class).
    void recordStage(int target)
    {
        // Sets the per-class sample count this stage must reach.
        widget<QSpinBox>("guidedTarget")->setValue(target);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        // Never more than three takes per sample of the target; the loop ends early once the
        // prompt reports that the target is reached.
        for (int take = 0; take < 3 * target && !text("guidedPrompt").startsWith("Target reached for "); ++take) {
            // The class selected now decides the sound, and with Auto next on the selection moves
            // after each accept.
            feeder.start(streamFor(widget<QComboBox>("guidedClass")->currentData(Qt::UserRole).toString()));
            QTest::qWait(60);
            widget<QPushButton>("guidedRecord")->click();
            // Waits up to 8 s for the take to finish and reach Review.
            QTRY_COMPARE_WITH_TIMEOUT(m_window->workbench().busy().guidedPhase, GuidedPhase::Review, 8000);
            QVERIFY2(widget<QPushButton>("guidedAccept")->isEnabled(), qPrintable(text("guidedStatus")));
            widget<QPushButton>("guidedAccept")->click();
            feeder.stop();
            // Stopping the feed and draining the fifo keeps one take's audio out of the next.
            m_mic.drain();
        }
        QVERIFY2(text("guidedPrompt").startsWith("Target reached for "), qPrintable(text("guidedPrompt")));
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        isolateSettings(m_settingsDir);
        m_stop = testpcm::spokenWord("stop");
        for (const char *word : {"casa", "tavolo", "verde"})
            m_otherWords << testpcm::spokenWord(word);
        // spokenWord returns empty bytes when it cannot make the word, so any empty word fails the
        // setup here.
        QVERIFY2(!m_stop.isEmpty() && !m_otherWords.contains(QByteArray()), "espeak-ng and sox are needed");
        m_window = std::make_unique<MainWindow>(&m_prompter);
        openProject();
    }

    void recordTrainAndTestLive()
    {
        showTab("tab0");
        widget<QCheckBox>("guidedAutoNext")->setChecked(true);
        recordStage(2); // TRAIN
        widget<QPushButton>("guidedNextRole")->click();
        recordStage(1); // VALIDATION
        QVERIFY(m_prompter.shown().isEmpty());

        showTab("tab5");
        widget<QLineEdit>("autoPython")->setText("/usr/bin/python3");
        widget<QComboBox>("autoDevice")->setCurrentText("CPU");
        widget<QPushButton>("autoStart")->click();
        QVERIFY(m_window->workbench().busy().automaticTraining);
        // Waits up to 170 s for the trainer to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->workbench().busy().automaticTraining, 170000);
        const QString log = widget<QPlainTextEdit>("autoLog")->toPlainText();
        QVERIFY2(text("autoSummary").startsWith("Training complete | validation "), qPrintable(log));
        QVERIFY(log.contains("TRAIN: 6 | per class [2, 2, 2]\n"));
        QVERIFY(log.contains("VALIDATION: 3 | per class [1, 1, 1]\n"));
        QVERIFY(log.contains("Epoch 20/20 | validation "));
        QCOMPARE(m_window->workbench().models().model().classRecords(), (QVector<ClassRecord>{kStop, kOther, kNoise}));
        QCOMPARE(text("autoDatasetStatus"),
                 QString("Active TRAIN and VALIDATION sample metadata match the training run."));

        // The new model decides a word spoken into the microphone.
        showTab("tab6");
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        widget<QPushButton>("liveStart")->click();
        QVERIFY(m_window->liveTest().session().isRunning());
        // The 3.2 s clip has the word at 1.2 s; dropping 0.6 s (9600 samples, 19200 bytes) leaves
        // a 2.6 s feed.
        feeder.start(roomWith(m_stop, 3.2, 99).mid(int(0.6 * 16000) * 2)); // the word 0.6 s in
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->liveTest().session().isRunning(), 8000);
        const QString result = text("liveResult");
        // Checks only that the result has this form and that one of the three classes is on top,
        // not which one.
        QVERIFY2(QRegularExpression("^(Accepted|Below confidence threshold) \\| top: (STOP|UNKNOWN|NOISE) \\(")
                     .match(result)
                     .hasMatch(),
                 qPrintable(result));
        QVERIFY(m_prompter.shown().isEmpty());
    }

    void cleanupTestCase()
    {
        // The window is destroyed before the fifo is drained.
        m_window.reset();
        m_mic.drain();
    }
};

QTEST_MAIN(RecordTrainE2eTest)
#include "tst_record_train_e2e.moc"
