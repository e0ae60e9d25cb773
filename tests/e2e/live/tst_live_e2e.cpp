// The Live Test tab on the virtual microphone (tools/virtual-audio.sh) with the built-in KOVA model.
// The words are spoken by espeak-ng's plain Italian voice, which the demo model never heard in training.

#include "Stereo48Devices.h"
#include "VirtualMic.h"

#include "ScriptedPrompter.h"
#include "app/MainWindow.h"
#include "audio/AudioDeviceCapabilities.h"
#include "audio/AudioDevices.h"
#include "audio/ui/RecordingTab.h"
#include "audio/WavCodec.h"
#include "workbench/Workbench.h"
#include "live/ui/LiveTestTab.h"
#include "live/LiveTexts.h"
#include "models/BuiltinModel.h"
#include "models/ModelHolder.h"

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <random>

namespace {


// Zero bytes, 2 per sample at 16 kHz: 0.4 s gives 12800 bytes.
QByteArray silence(double seconds)
{
    return QByteArray(int(seconds * 16000) * 2, '\0');
}

// Quiet room noise around -60 dBFS, so the detector has a noise floor to measure.
QByteArray roomNoise(double seconds, quint32 seed)
{
    // A fixed seed gives the same noise on every run; a standard deviation of 30 out of 32768 is
    // about -61 dBFS.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 30.0);
    QByteArray pcm;
    for (int i = 0; i < int(seconds * 16000); ++i)
        testpcm::appendSample(pcm, qint16(std::lround(noise(rng))));
    return pcm;
}

// Exactly `seconds` of audio: `lead` seconds of silence, the word, then silence.
QByteArray wordClip(const QByteArray &word, double lead, double seconds)
{
    // Trailing silence of the full length makes sure the sum reaches the target size before left()
    // cuts it: lead 0.4 and seconds 2.5 give 80000 bytes.
    return (silence(lead) + word + silence(seconds)).left(int(seconds * 16000) * 2);
}

QString labelText(MainWindow &w, const char *name)
{
    return w.findChild<QLabel *>(name)->text();
}

} // namespace

class LiveE2eTest : public QObject
{
    Q_OBJECT

    VirtualMic m_mic;
    QByteArray m_stop;

    // The Live Test tab is the tab widget's page named "tab6".
    void showLiveTab(MainWindow &w)
    {
        auto *tabs = w.findChild<QTabWidget *>("tabs");
        tabs->setCurrentWidget(w.findChild<QWidget *>("tab6"));
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
        m_stop = testpcm::spokenWord("stop");
        QVERIFY2(!m_stop.isEmpty(), "espeak-ng and sox are needed (tools/packages.txt)");
    }

    void init() { m_mic.reset(); }

    void cleanup() { m_mic.drain(); }

    // A single spoken clip must end the session by itself with an accepted STOP and a pending
    // review.
    void spokenStopIsDecidedAsStop()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        showLiveTab(w);
        const QByteArray fed = wordClip(m_stop, 0.4, 2.5);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        w.findChild<QPushButton *>("liveStart")->click();
        QVERIFY(w.liveTest().session().isRunning());
        QVERIFY(w.workbench().audio().isMonitorRunning());
        QCOMPARE(labelText(w, "liveResult"), QString("REC - speak now"));
        feeder.start(fed);

