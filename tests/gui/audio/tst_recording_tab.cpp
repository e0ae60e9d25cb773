// The Recording tab offscreen on made-up devices: listing, format display, refusals, WAV files.

#include "FakeAudioDevices.h"
#include "RecordingHarness.h"

#include "audio/WavCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Builds a catalog with the given names and defaults but no formats and no descriptions. Until a
// test fills formats, every device supports nothing, and FakeDevice's preferredFormat() returns a
// default QAudioFormat.
std::unique_ptr<FakeAudioDevices> devices(QStringList inputs, QString defaultInput, QStringList outputs = {},
                                          QString defaultOutput = {})
{
    auto catalog = std::make_unique<FakeAudioDevices>();
    catalog->inputs = std::move(inputs);
    catalog->defaultInput = std::move(defaultInput);
    catalog->outputs = std::move(outputs);
    catalog->defaultOutput = std::move(defaultOutput);
    return catalog;
}

// Reads a label's text through the harness by object name, so the assertions below stay one line
// each.
QString text(const RecordingHarness &h, const char *label)
{
    return h.widget<QLabel>(label)->text();
}

// Reports whether the named control accepts input, which is how these tests see what the tab
// allows at the moment.
bool enabled(const RecordingHarness &h, const char *name)
{
    return h.widget<QWidget>(name)->isEnabled();
}

// The title the tab uses for its WAV refusals and questions.
const char kWavTitle[] = "WAV";

} // namespace

