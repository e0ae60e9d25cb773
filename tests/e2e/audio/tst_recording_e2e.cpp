// The Recording tab on the virtual microphone and speaker of PulseAudio (tools/virtual-audio.sh).

#include "VirtualMic.h"
#include "RecordingHarness.h"

#include "audio/WavCodec.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {


// Reads the text of the label with the given object name, or fails when the harness has no such
// widget.
QString labelText(const RecordingHarness &h, const char *name)
{
    return h.widget<QLabel>(name)->text();
}

} // namespace

class RecordingE2eTest : public QObject
{
    Q_OBJECT

private slots:
    // With no virtual microphone the whole test case is skipped rather than failed.
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
    }

    // Each test starts from a reset microphone and leaves it drained, so bytes fed by one test
    // never reach the next.
    void init() { m_mic.reset(); }

    void cleanup() { m_mic.drain(); }

    void toneWordAndRailsReachStatisticsLevelsAndRailHits()
    {
        RecordingHarness h;
        // The virtual device offers the preferred format directly, so no conversion note is
        // expected.
        QCOMPARE(h.widget<QLabel>("audioActual")->text(), QString("16000 Hz | mono | PCM S16 LE"));
        QCOMPARE(h.widget<QLabel>("audioFormatNote")->text(),
                 QString("Preferred format available. No software conversion."));
        QVERIFY(h.tab->startMonitor());
        QVERIFY(h.log.contains("Audio started: " + h.audio().inputName() + " | 16000 Hz | mono | PCM S16 LE"));
        // Before any bytes arrive, the signal status waits rather than reporting a stale stream.
        QCOMPARE(labelText(h, "signalStatus"), QString("Waiting for PCM"));

        // A 1 kHz sine of amplitude 16384 peaks at exactly 0.5 FS (-6.0 dBFS); its RMS is -9.0 dBFS.
        const QByteArray tone = testpcm::sine(1000, 16384, 2.2);
        // The feeder writes at the device's real byte rate, which is what the measured rate is
        // later compared against.
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(tone);
        // Waits until every tone byte has been counted before reading the level labels.
        QTRY_VERIFY_WITH_TIMEOUT(h.audio().statistics().bytes >= tone.size(), 6000);
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, "rmsValue"), QString("-9.0 dBFS"), 1000);
        QCOMPARE(labelText(h, "peakValue"), QString("-6.0 dBFS"));
        QCOMPARE(labelText(h, "signalStatus"), QString("Live"));
        QCOMPARE(labelText(h, "clipStatus"), QString("CLIP: 0 / 0 session"));
        // The second rate interval lay inside the steady feed (blocks of 4096 bytes make it coarse).
        const double measured = h.audio().statistics().measuredRate;
        const double expected = VirtualMic::kBytesPerSecond;
        // Accepts a measured rate within 25 % of the nominal one either way.
        QVERIFY2(measured > 0.75 * expected && measured < 1.25 * expected, qPrintable(QString::number(measured)));

        // A spoken word, then 50 samples on each rail, then silence.
        const QByteArray word = testpcm::spokenWord("stop");
        QVERIFY2(!word.isEmpty(), "espeak-ng and sox are needed (tools/packages.txt)");
        // Fifty samples at each rail make 100 clipped samples, the session count checked below.
        const QByteArray rails = testpcm::constant(32767, 50) + testpcm::constant(-32768, 50);
        const QByteArray rest = word + rails + testpcm::constant(0, 8000);
        feeder.start(rest);
        // Mono S16 frames are two bytes each, so frames are total / 2 and the stop log gives
        // seconds as frames / 16000 to three decimals.
        const qint64 total = tone.size() + rest.size();
        QTRY_VERIFY_WITH_TIMEOUT(h.audio().statistics().bytes >= total, 10000);
        QTest::qWait(300); // nothing beyond what was written arrives
        const CaptureStatistics &stats = h.audio().statistics();
        QCOMPARE(stats.bytes, total);
        QCOMPARE(stats.frames, total / 2);
        QVERIFY(stats.blocks > 1);
        // A non-zero session clip count is expected to colour the label amber.
        QTRY_COMPARE(labelText(h, "clipStatus"), QString("CLIP: 0 / 100 session"));
        QCOMPARE(h.widget<QLabel>("clipStatus")->styleSheet(), QString("QLabel { color: #b77900; }"));
        QCOMPARE(labelText(h, "audioStatFrames"), QString::number(total / 2));
        QCOMPARE(labelText(h, "audioStatBytes"), QString::number(total));
        // The word raised the session peak above the tone's.
        QVERIFY(h.audio().monitorRing().levels(0, 200).sessionPeak == 1.0);

        h.audio().stopMonitor();
        QCOMPARE(h.log.last(), QString("Audio stopped: %1 frames, %2 bytes, %3 s PCM")
                                   .arg(total / 2)
                                   .arg(total)
                                   .arg(QString::number(total / 2 / 16000.0, 'f', 3)));
        QCOMPARE(labelText(h, "signalStatus"), QString("Stopped — frozen"));
        QCOMPARE(labelText(h, "audioState"), QString("Stopped"));
        QVERIFY(h.widget<QPushButton>("audioStart")->isEnabled());
        QVERIFY(!h.widget<QPushButton>("audioStop")->isEnabled());
    }

    void aReceiverMayStopTheMonitorInsideABlock()
    {
        RecordingHarness h;
        QStringList stoppingReasons;
        connect(&h.audio(), &AudioStation::monitorStopping, this,
                [&stoppingReasons](const QString &reason) { stoppingReasons << reason; });
        // Stops the monitor from inside the first pcmBlock receiver, before later receivers of the
        // same block run.
        connect(&h.audio(), &AudioStation::pcmBlock, this, [&h] { h.audio().stopMonitor("Clip complete"); });
        QVERIFY(h.tab->startMonitor());
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(testpcm::sine(250, 9000, 1.0));
        QTRY_VERIFY_WITH_TIMEOUT(!h.audio().isMonitorRunning(), 3000);
        feeder.stop();
        QCOMPARE(stoppingReasons, QStringList({"Clip complete"}));
        // Exactly one block was processed, so the stop took effect at once and no further block
        // was read.
        QCOMPARE(h.audio().statistics().blocks, 1);
        QCOMPARE(h.audio().monitorRing().count(), 0u); // the ring comes after the receiver that stopped
        QVERIFY(h.log.last().startsWith("Audio stopped: "));
        QVERIFY(h.log.last().endsWith(" | Clip complete"));
        // A stop with a reason is shown as a backend stop, with the reason as the error text.
        QCOMPARE(h.widget<QLabel>("audioState")->text(), QString("Stopped by backend"));
        QCOMPARE(h.widget<QLabel>("audioError")->text(), QString("Clip complete"));
    }

    void refreshWhileTheMonitorRunsDoesNothing()
    {
        RecordingHarness h;
        QVERIFY(h.tab->startMonitor());
        // Counts device listings before and after a refresh; a running monitor must leave the
        // count unchanged and the button disabled.
        const int listings = h.log.filter("input device(s) found").size();
        h.tab->refreshInputDevices();
        QCOMPARE(h.log.filter("input device(s) found").size(), listings);
        QVERIFY(!h.widget<QPushButton>("audioRefresh")->isEnabled());
        h.audio().stopMonitor();
    }

    void manualClipStopsAtItsLimitAndSurvivesSaveAndOpen()
    {
        QTemporaryDir dir;
        RecordingHarness h;
        editDatasetPath(h.workbench.project(), dir.path());
        h.widget<QSpinBox>("wavLimit")->setValue(1);
        // Changing the spin box stores the limit in the settings at once.
        QCOMPARE(QSettings().value("wav/limit").toInt(), 1);

        // Feeds more audio than the one-second limit allows, so the limit, not the end of input,
        // stops the clip.
        const QByteArray fed = testpcm::ramp(16000 * 2);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        h.widget<QPushButton>("wavRecord")->click();
        QVERIFY(h.audio().isMonitorRunning());
        QVERIFY(h.audio().isClipRecording());
        QCOMPARE(h.log.last(), QString("WAV recording started: 16000 Hz | mono | PCM S16 LE"));
        feeder.start(fed);
        QTRY_VERIFY_WITH_TIMEOUT(!h.audio().isClipRecording(), 5000);
        const PcmClip clip = h.audio().clip();
        // One second at 16000 Hz mono S16 is 16000 × 2 = 32000 bytes.
        QCOMPARE(clip.pcm.size(), 32000);
        QCOMPARE(clip.sampleRate, 16000u);
        QCOMPARE(clip.channels, 1u);
        QVERIFY(fed.indexOf(clip.pcm) >= 0); // a contiguous, unaltered slice of what the microphone got
        QCOMPARE(h.log.last(), QString("WAV REC ended: 32000 bytes | Duration / memory limit reached"));
        QCOMPARE(labelText(h, "wavRecState"), QString("Unsaved"));
        QVERIFY(h.audio().isClipUnsaved());
        feeder.stop();
        h.audio().stopMonitor();

        // The path has no extension; saving adds ".wav", as the file name checked below shows.
        const QString path = dir.filePath("take");
        h.prompter.answerText(path);
        h.widget<QPushButton>("wavSave")->click();
        QVERIFY(!h.audio().isClipUnsaved());
        QCOMPARE(labelText(h, "wavRecState"), QString("Ready"));
        QFile file(path + ".wav");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must be exactly a PCM16 header for 16000 Hz, one channel and 32000 data bytes,
        // followed by the clip's bytes.
        QCOMPARE(file.readAll(), buildPcm16WavHeader(16000, 1, 32000) + clip.pcm);

        // Clearing first shows that the reopened bytes come from the file, not from memory.
        h.audio().clearClip();
        h.prompter.answerText(path + ".wav");
        h.widget<QPushButton>("wavOpen")->click();
        QCOMPARE(h.audio().clip().pcm, clip.pcm);
        QCOMPARE(h.log.last(), "WAV opened: " + path + ".wav");
    }

    void unsavedClipIsAskedAboutAndSavedWhereTheUserChooses()
    {
        QTemporaryDir dir;
        RecordingHarness h; // no dataset path and no workspace: no default folder
        h.widget<QSpinBox>("wavLimit")->setValue(1);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(testpcm::ramp(24000));
        h.widget<QPushButton>("wavRecord")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!h.audio().isClipRecording(), 5000);
        feeder.stop();
        const QByteArray recorded = h.audio().clip().pcm;
        // The one-second limit again caps the clip at 32000 bytes.
        QCOMPARE(recorded.size(), 32000);

        // Recording again asks first; Cancel keeps the clip and records nothing.
        h.prompter.answerButton(QMessageBox::Cancel);
        h.widget<QPushButton>("wavRecord")->click();
        // Exactly one prompt appears, the unsaved-clip question, and Cancel stops the new
        // recording from starting.
        QCOMPARE(h.prompter.shown().size(), 1);
        const ScriptedPrompter::Shown question = h.prompter.shown().first();
        QCOMPARE(question.title, QString("WAV"));
        QCOMPARE(question.text, QString("The current recording has not been saved."));
        QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        QCOMPARE(question.defaultButton, QMessageBox::Save);
        QVERIFY(!h.audio().isClipRecording());
        QCOMPARE(h.audio().clip().pcm, recorded);

        // Open WAV: Save is chosen, but the folder question is cancelled, so nothing is opened.
        h.prompter.clear();
        h.prompter.answerButton(QMessageBox::Save);
        h.tab->openClip();
        // The titles show the order of prompts; the clip stays unsaved because nothing was
        // written.
        QCOMPARE(h.prompter.titles(), QStringList({"WAV", "Choose an explicit WAV destination directory"}));
        QVERIFY(h.audio().isClipUnsaved());

        // Without a default folder the user names one; the proposed name is a time-stamped manual clip.
        h.prompter.clear();
        h.prompter.answerText(dir.path());
        QVERIFY(!h.tab->saveClip()); // the file dialog is cancelled
        // The last prompt shown carries the proposed file path built from the folder just
        // answered.
        const QString proposed = h.prompter.shown().last().text;
        // The proposal is the chosen folder followed by manual_, groups of 8, 6 and 3 digits
        // separated by underscores, and .wav.
        QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(dir.path())
                                    + "/manual_\\d{8}_\\d{6}_\\d{3}\\.wav$")
                     .match(proposed)
                     .hasMatch(),
                 qPrintable(proposed));
        // This time both the folder and the file name are scripted, so the save succeeds.
        h.prompter.answerText(dir.path());
        h.prompter.answerText(dir.filePath("kept.WAV"));
        QVERIFY(h.tab->saveClip());
        // The upper-case extension is kept as given rather than getting a second ".wav".
        QVERIFY(QFile::exists(dir.filePath("kept.WAV"))); // the extension test ignores case
        QVERIFY(!h.audio().isClipUnsaved());
        h.audio().stopMonitor();
    }

    void stoppingTheMonitorFinishesTheClip()
    {
        RecordingHarness h;
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(testpcm::sine(500, 3000, 3.0));
        h.widget<QPushButton>("wavRecord")->click();
        QVERIFY(h.audio().isClipRecording());
        // 8000 bytes is a quarter second of audio, so the clip has content before the monitor is
        // stopped.
        QTRY_VERIFY_WITH_TIMEOUT(h.audio().clip().pcm.size() >= 8000, 3000);
        QTRY_VERIFY(h.widget<QLabel>("wavRecState")->text().startsWith("REC "));
        QCOMPARE(h.widget<QProgressBar>("wavProgress")->format(), QString("Recording %p%"));
        h.widget<QPushButton>("audioStop")->click();
        feeder.stop();
        QVERIFY(!h.audio().isClipRecording());
        const QString ended = QString("WAV REC ended: %1 bytes | Monitor stopped").arg(h.audio().clip().pcm.size());
        QVERIFY(h.log.contains(ended));
        // The clip is finished and logged before the monitor's own stop line.
        QVERIFY(h.log.indexOf(ended) < h.log.indexOf(QRegularExpression("^Audio stopped: .*")));
        QCOMPARE(h.widget<QLabel>("audioState")->text(), QString("Stopped"));
    }

    void playbackRunsToTheNullSpeakerUntilFinished()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("tone.wav");
        QString error;
        // 0.6 s at 16000 Hz is 9600 frames, or 19200 bytes, the clip size checked after opening.
        QVERIFY(writePcm16WavFile(path, PcmClip{16000, 1, testpcm::sine(440, 8000, 0.6)}, &error));
        RecordingHarness h;
        QVERIFY(h.tab->startMonitor());
        h.prompter.answerText(path);
        h.widget<QPushButton>("wavOpen")->click();
        QCOMPARE(h.audio().clip().pcm.size(), 19200);

        h.widget<QPushButton>("wavPlay")->click();
        QVERIFY(h.audio().isPlaying());
        // Playback and the monitor exclude each other: starting playback stops the monitor and
        // disables its controls.
        QVERIFY(!h.audio().isMonitorRunning());
        QCOMPARE(h.log.last(), QString("WAV playback started; microphone monitor stopped."));
        QCOMPARE(labelText(h, "wavRecState"), QString("PLAY"));
        QVERIFY(!h.widget<QPushButton>("audioStart")->isEnabled());
        QVERIFY(!h.widget<QComboBox>("audioDevice")->isEnabled());
        QVERIFY(h.widget<QPushButton>("wavStopPlay")->isEnabled());

        // The 0.6 s tone should end well within the 5 s timeout, which re-enables the monitor and
        // play buttons.
        QTRY_COMPARE_WITH_TIMEOUT(labelText(h, "wavRecState"), QString("Playback finished"), 5000);
        QVERIFY(!h.audio().isPlaying());
        QCOMPARE(h.log.last(), QString("Playback finished"));
        QVERIFY(h.widget<QPushButton>("audioStart")->isEnabled());
        QVERIFY(h.widget<QPushButton>("wavPlay")->isEnabled());
    }

    void stallWatchdogWarnsOnceFinishesTheClipAndSeesTheStreamResume()
    {
        RecordingHarness h;
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        QVERIFY(h.tab->startMonitor());
        feeder.start(testpcm::sine(300, 4000, 0.5));
        QTRY_VERIFY_WITH_TIMEOUT(h.audio().statistics().bytes > 0, 3000);
        // A ten-second limit ensures the stall, not the limit, ends the clip.
        h.widget<QSpinBox>("wavLimit")->setValue(10);
        h.widget<QPushButton>("wavRecord")->click();
        QVERIFY(h.audio().isClipRecording());

        // The writer ends: the microphone delivers nothing at all.
        const QString warning("Audio WARNING: no PCM received for at least 2 seconds");
        // After the half-second feed ends, the watchdog warns once the 2 s stall is reached.
        QTRY_COMPARE_WITH_TIMEOUT(h.logCount(warning), 1, 5000);
        QTRY_COMPARE(labelText(h, "signalStatus"), QString("Stale — no recent PCM"));
        QCOMPARE(labelText(h, "audioError"), QString("No PCM for at least 2 s"));
        QCOMPARE(labelText(h, "rmsValue"), QString("-- dBFS"));
        // The stall ends the clip with exactly one end line, marked incomplete.
        QVERIFY(!h.audio().isClipRecording());
        const QStringList ended = h.log.filter(QRegularExpression("^WAV REC ended: "));
        QCOMPARE(ended.size(), 1);
        QVERIFY2(ended.first().endsWith(" | Incomplete: audio stream stalled or reported an error"),
                 qPrintable(h.log.join('\n')));
        // Waits half a second more to confirm the warning is not repeated while the stall goes on.
        QTest::qWait(500);
        QCOMPARE(h.logCount(warning), 1);

        // New input must be reported once as a resumed stream and bring the status back to Live.
        feeder.start(testpcm::sine(300, 4000, 0.5));
        QTRY_COMPARE_WITH_TIMEOUT(h.logCount("Audio: PCM stream resumed"), 1, 3000);
        QTRY_COMPARE(labelText(h, "signalStatus"), QString("Live"));
        feeder.stop();
        h.audio().stopMonitor();
    }

private:
    VirtualMic m_mic;
};

QTEST_MAIN(RecordingE2eTest)
#include "tst_recording_e2e.moc"