        // The session stops on its own once it has decided; the monitor is then expected to stop
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(!w.liveTest().session().isRunning(), 6000);
        QTRY_VERIFY(!w.workbench().audio().isMonitorRunning());
        const QString result = labelText(w, "liveResult");
        QVERIFY2(result.startsWith("Accepted | top: STOP ("), qPrintable(result));
        const LiveReview &review = w.liveTest().session().review();
        QVERIFY(review.isPending());
        // The reviewed PCM must be a contiguous slice of the fed bytes.
        QVERIFY(fed.indexOf(review.pcm) >= 0); // the exact microphone bytes that were decided
        QCOMPARE(review.microphone, w.workbench().audio().inputName());
        QVERIFY(w.findChild<QPushButton *>("liveReviewPlay")->isEnabled());
        // No dialog is shown along the way.
        QVERIFY(prompter.shown().isEmpty());
    }

    // Continuous listening calibrates on leading room noise, then gives one decision per spoken
    // word in order.
    void threeCommandsGiveThreeDecisionsAfterCalibration()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        showLiveTab(w);
        const QStringList words{"avanti", "stop", "destra"};
        // 1.5 s of noise comes first for calibration, and each word is followed by 1 s of noise
        // with its own seed.
        QByteArray stream = roomNoise(1.5, 1);
        for (int i = 0; i < words.size(); ++i)
            stream += testpcm::spokenWord(words[i]) + roomNoise(1.0, quint32(2 + i));

        w.findChild<QPushButton *>("liveContinuous")->click();
        QVERIFY(w.liveTest().session().isRunning());
        QCOMPARE(labelText(w, "liveResult"), QString("Waiting for first segment"));
        snx::Recognizer &recognizer = w.workbench().models().recognizer();
        std::vector<snx::VoiceCommandResult> decisions;
        // The original callback is kept and called, so the labels still update while each decision
        // is also recorded here.
        const snx::Recognizer::ResultCallback shown = recognizer.onDecision;
        recognizer.onDecision = [&decisions, shown](const snx::VoiceCommandResult &result) {
            decisions.push_back(result);
            shown(result);
        };
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(stream);
        QTRY_VERIFY_WITH_TIMEOUT(labelText(w, "liveMic").startsWith("Measuring room sound"), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(feeder.done(), 15000);
        // The recognizer must have counted every fed sample, stream.size() / 2, before the
        // decisions are read.
        QTRY_COMPARE_WITH_TIMEOUT(recognizer.streamSampleCount(), quint64(stream.size() / 2), 3000);
        QTest::qWait(200);

        const quint64 calibrationEnd = recognizer.calibrationEndSample();
        // Calibration covers at least 16000 samples, one second.
        QVERIFY(calibrationEnd >= 16000);
        QStringList names;
        int accepted = 0;
        for (const snx::VoiceCommandResult &d : decisions) {
            names << QString::fromStdString(d.className).toLower();
            // Every decision's segment starts after calibration ended.
            QVERIFY(d.segmentStart >= qint64(calibrationEnd));
            accepted += d.accepted ? 1 : 0;
        }
        QCOMPARE(names, words);
        QVERIFY(labelText(w, "liveMic").startsWith("Ready - waiting for speech | "));

        w.findChild<QPushButton *>("liveStop")->click();
        QVERIFY(!w.workbench().audio().isMonitorRunning());
        // Monitored samples are all fed samples after calibration, the figure the stop summary is
        // built from.
        const quint64 monitored = stream.size() / 2 - calibrationEnd;
        QCOMPARE(labelText(w, "liveResult"), livetext::runSummary(quint64(accepted), monitored, 0.95f));
        QVERIFY(!w.liveTest().session().review().isPending());
    }

    // Built without MainWindow, from a Workbench on Stereo48Devices, to show that a 48 kHz input
    // is refused before anything starts.
    void microphoneDeliveringFortyEightKilohertzIsRefused()
    {
        if (qEnvironmentVariableIsEmpty("SONAVEX_MIC48_FIFO"))
            QSKIP("no 48 kHz virtual microphone");
        ScriptedPrompter prompter;
        Workbench workbench(builtinmodel::package(), std::make_unique<Stereo48Devices>());
        QWidget recordingPane, signalGroup, wavPane, content;
        // Each pane gets a vertical layout before the tabs are built on these panes.
        for (QWidget *pane : {&recordingPane, &signalGroup, &wavPane, &content})
            new QVBoxLayout(pane);
        RecordingTab recording(workbench, prompter, &recordingPane, &signalGroup, &wavPane);
        AudioStation &audio = workbench.audio();
        QVERIFY(audio.inputName().contains("sonavex_mic48"));
        QVERIFY(workbench.models().loadBuiltinModel(builtinmodel::commandLabel));
        LiveTestTab live(workbench, prompter, &content, audio);

        live.startSingleClip();
        QVERIFY(!live.session().isRunning());
        QVERIFY(!audio.isMonitorRunning());
        // No frame was captured, so the refusal comes before the input is opened.
        QCOMPARE(audio.statistics().frames, 0);
        QCOMPARE(prompter.titles(), QStringList{"Live Test"});
        QCOMPARE(prompter.messageTexts(),
                 QStringList{"Select a microphone supporting PCM16 mono 16 kHz in Recording."});
    }

    // Only a 2-second WAV is tested: one frame short is refused, and the full length is decided.
    void testWavNeedsExactlyTwoSeconds()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        showLiveTab(w);
        const QByteArray clip = wordClip(m_stop, 0.4, 2.0);
        PcmClip wav;
        wav.sampleRate = 16000;
        wav.channels = 1;
        QString error;
        // 31999 frames is one frame short of the 32000 in 2 s at 16 kHz.
        wav.pcm = clip.left(31999 * 2);
        QVERIFY(writePcm16WavFile(dir.filePath("short.wav"), wav, &error));
        wav.pcm = clip;
        QVERIFY(writePcm16WavFile(dir.filePath("stop.wav"), wav, &error));

        prompter.answerText(dir.filePath("short.wav"));
        w.findChild<QPushButton *>("liveWav")->click();
        QCOMPARE(prompter.titles(), QStringList({"Test WAV", "WAV"}));
        // Only one message is recorded, the format refusal; the result label stays at "Ready".
        QCOMPARE(prompter.messageTexts(), QStringList{"Requires PCM16 mono 16 kHz, exactly 2 seconds."});
        QCOMPARE(labelText(w, "liveResult"), QString("Ready"));

        prompter.answerText(dir.filePath("stop.wav"));
        w.findChild<QPushButton *>("liveWav")->click();
        QVERIFY2(labelText(w, "liveResult").startsWith("Accepted | top: STOP ("), qPrintable(labelText(w, "liveResult")));
        // A WAV test leaves no pending review, unlike a microphone clip.
        QVERIFY(!w.liveTest().session().review().isPending());
    }
};

QTEST_MAIN(LiveE2eTest)
#include "tst_live_e2e.moc"