class RecordingTabTest : public QObject
{
    Q_OBJECT

private slots:
    // Settings are isolated once for the test case; m_settings is a member, so the directory lives
    // until the test case ends.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        isolateSettings(m_settings);
    }

    // Runs before each test so every harness starts without remembered devices or limits.
    void init() { QSettings().clear(); }

    // The remembered "Mic B" wins over the catalog default "Mic A". Only "Mic B" gets a format, so
    // the displayed format and the enabled buttons show that the remembered device is the one
    // negotiated. Listing logs exactly one line.
    void rememberedDeviceIsSelected()
    {
        QSettings().setValue("audio/inputDevice", "Mic B");
        auto catalog = devices({"Mic A", "Mic B"}, "Mic A");
        catalog->formats["Mic B"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentText(), QString("Mic B"));
        QCOMPARE(h.log, QStringList({"Audio: 2 input device(s) found"}));
        QCOMPARE(text(h, "audioActual"), QString("16000 Hz | mono | PCM S16 LE"));
        QCOMPARE(text(h, "audioError"), QString("None"));
        QCOMPARE(text(h, "audioState"), QString("Stopped"));
        QCOMPARE(text(h, "audioFormatNote"), QString("Preferred format available. No software conversion."));
        QVERIFY(enabled(h, "audioStart"));
        QVERIFY(!enabled(h, "audioStop"));
        QVERIFY(enabled(h, "wavRecord"));
    }

    // Combo items show the description when there is one. The device name rides along in the
    // tool-tip role, and that name is what is selected and stored.
    void devicesAreListedByDescriptionAndRememberedByName()
    {
        QSettings().setValue("audio/outputDevice", "sink.b");
        auto catalog = devices({"src.a", "src.b"}, "src.a", {"sink.a", "sink.b"}, "sink.a");
        catalog->descriptions = {{"src.b", "USB headset"}, {"sink.b", "Speakers"}};
        catalog->formats["src.b"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        auto *input = h.widget<QComboBox>("audioDevice");
        QCOMPARE(input->itemText(0), QString("src.a")); // no description: the name
        QCOMPARE(input->itemText(1), QString("USB headset"));
        // The device name is kept with the item, so the description is only display text.
        QCOMPARE(input->itemData(1, Qt::ToolTipRole).toString(), QString("src.b"));
        input->setCurrentIndex(1);
        // Picking the described item selects and stores "src.b", not "USB headset".
        QCOMPARE(h.audio().inputName(), QString("src.b"));
        QCOMPARE(QSettings().value("audio/inputDevice").toString(), QString("src.b"));
        auto *output = h.widget<QComboBox>("wavOutput");
        // The remembered output "sink.b" is selected over the default "sink.a" and is shown as its
        // description.
        QCOMPARE(output->currentText(), QString("Speakers"));
        QCOMPARE(h.audio().outputName(), QString("sink.b"));

        // The remembered name finds its device again after a refresh.
        h.widget<QPushButton>("audioRefresh")->click();
        QCOMPARE(input->currentText(), QString("USB headset"));
        QCOMPARE(h.audio().inputName(), QString("src.b"));
    }

    // A remembered name missing from the list is logged before the device count, and the catalog
    // default "Mic B" is selected instead.
    void vanishedDeviceIsReportedAndReplacedByTheDefault()
    {
        QSettings().setValue("audio/inputDevice", "Gone");
        RecordingHarness h(devices({"Mic A", "Mic B"}, "Mic B"));
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentText(), QString("Mic B"));
        QCOMPARE(h.log, QStringList({"Audio: previous microphone not available: Gone", "Audio: 2 input device(s) found"}));
        // Listing does not store the replacement; only a change of selection does.
        QCOMPARE(QSettings().value("audio/inputDevice").toString(), QString("Gone"));
        // A user's choice does overwrite the stale name.
        h.widget<QComboBox>("audioDevice")->setCurrentIndex(0);
        QCOMPARE(QSettings().value("audio/inputDevice").toString(), QString("Mic A"));
    }

    // "Other" is not among the inputs, so the combo falls back to index 0.
    void withoutADefaultTheFirstEntryIsSelected()
    {
        RecordingHarness h(devices({"Mic A", "Mic B"}, "Other"));
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentIndex(), 0);
    }

    // After the user picks "Mic B", a refresh keeps it rather than returning to the default "Mic
    // A". Each listing logs one count line, so there are two after the refresh.
    void refreshKeepsTheCurrentSelection()
    {
        RecordingHarness h(devices({"Mic A", "Mic B"}, "Mic A"));
        h.widget<QComboBox>("audioDevice")->setCurrentIndex(1);
        h.widget<QPushButton>("audioRefresh")->click();
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentText(), QString("Mic B"));
        QCOMPARE(h.log.count("Audio: 2 input device(s) found"), 2);
    }

    // With no inputs, the combo has no current index (-1), and the tab shows the reason and
    // disables starting and recording.
    void emptyDeviceListLeavesNothingToStart()
    {
        RecordingHarness h(devices({}, QString()));
        QCOMPARE(h.widget<QComboBox>("audioDevice")->currentIndex(), -1);
        QCOMPARE(text(h, "audioError"), QString("No input device"));
        QCOMPARE(text(h, "audioActual"), QString("Unavailable (PCM16 mono/stereo required)"));
        QCOMPARE(text(h, "audioFormatNote"), QString("Connect a compatible microphone and press Refresh."));
        QVERIFY(!enabled(h, "audioStart"));
        QVERIFY(!enabled(h, "wavRecord"));
        QCOMPARE(h.log, QStringList({"Audio: 0 input device(s) found"}));
        // Called directly, past the disabled button, startMonitor still refuses and adds no log
        // line: the log keeps only the listing line.
        QVERIFY(!h.tab->startMonitor());
        QCOMPARE(h.log.size(), 1);
    }

    // "Studio" lists 48000 Hz stereo first and 44100 Hz mono second, and the display shows the
    // 44100 Hz mono one. "Old" has no formats. "Preferred" has exactly the preferred format.
    void formatDisplayFollowsTheSelection()
    {
        auto catalog = devices({"Studio", "Old", "Preferred"}, "Studio");
        catalog->formats["Studio"] = {pcm16Format(48000, 2), pcm16Format(44100, 1)};
        catalog->formats["Preferred"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        QCOMPARE(text(h, "audioActual"), QString("44100 Hz | mono | PCM S16 LE"));
        QCOMPARE(text(h, "audioError"), QString("None"));
        QCOMPARE(text(h, "audioFormatNote"), QString("Alternative input format: raw PCM only. Mono conversion / "
                                                     "resampling will be implemented in a later step."));
        // Moving to a device with no PCM16 format disables starting and recording.
        h.widget<QComboBox>("audioDevice")->setCurrentIndex(1);
        QCOMPARE(text(h, "audioActual"), QString("Unavailable (PCM16 mono/stereo required)"));
        QCOMPARE(text(h, "audioError"), QString("No compatible PCM16 format"));
        QVERIFY(!enabled(h, "audioStart"));
        QVERIFY(!enabled(h, "wavRecord"));
        // Moving to "Preferred" negotiates exactly that format and stores the name.
        h.widget<QComboBox>("audioDevice")->setCurrentIndex(2);
        QCOMPARE(h.audio().negotiatedFormat(), preferredPcm16Format());
        QVERIFY(enabled(h, "audioStart"));
        QCOMPARE(QSettings().value("audio/inputDevice").toString(), QString("Preferred"));
    }

    // The device offers the preferred format, so the button is enabled. The fake device cannot be
    // opened, so the click fails like a vanished device.
    void startFailureIsShownAndLogged()
    {
        auto catalog = devices({"Mic"}, "Mic");
        catalog->formats["Mic"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        h.widget<QPushButton>("audioStart")->click();
        const QString error("No compatible PCM16 input format. Refresh devices or select another microphone.");
        QVERIFY(!h.audio().isMonitorRunning());
        QCOMPARE(text(h, "audioState"), QString("Start failed"));
        QCOMPARE(text(h, "audioError"), error);
        // The same text appears in the error label and in the log, where it gets the "Audio ERROR:
        // " prefix.
        QCOMPARE(h.log.last(), "Audio ERROR: " + error);
        // Start stays enabled after a failure, so the user can retry.
        QVERIFY(enabled(h, "audioStart"));
    }

    void voiceCaptureBlocksTheMonitor()
    {
        auto catalog = devices({"Mic"}, "Mic");
        catalog->formats["Mic"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        // The token is held in a named local to the end of the test, while the monitor start is
        // tried.
        const ActivityToken voice = h.workbench.activities().tryBegin(Activity::VoiceCapture);
        // The refusal leaves the state at "Stopped" and logs nothing beyond the listing line.
        QVERIFY(!h.tab->startMonitor());
        QCOMPARE(text(h, "audioState"), QString("Stopped"));
        QCOMPARE(h.log.size(), 1);
    }

    // The root is shown because isVisible() is false for any widget whose window is not shown. The
    // statistics group and limits label appear only once the diagnostics box is checked.
    void diagnosticsCheckBoxShowsStatisticsAndLimits()
    {
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.root.show();
        auto *stats = h.widget<QGroupBox>("audioStatsGroup");
        QCOMPARE(stats->title(), QString("PCM stream statistics — current / last run"));
        QVERIFY(!stats->isVisible());
        QVERIFY(!h.widget<QLabel>("audioLimits")->isVisible());
        h.widget<QCheckBox>("showAudioDiagnostics")->setChecked(true);
        QVERIFY(stats->isVisible());
        QVERIFY(h.widget<QLabel>("audioLimits")->isVisible());
        QCOMPARE(text(h, "audioStatLastBlock"), QString("No data yet"));
        QCOMPARE(text(h, "audioStatRate"), QString("0 / 0 B/s"));
        QCOMPARE(h.widget<QLabel>("audioRequested")->toolTip(),
                 QString("Preferred KWS input: 16000 Hz, mono, signed PCM16 little endian."));
    }

    // Before any capture, the meters show placeholders. The span combo offers 5 choices, with "1
    // s" current, and the RMS meter runs to 80.
    void monitorStartsStoppedAndEmpty()
    {
        RecordingHarness h(devices({"Mic"}, "Mic"));
        QCOMPARE(text(h, "signalStatus"), QString("Stopped"));
        QCOMPARE(text(h, "rmsValue"), QString("-- dBFS"));
        QCOMPARE(text(h, "peakValue"), QString("-- dBFS"));
        QCOMPARE(text(h, "signalDetail"), QString("200 ms window | No samples"));
        QCOMPARE(text(h, "clipStatus"), QString("CLIP: --"));
        auto *span = h.widget<QComboBox>("signalSpan");
        QCOMPARE(span->count(), 5);
        QCOMPARE(span->currentText(), QString("1 s"));
        QCOMPARE(h.widget<QComboBox>("signalChannel")->currentText(), QString("CH 1"));
        QCOMPARE(h.widget<QProgressBar>("rmsMeter")->maximum(), 80);
    }

    // The clip is 2205 stereo PCM16 frames of 4 bytes each, which is 8820 bytes and 2205 / 22050 =
    // 0.100 s, as the info line below shows.
    void openedWavBecomesTheClip()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("take.wav");
        QString error;
        QVERIFY(writePcm16WavFile(path, PcmClip{22050, 2, QByteArray(4 * 2205, '\x01')}, &error));
        RecordingHarness h(devices({"Mic"}, "Mic", {"Out"}, "Out"));
        // With the dataset path set to the temporary directory, the open dialog should start
        // there.
        editDatasetPath(h.workbench.project(), dir.path());
        QCOMPARE(text(h, "wavRecState"), QString("No clip"));
        QCOMPARE(text(h, "wavInfo"), QString("No clip in memory"));
        QVERIFY(!enabled(h, "wavSave"));

        // The queued text is what the next file dialog returns, here the file just written.
        h.prompter.answerText(path);
        h.widget<QPushButton>("wavOpen")->click();
        QCOMPARE(h.prompter.shown().last().title, QString("Open PCM16 WAV"));
        // The dialog's recorded text is its starting folder.
        QCOMPARE(h.prompter.shown().last().text, dir.path()); // starts in the default folder
        QCOMPARE(h.audio().clip().sampleRate, 22050u);
        QCOMPARE(h.audio().clip().channels, 2u);
        QCOMPARE(h.audio().clip().pcm, QByteArray(4 * 2205, '\x01'));
        QCOMPARE(text(h, "wavRecState"), QString("Ready"));
        QCOMPARE(text(h, "wavInfo"), "22050 Hz | stereo | PCM S16 LE | 0.100 s | 8820 B\n"
                                         + QDir::toNativeSeparators(path) + " | Loaded from WAV");
        QCOMPARE(h.log.last(), "WAV opened: " + path);
        // A clip loaded from a file counts as saved, so Save and Play are enabled, and Stop play
        // stays disabled since nothing plays.
        QVERIFY(!h.audio().isClipUnsaved());
        QVERIFY(enabled(h, "wavSave"));
        QVERIFY(enabled(h, "wavPlay"));
        QVERIFY(!enabled(h, "wavStopPlay"));
    }

    // An empty content with size 0 means that the test builds a float WAV itself. The "too large"
    // row writes nothing and grows the file to 68157441 bytes: 64 MiB (67108864) plus 1 MiB
    // (1048576) plus one byte.
    void badWavFilesAreRefusedWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size"); // resize to this many bytes when not 0
        QTest::addColumn<QString>("message");
        QTest::newRow("not riff") << QByteArray("hello, this is not audio") << qint64(0)
                                  << QString("Not a RIFF/WAVE file");
        QTest::newRow("float") << QByteArray() << qint64(0)
                               << QString("Only uncompressed integer PCM16 WAV is supported");
        QTest::newRow("too large") << QByteArray() << qint64(68157441)
                                   << QString("File exceeds the A05 memory limit (64 MiB PCM plus 1 MiB headers). ");
    }

    void badWavFilesAreRefusedWithTheirMessage()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.wav");
        if (content.isEmpty() && size == 0) {
            // A valid header for 16000 Hz mono with 4 data bytes, followed by those 4 zero bytes,
            // so only the format tag is wrong.
            content = buildPcm16WavHeader(16000, 1, 4) + QByteArray(4, '\0');
            // Byte 20 is the low byte of the fmt chunk's format tag: 12 bytes of RIFF header, then
            // 8 bytes of chunk header.
            content[20] = 3; // IEEE float
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Resizing past the written end lengthens the file, so the size check sees the full
        // length.
        if (size > 0)
            QVERIFY(file.resize(size));
        file.close();

        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(path);
        h.widget<QPushButton>("wavOpen")->click();
        // Each bad file gives exactly one message, shown under the WAV title, and leaves the clip
        // empty.
        QCOMPARE(h.prompter.titles().last(), QString(kWavTitle));
        QCOMPARE(h.prompter.messageTexts(), QStringList({message}));
        QVERIFY(h.audio().clip().isEmpty());
    }

    // The exact wording for a missing file is not fixed here; the test only requires one non-empty
    // message under the WAV title.
    void missingFileShowsTheFileError()
    {
        QTemporaryDir dir;
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(dir.filePath("absent.wav"));
        h.tab->openClip();
        QCOMPARE(h.prompter.titles().last(), QString(kWavTitle));
        QCOMPARE(h.prompter.messageTexts().size(), 1);
        QVERIFY(!h.prompter.messageTexts().first().isEmpty());
    }

    // Opening a FIFO for reading blocks until a writer appears, so the test would hang unless the
    // tab refuses non-regular files before reading them.
    void pipeIsRefusedWithoutBlocking()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.wav");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(fifo);
        h.tab->openClip();
        QCOMPARE(h.prompter.titles().last(), QString(kWavTitle));
        QCOMPARE(h.prompter.messageTexts(), QStringList{"Not a regular file"});
        QVERIFY(h.audio().clip().isEmpty());
    }

    // A 16000 Hz mono clip of 64 bytes is opened first, so each save below has a clip to write.
    void saveRulesForNamesAndExistingFiles()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source.wav");
        QString error;
        const PcmClip clip{16000, 1, QByteArray(64, '\x07')};
        QVERIFY(writePcm16WavFile(source, clip, &error));
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(source);
        h.tab->openClip();

        // The dialog proposes the clip's own path and a name without extension gets ".wav".
        h.prompter.clear();
        // clear() drops earlier answers and recorded prompts. "named" has no extension, so the
        // file should appear as "named.wav".
        h.prompter.answerText(dir.filePath("named"));
        QVERIFY(h.tab->saveClip());
        QCOMPARE(h.prompter.shown().first().title, QString("Save PCM16 WAV"));
        QCOMPARE(h.prompter.shown().first().text, source);
        QVERIFY(QFile::exists(dir.filePath("named.wav")));
        QCOMPARE(h.log.last(), "WAV saved: " + dir.filePath("named.wav"));
        // The second line of the info label now shows the new path.
        QCOMPARE(text(h, "wavInfo").section('\n', 1), QDir::toNativeSeparators(dir.filePath("named.wav")) + " | Loaded from WAV");

        // Next to a sidecar: a managed dataset sample.
        QFile sidecar(dir.filePath("sample.json"));
        // An empty sample.json beside sample.wav marks it as a managed dataset sample, so the save
        // is refused and nothing is written.
        QVERIFY(sidecar.open(QIODevice::WriteOnly));
        sidecar.close();
        h.prompter.clear();
        h.prompter.answerText(dir.filePath("sample.wav"));
        QVERIFY(!h.tab->saveClip());
        QCOMPARE(h.prompter.messageTexts(),
                 QStringList({"Cannot overwrite a managed dataset sample. Save under a different name."}));
        QVERIFY(!QFile::exists(dir.filePath("sample.wav")));

        // Relative names are refused.
        h.prompter.clear();
        // A bare file name is refused with its own message before anything is written.
        h.prompter.answerText("relative.wav");
        QVERIFY(!h.tab->saveClip());
        QCOMPARE(h.prompter.messageTexts(), QStringList({"Select an absolute file path."}));

        // An existing file is replaced only after Yes.
        QFile other(dir.filePath("other.wav"));
        // "keep" is the marker that the refused overwrite must leave in place.
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep");
        other.close();
        h.prompter.clear();
        h.prompter.answerText(other.fileName());
        QVERIFY(!h.tab->saveClip()); // the question's default is No
        QCOMPARE(h.prompter.shown().last().title, QString(kWavTitle));
        QCOMPARE(h.prompter.shown().last().text, "Overwrite existing WAV?\n" + other.fileName());
        QCOMPARE(h.prompter.shown().last().defaultButton, QMessageBox::No);
        // The file still holds only "keep" after the refusal.
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("keep"));
        other.close();
        h.prompter.answerText(other.fileName());
        // A path and a Yes are queued, so this save passes the overwrite question.
        h.prompter.answerButton(QMessageBox::Yes);
        QVERIFY(h.tab->saveClip());
        QVERIFY(other.open(QIODevice::ReadOnly));
        // The replaced file is the header for 16000 Hz mono with 64 data bytes, followed by the
        // clip's bytes.
        QCOMPARE(other.readAll(), buildPcm16WavHeader(16000, 1, 64) + clip.pcm);

        // Cancelling the dialog saves nothing.
        h.prompter.clear();
        // After clear() no answer is queued, which the tab takes as a cancelled dialog.
        QVERIFY(!h.tab->saveClip());
    }

    // The target's folders do not exist, so the write fails. The titles show the save dialog
    // followed by one "WAV save" error.
    void failedWriteKeepsTheClipAndShowsTheError()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath("source.wav");
        QString error;
        QVERIFY(writePcm16WavFile(source, PcmClip{16000, 1, QByteArray(64, '\x07')}, &error));
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(source);
        h.tab->openClip();
        h.prompter.clear();
        h.prompter.answerText(dir.filePath("no/such/folder/x.wav"));
        QVERIFY(!h.tab->saveClip());
        QCOMPARE(h.prompter.titles(), QStringList({"Save PCM16 WAV", "WAV save"}));
        // The clip in memory keeps its 64 bytes after the failed write.
        QCOMPARE(h.audio().clip().pcm.size(), 64);
    }

    // The clip is 48000 Hz stereo. The default output "Headset" takes only 44100 Hz stereo, so
    // playback is refused with a message before any device is opened.
    void playbackNeedsAnOutputThatTakesTheExactFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("stereo.wav");
        QString error;
        QVERIFY(writePcm16WavFile(path, PcmClip{48000, 2, QByteArray(400, '\0')}, &error));
        auto catalog = devices({"Mic"}, "Mic", {"Speaker", "Headset"}, "Headset");
        catalog->formats["Speaker"] = {pcm16Format(48000, 2)};
        catalog->formats["Headset"] = {pcm16Format(44100, 2)};
        RecordingHarness h(std::move(catalog));
        QCOMPARE(h.widget<QComboBox>("wavOutput")->currentText(), QString("Headset"));
        h.prompter.answerText(path);
        h.tab->openClip();
        h.prompter.clear();
        h.widget<QPushButton>("wavPlay")->click();
        QCOMPARE(h.prompter.titles(), QStringList({"WAV playback"}));
        QCOMPARE(h.prompter.messageTexts(),
                 QStringList({"The selected output does not support this exact PCM format. No resampling is "
                              "implemented yet. Try another output device."}));
        QVERIFY(!h.audio().isPlaying());

        // The null device behind "Speaker" cannot be opened: the start fails and is reported.
        h.prompter.clear();
        // "Speaker" takes exactly 48000 Hz stereo, so the format check passes and the choice is
        // stored by name.
        h.widget<QComboBox>("wavOutput")->setCurrentIndex(0);
        QCOMPARE(QSettings().value("audio/outputDevice").toString(), QString("Speaker"));
        // The fake device cannot be opened, so the start fails. The failure is reported three
        // ways: a message, the state label and the log.
        h.widget<QPushButton>("wavPlay")->click();
        QVERIFY(!h.audio().isPlaying());
        QCOMPARE(h.prompter.messageTexts(), QStringList({"Cannot start audio output."}));
        QCOMPARE(text(h, "wavRecState"), QString("Playback start failed"));
        QCOMPARE(h.log.last(), QString("Playback start failed"));
        // Playback failure leaves the Start button's state matching whether the input's negotiated
        // format is usable.
        QVERIFY(enabled(h, "audioStart") == isUsablePcm16Format(h.audio().negotiatedFormat()));
    }

    // The output is restored on its own: there are no inputs at all here.
    void rememberedOutputIsSelected()
    {
        QSettings().setValue("audio/outputDevice", "B");
        RecordingHarness h(devices({}, {}, {"A", "B"}, "A"));
        QCOMPARE(h.widget<QComboBox>("wavOutput")->currentText(), QString("B"));
    }

    // The catalog has no outputs, so Play is disabled. A direct startPlayback call with the loaded
    // clip does not start either.
    void withoutOutputsNothingPlays()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mono.wav");
        QString error;
        QVERIFY(writePcm16WavFile(path, PcmClip{16000, 1, QByteArray(400, '\0')}, &error));
        RecordingHarness h(devices({"Mic"}, "Mic"));
        h.prompter.answerText(path);
        h.tab->openClip();
        QVERIFY(!enabled(h, "wavPlay"));
        QVERIFY(!h.audio().startPlayback(h.audio().clip()).started);
    }

    void guidedRecordingLocksTheRecorder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mono.wav");
        QString error;
        QVERIFY(writePcm16WavFile(path, PcmClip{16000, 1, QByteArray(400, '\0')}, &error));
        auto catalog = devices({"Mic"}, "Mic", {"Out"}, "Out");
        catalog->formats["Mic"] = {preferredPcm16Format()};
        RecordingHarness h(std::move(catalog));
        h.prompter.answerText(path);
        h.tab->openClip();
        // Entering the guided countdown locks every recorder control. The test refreshes the
        // recorder status after each phase change before reading the buttons.
        h.workbench.setGuidedPhase(GuidedPhase::Countdown);
        h.tab->refreshRecorderStatus();
        for (const char *name : {"wavRecord", "wavStopRecord", "wavLimit", "wavSave", "wavOpen", "wavPlay"})
            QVERIFY2(!enabled(h, name), name);
        h.prompter.clear();
        // While locked, saveClip refuses and openClip returns without showing any dialog.
        QVERIFY(!h.tab->saveClip());
        h.tab->openClip();
        QVERIFY(h.prompter.shown().isEmpty());
        // Back to Idle, the controls return. Stop record stays disabled, since nothing is
        // recording.
        h.workbench.setGuidedPhase(GuidedPhase::Idle);
        h.tab->refreshRecorderStatus();
        for (const char *name : {"wavRecord", "wavLimit", "wavSave", "wavOpen", "wavPlay"})
            QVERIFY2(enabled(h, name), name);
        QVERIFY(!enabled(h, "wavStopRecord"));
    }

    void limitIsRestoredAndStored()
    {
        // The stored limit is 500, but the spin box is expected to come back at 300.
        QSettings().setValue("wav/limit", 500);
        RecordingHarness h(devices({}, {}));
        auto *limit = h.widget<QSpinBox>("wavLimit");
        QCOMPARE(limit->value(), 300);
        // Changing the spin box writes the new value to "wav/limit" at once.
        limit->setValue(12);
        QCOMPARE(QSettings().value("wav/limit").toInt(), 12);
    }

private:
    // The temporary directory isolateSettings receives in initTestCase; the test case's settings
    // live inside it.
    QTemporaryDir m_settings;
};

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(RecordingTabTest)
#include "tst_recording_tab.moc"
