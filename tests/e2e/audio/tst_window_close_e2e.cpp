// Closing the main window while the Recording tab records or plays, or a live test listens (virtual
// microphone and speaker).

#include "VirtualMic.h"
#include "RecordingHarness.h"

#include "app/MainWindow.h"
#include "live/ui/LiveTestTab.h"
#include "project/ui/ProjectTab.h"
#include "audio/WavCodec.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class WindowCloseE2eTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
    }

    void init() { m_mic.reset(); }

    void cleanup() { m_mic.drain(); }

    // Recording is running when close is asked for; close stops the capture before the clip
    // question is shown.
    void recordingIsFinishedForCloseThenTheUnsavedClipIsAskedAbout()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QStringList log;
        connect(&w.workbench(), &Workbench::logLine, this, [&log](const QString &line) { log << line; });
        AudioStation &recording = w.workbench().audio();
        // The limit is set through its spin box, as a user would set it, before Record is pressed.
        w.findChild<QSpinBox *>("wavLimit")->setValue(10);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(testpcm::sine(700, 5000, 2.0));
        w.findChild<QPushButton *>("wavRecord")->click();
        QVERIFY(recording.isClipRecording());
        // Waiting for at least 8192 captured bytes makes sure the clip holds audio before close,
        // so the clip question is really asked.
        QTRY_VERIFY_WITH_TIMEOUT(recording.clip().pcm.size() >= 8192, 3000);

        // The unsaved project is asked about first. Cancel at the clip question keeps the window open;
        // the capture has already ended.
        w.project().form().projectName->setText("Edited");
        // Answers are used in the order the questions come: Discard for the project question, then
        // Cancel for the clip question, as the titles checked below confirm.
        prompter.answerButton(QMessageBox::Discard);
        prompter.answerButton(QMessageBox::Cancel);
        // Cancel makes close return false, yet the capture has already ended by this point.
        QVERIFY(!w.close());
        QVERIFY(!recording.isClipRecording());
        // The expected line carries the final clip size, so it can only be built after the capture
        // has stopped.
        const QString ended = QString("WAV REC ended: %1 bytes | Stopped for close").arg(recording.clip().pcm.size());
        QVERIFY2(log.contains(ended), qPrintable(log.join('\n')));
        QCOMPARE(prompter.titles(), QStringList({"Project", "WAV"}));
        QCOMPARE(prompter.messageTexts(), QStringList({"Unsaved changes", "The current recording has not been saved."}));

        // Discard closes.
        prompter.answerButton(QMessageBox::Discard);
        // The second close asks both questions again; Discard at both lets it return true.
        prompter.answerButton(QMessageBox::Discard);
        QVERIFY(w.close());
        feeder.stop();
    }

    // Playback is running when close is asked for; close must stop it and still succeed.
    void playbackIsStoppedForClose()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.wav");
        QString error;
        // Three seconds of audio keep playback going for the whole time between start and close.
        QVERIFY(writePcm16WavFile(path, PcmClip{16000, 1, testpcm::sine(440, 6000, 3.0)}, &error));
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QStringList log;
        connect(&w.workbench(), &Workbench::logLine, this, [&log](const QString &line) { log << line; });
        // The queued text answers the file question that openClip asks.
        prompter.answerText(path);
        w.recording().openClip();
        QVERIFY(w.workbench().audio().startPlayback(w.workbench().audio().clip()).started);
        QVERIFY(w.close());
        QVERIFY(!w.workbench().audio().isPlaying());
        // The stop reason is the last line logged, so nothing else is logged after it.
        QCOMPARE(log.last(), QString("Stopped for close"));
    }

    // A running live test is stopped by close even when a later check refuses the close.
    void liveTestIsStoppedBeforeLaterRefusals()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(testpcm::sine(300, 500, 3.0));
        w.findChild<QPushButton *>("liveContinuous")->click();
        QVERIFY(w.liveTest().session().isRunning());
        QSignalSpy heard(&w.workbench().audio(), &AudioPort::pcmBlock);
        // Waiting for the first pcmBlock proves the live input is delivering audio before close is
        // tried.
        QVERIFY(heard.wait(3000));
        QVERIFY(w.workbench().busy().liveTest);
        // Holding a Probe token keeps another activity open, which makes close return false with
        // one "Training diagnostic" message.
        const ActivityToken probe = w.workbench().activities().tryBegin(Activity::Probe);
        QVERIFY(probe);
        w.show();
        QVERIFY(!w.close());
        QVERIFY(!w.liveTest().session().isRunning());
        QVERIFY(!w.workbench().busy().liveTest);
        QCOMPARE(prompter.titles(), QStringList{"Training diagnostic"});
        QVERIFY(!w.workbench().audio().isMonitorRunning());
        // The stopped input is deleted from the event loop, as the application's loop does before it ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    // A single virtual microphone serves every test function; init resets it and cleanup drains
    // it.
    VirtualMic m_mic;
};

QTEST_MAIN(WindowCloseE2eTest)
#include "tst_window_close_e2e.moc"
