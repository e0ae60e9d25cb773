// Closing the main window while the Recording tab records or plays (virtual microphone and speaker).

#include "MicFeeder.h"
#include "RecordingHarness.h"

#include "app/MainWindow.h"
#include "audio/WavCodec.h"

#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

class WindowCloseE2eTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsEmpty("SONAVEX_MIC_FIFO"))
            QSKIP("PULSE_SERVER is not set: no virtual microphone (make test starts one)");
        m_fifo = qEnvironmentVariable("SONAVEX_MIC_FIFO");
        QVERIFY(m_settings.isValid());
        isolateSettings(m_settings);
    }

    void init()
    {
        QSettings().clear();
        MicFeeder::drain(m_fifo);
    }

    void cleanup() { MicFeeder::drain(m_fifo); }

    void recordingIsFinishedForCloseThenTheUnsavedClipIsAskedAbout()
    {
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QStringList log;
        connect(&w.workbench(), &Workbench::logLine, this, [&log](const QString &line) { log << line; });
        RecordingTab &recording = w.recording();
        w.findChild<QSpinBox *>("wavLimit")->setValue(10);
        MicFeeder feeder(m_fifo, 32000);
        feeder.start(testpcm::sine(700, 5000, 2.0));
        w.findChild<QPushButton *>("wavRecord")->click();
        QVERIFY(recording.isClipRecording());
        QTRY_VERIFY_WITH_TIMEOUT(recording.clip().pcm.size() >= 8192, 3000);

        // Cancel at the clip question keeps the window open; the capture has already ended.
        prompter.answerButton(QMessageBox::Cancel);
        QVERIFY(!w.close());
        QVERIFY(!recording.isClipRecording());
        const QString ended = QString("WAV REC ended: %1 bytes | Stopped for close").arg(recording.clip().pcm.size());
        QVERIFY2(log.contains(ended), qPrintable(log.join('\n')));
        QCOMPARE(prompter.messageTexts(), QStringList({"The current recording has not been saved."}));

        // Discard closes.
        prompter.answerButton(QMessageBox::Discard);
        QVERIFY(w.close());
        feeder.stop();
    }

    void playbackIsStoppedForClose()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.wav");
        QString error;
        QVERIFY(writePcm16WavFile(path, PcmClip{16000, 1, testpcm::sine(440, 6000, 3.0)}, &error));
        ScriptedPrompter prompter;
        MainWindow w(&prompter);
        QStringList log;
        connect(&w.workbench(), &Workbench::logLine, this, [&log](const QString &line) { log << line; });
        prompter.answerText(path);
        w.recording().openClip();
        QVERIFY(w.recording().startPlayback(w.recording().clip()));
        QVERIFY(w.close());
        QVERIFY(!w.recording().isPlaying());
        QCOMPARE(log.last(), QString("Stopped for close"));
    }

private:
    QTemporaryDir m_settings;
    QString m_fifo;
};

QTEST_MAIN(WindowCloseE2eTest)
#include "tst_window_close_e2e.moc"
