// The Voice Analysis tab with records written into a temporary ./grab and a made-up microphone.

#include "VoiceTabHarness.h"
#include "../audio/FakeAudioDevices.h"
#include "../../unit/voice/SyntheticVoice.h"

#include "audio/FormatNegotiation.h"
#include "common/Settings.h"
#include "voice/ui/VoicePlot.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace {

// Fixed start time; the archive shows it to the second, and rowOf matches rows by it, so records
// in one test need distinct start times.
const QDateTime kFirstDay = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
constexpr int kRate = 16000;

// A single fake input, also the default, offering only the given formats.
std::unique_ptr<FakeAudioDevices> microphone(QList<QAudioFormat> formats)
{
    auto devices = std::make_unique<FakeAudioDevices>();
    devices->inputs = QStringList{QStringLiteral("Fake Mic")};
    devices->defaultInput = QStringLiteral("Fake Mic");
    devices->formats.insert(QStringLiteral("Fake Mic"), formats);
    return devices;
}

QString text(const VoiceTabHarness &h, const char *name)
{
    return h.widget<QLabel>(name)->text();
}

QString status(const VoiceTabHarness &h)
{
    return text(h, "vaStatus");
}

// Reads started_utc from the record, formats it as column 0 shows it, and returns the first row
// that matches, or -1 when none does.
int rowOf(const VoiceTabHarness &h, const QString &jsonPath)
{
    const QString started = voicefixture::readRecord(jsonPath).value("started_utc").toString();
    const QString shown = QDateTime::fromString(started, Qt::ISODateWithMs).toUTC().toString("yyyy-MM-dd HH:mm:ss");
    auto *table = h.widget<QTableWidget>("vaArchive");
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == shown)
            return row;
    return -1;
}

void selectRecord(VoiceTabHarness &h, const QString &jsonPath)
{
    h.widget<QTableWidget>("vaArchive")->selectRow(rowOf(h, jsonPath));
}

void selectAmbient(VoiceTabHarness &h, int index)
{
    h.widget<QComboBox>("vaAmbientReference")->setCurrentIndex(index);
}

void setInterval(VoiceTabHarness &h, double from, double to)
{
    h.widget<QDoubleSpinBox>("vaIntervalFrom")->setValue(from);
    h.widget<QDoubleSpinBox>("vaIntervalTo")->setValue(to);
}

std::vector<double> vowel(double f0, double seconds)
{
    // Synthetic vowel at amplitude 0.4 at 16 kHz.
    return synthetic::harmonicVowel(f0, kRate, seconds, 0.4);
}

} // namespace

class VoiceTabTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsAndDefaults()
    {
        VoiceTabHarness h;
        h.open();
        QCOMPARE(h.widget<QLineEdit>("vaSubject")->text(), QString("P01"));
        auto *duration = h.widget<QSpinBox>("vaDuration");
        QCOMPARE(duration->value(), 4);
        QCOMPARE(duration->minimum(), 2);
        QCOMPARE(duration->maximum(), 8);
        auto *stimulus = h.widget<QComboBox>("vaStimulus");
        QCOMPARE(stimulus->count(), 2);
        QCOMPARE(stimulus->itemText(0), QString("Vowel A"));
        QCOMPARE(stimulus->itemData(0).toString(), QString("A"));
        QCOMPARE(stimulus->itemText(1), QString("Ambient"));
        QCOMPARE(stimulus->itemData(1).toString(), QString("ambient"));
        QCOMPARE(h.widget<QLineEdit>("vaNotes")->placeholderText(), QString("20 cm; microphone settings; notes"));
        for (const char *name : {"vaRecord", "vaCancel", "vaRefresh", "vaOpenFolder", "vaAnalyze", "vaIntervalFull"})
            QVERIFY2(h.widget<QPushButton>(name), name);
        QCOMPARE(h.widget<QPushButton>("vaIntervalFull")->text(), QString("Full recording"));
        for (const char *name : {"vaWave", "vaPitch", "vaPhase", "vaHistory", "vaResidual", "vaAcorr"})
            QVERIFY2(h.widget<VoicePlot>(name), name);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->isReadOnly());
        // Sixteen trend metrics: the first is F0 mean and the last has the key peak_fs.
        QCOMPARE(h.widget<QComboBox>("vaTrendMetric")->count(), 16);
        QCOMPARE(h.widget<QComboBox>("vaTrendMetric")->itemText(0), QString("F0 mean (Hz)"));
        QCOMPARE(h.widget<QComboBox>("vaTrendMetric")->itemData(15).toString(), QString("peak_fs"));
        QCOMPARE(text(h, "vaIntro"), QString("Acoustic research / not diagnostic."));
        // No archive yet.
        QCOMPARE(h.widget<QTableWidget>("vaArchive")->rowCount(), 0);
        QCOMPARE(status(h), QString("No recordings in ./grab."));
        QVERIFY(!h.widget<VoicePlot>("vaPitch")->hasData());
    }

    // The stored values are read when the tab is built, so they are set before open().
    void storedSubjectAndDurationAreShown()
    {
        VoiceTabHarness h;
        settings::setValue(settings::key::voiceSubject, "S-17");
        settings::setValue(settings::key::voiceDuration, 6);
        h.open();
        QCOMPARE(h.widget<QLineEdit>("vaSubject")->text(), QString("S-17"));
        QCOMPARE(h.widget<QSpinBox>("vaDuration")->value(), 6);
    }

    // Situation codes: 0 holds LiveTest, 1 holds AdvancedRun, 2 sets the guided Review phase, 3
    // selects no input, 4 offers two other formats, 5 leaves a blank subject, 6 puts a file named
    // grab in the way.
    void recordRefusals_data()
    {
        QTest::addColumn<int>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("live test") << 0 << "Stop other recording, playback or training first (Recording tab).";
        QTest::newRow("training") << 1 << "Stop other recording, playback or training first (Recording tab).";
        QTest::newRow("guided") << 2 << "Stop other recording, playback or training first (Recording tab).";
        QTest::newRow("no microphone") << 3 << "Select microphone in Recording tab.";
        QTest::newRow("no research format") << 4 << "No supported PCM16 research format (8-96 kHz).";
        QTest::newRow("blank subject") << 5 << "Enter an anonymous subject code.";
        QTest::newRow("grab is a file") << 6 << "Cannot create ./grab; check working directory permissions.";
    }

    void recordRefusals()
    {
        QFETCH(int, situation);
        QFETCH(QString, message);
        // Only situation 4 gets the 22050 Hz mono and 11025 Hz stereo formats; every other case
        // gets 44.1 kHz stereo.
        const QList<QAudioFormat> formats =
            situation == 4 ? QList<QAudioFormat>{pcm16Format(22050, 1), pcm16Format(11025, 2)}
                           : QList<QAudioFormat>{pcm16Format(44100, 2)};
        VoiceTabHarness h(microphone(formats));
        if (situation != 3)
            h.workbench.audio().selectInput("Fake Mic");
        h.open();
        // A default token holds nothing; an assigned one keeps its activity held until the test
        // ends.
        ActivityToken running;
        if (situation == 0)
            running = h.workbench.activities().tryBegin(Activity::LiveTest);
        if (situation == 1)
            running = h.workbench.activities().tryBegin(Activity::AdvancedRun);
        if (situation == 2)
            h.workbench.setGuidedPhase(GuidedPhase::Review);
        if (situation == 5)
            h.widget<QLineEdit>("vaSubject")->setText("   ");
        if (situation == 6) {
            // An empty file named grab blocks the creation of the archive folder.
            QFile file("grab");
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        h.widget<QPushButton>("vaRecord")->click();
        QCOMPARE(status(h), message);
        QVERIFY(!h.tab->isCapturing());
        QVERIFY(!h.workbench.busy().voiceCapture);
        // A refused record never touches the tab lock.
        QCOMPARE(h.lockChanges, 0);
        // Subject and duration are stored only when a record is accepted.
        QVERIFY(!QSettings().contains("voice/subject"));
    }

    void captureCountsDownLocksAndEndsWithTheDeviceMessage()
    {
        // The made-up device offers 44.1 kHz stereo only, and cannot really be opened.
        VoiceTabHarness h(microphone({pcm16Format(44100, 2)}));
        h.workbench.audio().selectInput("Fake Mic");
        h.open();
        // The padded subject is trimmed before it is stored, which the later check for P09 shows.
        h.widget<QLineEdit>("vaSubject")->setText("  P09 ");
        h.widget<QSpinBox>("vaDuration")->setValue(3);
        h.widget<QPushButton>("vaRecord")->click();
        // The countdown first shows 2 s, and the status already names the only format the device
        // offers.
        QCOMPARE(status(h), QString("Get ready: 2 s \u2014 44100 Hz | stereo | PCM S16 LE"));
        QVERIFY(h.tab->isCapturing());
        QVERIFY(h.workbench.busy().voiceCapture);
        QVERIFY(h.otherTabsLocked);
        QCOMPARE(QSettings().value("voice/subject").toString(), QString("P09"));
        QCOMPARE(QSettings().value("voice/duration").toInt(), 3);
        for (const char *name : {"vaRecord", "vaRefresh", "vaAnalyze"})
            QVERIFY2(!h.widget<QPushButton>(name)->isEnabled(), name);
        QVERIFY(h.widget<QPushButton>("vaCancel")->isEnabled());
        // The archive folder is created when the record starts, before any capture.
        QVERIFY(QDir("grab").exists());

        // The countdown reaches 1 within 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(status(h).startsWith("Get ready: 1."), 1500);
        QTRY_VERIFY_WITH_TIMEOUT(!h.tab->isCapturing(), 4000);
        // Opening the fake device fails once the countdown ends; the capture stops with this
        // message and releases the lock.
        QCOMPARE(status(h), QString("No compatible PCM16 input format. Refresh devices or select another microphone."));
        QVERIFY(!h.workbench.busy().voiceCapture);
        QVERIFY(!h.otherTabsLocked);
        QVERIFY(h.widget<QPushButton>("vaRecord")->isEnabled());
        QVERIFY(!h.widget<QPushButton>("vaCancel")->isEnabled());
        // A failed capture leaves no file in the archive.
        QVERIFY(QDir("grab").entryList(QDir::Files).isEmpty());
    }

    void cancelAndTabChangeDiscardTheCapture_data()
    {
        QTest::addColumn<bool>("byTabChange");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << false << "Capture cancelled";
        QTest::newRow("tab change") << true << "Tab changed: capture cancelled";
    }

    void cancelAndTabChangeDiscardTheCapture()
    {
        QFETCH(bool, byTabChange);
        QFETCH(QString, message);
        VoiceTabHarness h(microphone({pcm16Format(48000, 1)}));
        h.workbench.audio().selectInput("Fake Mic");
        h.open();
        h.widget<QPushButton>("vaRecord")->click();
        QVERIFY(h.tab->isCapturing());
        if (byTabChange)
            h.tab->leaveTab();
        else
            h.widget<QPushButton>("vaCancel")->click();
        QVERIFY(!h.tab->isCapturing());
        QCOMPARE(status(h), message);
        QVERIFY(!h.workbench.busy().voiceCapture);
        QVERIFY(!h.otherTabsLocked);
        // After the 2 s countdown would have run out, no later status may overwrite the cancel
        // message.
        QTest::qWait(2300); // the countdown would have ended by now
        QCOMPARE(status(h), message);
        QVERIFY(QDir("grab").entryList(QDir::Files).isEmpty());
    }

    void archiveListsRecordsAndMarksThePreviousMethod()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 2.5), kRate, "A", kFirstDay, "P02");
        const QString b = voicefixture::saveRecord(synthetic::noise(0.01, 2 * kRate, 3), kRate, "ambient",
                                                   kFirstDay.addDays(1));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // An older result of the earlier pitch method.
        QJsonObject old = voicefixture::readRecord(a);
        // Replaces the analysis with one from method v1 and an F0 of 149.5; column 5 shows it as
        // 149.50 with a tooltip asking for new analysis.
        old["analysis"] = QJsonObject{{"method", "cycle-template-v1"}, {"metrics", QJsonObject{{"f0_mean_hz", 149.5}}}};
        QFile file(a);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(old).toJson());
        file.close();
        // A JSON file with another schema sits in grab and must not be listed, so the count stays
        // 2.
        QFile junk("grab/notes.json");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("{\"schema\": \"other/1\"}");
        junk.close();

        h.open();
        auto *table = h.widget<QTableWidget>("vaArchive");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Date / Time"));
        QCOMPARE(table->horizontalHeaderItem(7)->text(), QString("HNR* (dB)"));
        const int vowelRow = rowOf(h, a);
        QCOMPARE(table->item(vowelRow, 0)->text(), QString("2026-03-01 09:00:00"));
        QCOMPARE(table->item(vowelRow, 1)->text(), QString("P02"));
        QCOMPARE(table->item(vowelRow, 5)->text(), QString("149.50"));
        QCOMPARE(table->item(vowelRow, 0)->toolTip(), QString("Previous pitch method. Select Analyze to recalculate."));
        QCOMPARE(table->item(rowOf(h, b), 2)->text(), QString("ambient"));
        QVERIFY(table->item(rowOf(h, b), 0)->toolTip().isEmpty());

        // A record added later appears on Refresh.
        voicefixture::saveRecord(vowel(140, 2.5), kRate, "A", kFirstDay.addDays(2));
        // The table does not rescan grab by itself; only Refresh lists the new record.
        QCOMPARE(table->rowCount(), 2);
        h.widget<QPushButton>("vaRefresh")->click();
        QCOMPARE(table->rowCount(), 3);
    }

    void selectingARecordShowsReportWaveformIntervalAndAmbientChoices()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 2.5), kRate, "A", kFirstDay);
        const QString n = voicefixture::saveRecord(synthetic::noise(0.01, 2 * kRate, 3), kRate, "ambient",
                                                   kFirstDay.addDays(1));
        h.open();
        selectRecord(h, a);
        const QString report = h.widget<QPlainTextEdit>("vaReport")->toPlainText();
        QVERIFY2(report.startsWith("2026-03-01"), qPrintable(report));
        QVERIFY(report.contains("Not analyzed. Select Analyze."));
        QVERIFY(!report.contains("WAV ERROR"));
        auto *wave = h.widget<VoicePlot>("vaWave");
        QVERIFY(wave->hasData());
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalFrom")->value(), 0.0);
        // The interval defaults to the whole 2.5 s record.
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalTo")->value(), 2.5);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Drag on the waveform to select a stable interval."));
        auto *ambient = h.widget<QComboBox>("vaAmbientReference");
        QCOMPARE(ambient->count(), 2);
        QCOMPARE(ambient->itemText(0), QString("Ambient: off"));
        // Only the one ambient record is offered, after the off entry.
        QVERIFY(ambient->itemText(1).contains("2026-03-02 09:00:00"));
        // Not analysed: the analysis plots are empty; raw levels already make a trend.
        QVERIFY(!h.widget<VoicePlot>("vaPitch")->hasData());
        // Metric 14 is a raw level that exists without analysis, so one unanalysed record already
        // gives N=1 and no SD.
        h.widget<QComboBox>("vaTrendMetric")->setCurrentIndex(14);
        QVERIFY(text(h, "vaTrendStatus").startsWith("Trend: N=1 | Mean="));
        QVERIFY(text(h, "vaTrendStatus").contains("SD=n/a"));
        QVERIFY(h.widget<VoicePlot>("vaHistory")->hasData());
        selectRecord(h, n);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->toPlainText().contains("Ambient reference (basic statistics only)."));
    }

    void analyzeFullAndSelectedInterval()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 3.0), kRate, "A", kFirstDay);
        const QByteArray wavBefore = [&] {
            QFile f(QString(a).replace(".json", ".wav"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        h.open();
        selectRecord(h, a);
        h.widget<QPushButton>("vaAnalyze")->click();
        // A full analysis covers 0 to 3 s, and the status confirms the WAV is left unchanged.
        QCOMPARE(status(h), QString("Analysis saved; WAV unchanged | 0.000 to 3.000 | No Ambient tone removed"));
        QJsonObject analysis = voicefixture::readRecord(a).value("analysis").toObject();
        QCOMPARE(analysis.value("method").toString(), QString("cycle-template-v2"));
        QCOMPARE(analysis.value("interval").toObject().value("selected").toBool(), false);
        const double f0 = analysis.value("metrics").toObject().value("f0_mean_hz").toDouble();
        // The 150 Hz vowel must measure within 1.5 Hz.
        QVERIFY2(std::fabs(f0 - 150.0) < 1.5, qPrintable(QString::number(f0)));
        for (const char *name : {"vaPitch", "vaPhase", "vaResidual", "vaPsd", "vaAcorr"})
            QVERIFY2(h.widget<VoicePlot>(name)->hasData(), name);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->toPlainText().contains("Analyzed interval: full recording"));
        QCOMPARE(h.widget<QTableWidget>("vaArchive")->item(0, 5)->text(), QString::number(f0, 'f', 2));
        QVERIFY(text(h, "vaTrendStatus").contains("cycle-template-v2 | full recordings"));

        // Too short by a hundredth of a second, then just long enough.
        setInterval(h, 0.5, 0.89);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Select at least 0.4 s."));
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Select at least 0.4 s."));
        QCOMPARE(voicefixture::readRecord(a).value("analysis").toObject(), analysis);
        // 0.9 − 0.5 = 0.4 s meets the minimum exactly.
        setInterval(h, 0.5, 0.9);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Drag on the waveform to select a stable interval."));
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Analysis saved; WAV unchanged | 0.500 to 0.900 | No Ambient tone removed"));
        analysis = voicefixture::readRecord(a).value("analysis").toObject();
        const QJsonObject interval = analysis.value("interval").toObject();
        QCOMPARE(interval.value("selected").toBool(), true);
        // Frames at 16 kHz: 0.5 s × 16000 = 8000 and 0.9 s × 16000 = 14400.
        QCOMPARE(interval.value("start_frame").toInt(), 8000);
        QCOMPARE(interval.value("end_frame").toInt(), 14400);
        // The shown interval follows the stored one; pitch times count from the WAV start.
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalFrom")->value(), 0.5);
        for (double t : h.widget<VoicePlot>("vaPitch")->series().x)
            QVERIFY(t >= 0.5 && t <= 0.9);

        // Full recording restores the whole range.
        h.widget<QPushButton>("vaIntervalFull")->click();
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalFrom")->value(), 0.0);
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalTo")->value(), 3.0);
        QFile wav(QString(a).replace(".json", ".wav"));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        // Neither analysis nor resetting the interval rewrote the WAV.
        QCOMPARE(wav.readAll(), wavBefore);
    }

    void stereoRecordIsAnalysedOnChannelOne()
    {
        VoiceTabHarness h;
        constexpr int rate = 44100;
        const QString a = voicefixture::saveClip(
            voicefixture::stereoClip(synthetic::harmonicVowel(210.0, rate, 2.0), synthetic::harmonicVowel(95.0, rate, 2.0),
                                     rate),
            "A", kFirstDay);
        h.open();
        selectRecord(h, a);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->toPlainText().contains("| 44100 Hz | 2 ch | analysis CH1"));
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalTo")->value(), 2.0);
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).startsWith("Analysis saved"), qPrintable(status(h)));
        const double f0 = voicefixture::readRecord(a).value("analysis").toObject().value("metrics").toObject()
                              .value("f0_mean_hz").toDouble();
        // 2.1 Hz is 1% of 210 Hz; a result near 95 Hz would mean channel two.
        QVERIFY2(std::fabs(f0 - 210.0) < 2.1, qPrintable(QString::number(f0)));
    }

    void dragOnTheWaveformSetsTheInterval()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 2.0), kRate, "A", kFirstDay);
        h.open();
        h.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.root));
        selectRecord(h, a);
        auto *wave = h.widget<VoicePlot>("vaWave");
        const QRect area = wave->plotArea();
        const int y = area.center().y();
        const QPoint quarter(area.left() + int(std::lround(area.width() * 0.25)), y);
        const QPoint threeQuarters(area.left() + int(std::lround(area.width() * 0.75)), y);
        // Dragging right to left, from 0.75 to 0.25 of a 2 s record, still gives the ordered
        // interval 0.5 to 1.5 s.
        QTest::mousePress(wave, Qt::LeftButton, {}, threeQuarters);
        QTest::mouseMove(wave, quarter);
        QTest::mouseRelease(wave, Qt::LeftButton, {}, quarter);
        QVERIFY(std::fabs(h.widget<QDoubleSpinBox>("vaIntervalFrom")->value() - 0.5) < 0.01);
        QVERIFY(std::fabs(h.widget<QDoubleSpinBox>("vaIntervalTo")->value() - 1.5) < 0.01);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Drag on the waveform to select a stable interval."));
        // A click without a drag keeps the interval.
        QTest::mouseClick(wave, Qt::LeftButton, {}, quarter);
        QVERIFY(std::fabs(h.widget<QDoubleSpinBox>("vaIntervalTo")->value() - 1.5) < 0.01);
    }

    void analyzeWithAnAmbientReferenceRemovesTheHum()
    {
        VoiceTabHarness h;
        // A 50 Hz hum at amplitude 0.05 is mixed into both the vowel and the ambient record.
        const auto hum = [](double seconds) { return synthetic::sine(50.0, 0.05, kRate, seconds); };
        const QString a = voicefixture::saveRecord(synthetic::plus(vowel(180, 3.0), hum(3.0)), kRate, "A", kFirstDay);
        const QString n = voicefixture::saveRecord(synthetic::plus(hum(3.0), synthetic::noise(0.002, 3 * kRate, 5)),
                                                   kRate, "ambient", kFirstDay.addSecs(60));
        QVERIFY(!n.isEmpty());
        h.open();
        selectRecord(h, a);
        selectAmbient(h, 1);
        // 1.5 s is below the 2 s minimum that applies when an ambient reference is used, so
        // nothing is saved.
        setInterval(h, 0.5, 2.0);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Select at least 2 s with Ambient."));
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Select at least 2 s with Ambient."));
        QVERIFY(!voicefixture::readRecord(a).contains("analysis"));
        h.widget<QPushButton>("vaIntervalFull")->click();
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).startsWith("Analysis saved; WAV unchanged | 0.000 to 3.000 | Ambient reduction: 50."),
                 qPrintable(status(h)));
        const QJsonObject analysis = voicefixture::readRecord(a).value("analysis").toObject();
        QCOMPARE(analysis.value("method").toString(), QString("cycle-template-v2-ambient-v1"));
        const QJsonObject ambient = analysis.value("ambient").toObject();
        QCOMPARE(ambient.value("reference_file").toString(), QFileInfo(QString(n).replace(".json", ".wav")).fileName());
        // The analysis names the reference WAV and stores the hash recorded for it.
        QCOMPARE(ambient.value("reference_wav_sha256").toString(), voicefixture::readRecord(n).value("wav_sha256").toString());
        const QJsonArray tones = ambient.value("tones").toArray();
        QCOMPARE(tones.size(), 1);
        QVERIFY(std::fabs(tones[0].toObject().value("matched_hz").toDouble() - 50.0) < 0.35);
        // A 0.05 sine has an RMS of about 0.035, so more than 0.02 removed means most of the hum
        // was taken out.
        QVERIFY(tones[0].toObject().value("removed_rms_fs").toDouble() > 0.02);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->toPlainText().contains("Ambient reference: "));
        // The record shows the reference it was analysed with; a record analysed without one shows none.
        QCOMPARE(h.widget<QComboBox>("vaAmbientReference")->currentIndex(), 1);
        QCOMPARE(text(h, "vaIntervalHint"), QString("Drag on the waveform to select a stable interval."));
        // Analysing again without a reference makes the combo follow the new stored analysis back
        // to off.
        selectAmbient(h, 0);
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).endsWith("| No Ambient tone removed"), qPrintable(status(h)));
        QCOMPARE(h.widget<QComboBox>("vaAmbientReference")->currentIndex(), 0);
    }

    void incompatibleAmbientReferenceIsRefused()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 3.0), kRate, "A", kFirstDay);
        // The ambient record comes from another device, so it counts as incompatible with the
        // vowel record.
        voicefixture::saveRecord(synthetic::noise(0.01, 3 * kRate, 4), kRate, "ambient", kFirstDay.addSecs(5), "P01",
                                 "Other Mic");
        h.open();
        selectRecord(h, a);
        selectAmbient(h, 1);
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Ambient reference unavailable or incompatible. Refresh the archive."));
        QVERIFY(!voicefixture::readRecord(a).contains("analysis"));
    }

    void editedWavIsReportedAndNotAnalysed()
    {
        VoiceTabHarness h;
        const QString a = voicefixture::saveRecord(vowel(150, 2.5), kRate, "A", kFirstDay);
        QFile wav(QString(a).replace(".json", ".wav"));
        QVERIFY(wav.open(QIODevice::ReadWrite));
        // Two bytes inside the WAV are overwritten, so it no longer matches its record.
        wav.seek(1000);
        wav.write("\x01\x02", 2);
        wav.close();
        h.open();
        selectRecord(h, a);
        QVERIFY(h.widget<QPlainTextEdit>("vaReport")->toPlainText().contains("\nWAV ERROR: WAV integrity or format mismatch"));
        QVERIFY(!h.widget<VoicePlot>("vaWave")->hasData());
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("WAV integrity or format mismatch"));
        QVERIFY(!voicefixture::readRecord(a).contains("analysis"));
    }

    void analyzeNeedsAVowelRecord()
    {
        VoiceTabHarness h;
        const QString n = voicefixture::saveRecord(synthetic::noise(0.01, 2 * kRate, 3), kRate, "ambient", kFirstDay);
        h.open();
        // Refused first with nothing selected, then with an ambient record selected.
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Select a Vowel A recording."));
        selectRecord(h, n);
        h.widget<QPushButton>("vaAnalyze")->click();
        QCOMPARE(status(h), QString("Select a Vowel A recording."));
        QVERIFY(!voicefixture::readRecord(n).contains("analysis"));
    }

    void trendOverMatchingRecords()
    {
        VoiceTabHarness h;
        const QString first = voicefixture::saveRecord(vowel(140, 2.0), kRate, "A", kFirstDay);
        const QString second = voicefixture::saveRecord(vowel(160, 2.0), kRate, "A", kFirstDay.addDays(2));
        // A third record from another subject, between the two others in time, must stay out of
        // the trend.
        voicefixture::saveRecord(vowel(200, 2.0), kRate, "A", kFirstDay.addDays(1), "P77"); // another subject
        h.open();
        h.widget<QComboBox>("vaTrendMetric")->setCurrentIndex(0);
        for (const QString &path : {first, second}) {
            selectRecord(h, path);
            h.widget<QPushButton>("vaAnalyze")->click();
            QVERIFY2(status(h).startsWith("Analysis saved"), qPrintable(status(h)));
        }
        const QString trend = text(h, "vaTrendStatus");
        // The trend mean of 140 and 160 is 150.
        QVERIFY2(trend.startsWith("Trend: N=2 | Mean=150"), qPrintable(trend));
        QVERIFY(trend.endsWith("| matching subject/device/format; notes not matched | cycle-template-v2 | full recordings"));
        const VoiceSeries &points = h.widget<VoicePlot>("vaHistory")->series();
        // The x values 0 and 2 match the two records' distance in days from the first.
        QCOMPARE(points.x, (std::vector<double>{0.0, 2.0}));
        QVERIFY(std::fabs(points.y[0] - 140.0) < 1.5 && std::fabs(points.y[1] - 160.0) < 1.5);
        // A metric nobody has measured yet for this selection.
        h.widget<QPushButton>("vaIntervalFull")->click();
        selectRecord(h, first);
        setInterval(h, 0.2, 1.8);
        h.widget<QPushButton>("vaAnalyze")->click();
        // After the interval analysis of the first record, the trend counts only that one record.
        QVERIFY2(text(h, "vaTrendStatus").startsWith("Trend: N=1 |"), qPrintable(text(h, "vaTrendStatus")));
    }

    void openFolder_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        // Rows: a successful open leaves the empty-archive status; a failing opener or a missing
        // folder shows the error.
        QTest::newRow("opened") << true << true << "No recordings in ./grab.";
        QTest::newRow("browser fails") << true << false << "Cannot open archive folder";
        QTest::newRow("no archive yet") << false << true << "Cannot open archive folder";
    }

    void openFolder()
    {
        QFETCH(bool, folderExists);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        VoiceTabHarness h;
        if (folderExists)
            QVERIFY(QDir().mkdir("grab"));
        h.open();
        QUrl opened;
        // The injected opener records the URL it is given and returns the row's result, so no real
        // file browser is started.
        h.tab->setFolderOpener([&opened, opens](const QUrl &url) {
            opened = url;
            return opens;
        });
        h.widget<QPushButton>("vaOpenFolder")->click();
        QCOMPARE(status(h), message);
        // Without a grab folder the opener is never called, and the check below shows that no
        // folder is created either.
        QCOMPARE(opened.toLocalFile(), folderExists ? QDir(h.workDir.path()).filePath("grab") : QString());
        QCOMPARE(QDir("grab").exists(), folderExists);
    }
};

QTEST_MAIN(VoiceTabTest)
#include "tst_voicetab.moc"
