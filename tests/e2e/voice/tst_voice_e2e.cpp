// Voice captures on the virtual microphone of PulseAudio (tools/virtual-audio.sh): the archive files,
// Analyze over the full recording and an interval, and an Ambient reference that removes a mains hum.

#include "VirtualMic.h"
#include "../../gui/voice/VoiceTabHarness.h"
#include "../../unit/voice/SyntheticVoice.h"

#include "voice/WavChannel.h"
#include "voice/ui/VoicePlot.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

namespace {

constexpr int kMicRate = 16000;

QByteArray micPcm(const std::vector<double> &samples)
{
    // Turns the samples into the 16 kHz mono PCM bytes that the feeder writes.
    return voicefixture::monoClip(samples, kMicRate).pcm;
}

QString status(const VoiceTabHarness &h)
{
    return h.widget<QLabel>("vaStatus")->text();
}

QStringList records()
{
    // Lists the JSON records in the "grab" folder relative to the current directory, sorted by
    // name; the list is empty while that folder does not exist.
    return QDir("grab").entryList({"*.json"}, QDir::Files, QDir::Name);
}

double f0Of(const QJsonObject &record)
{
    // A missing key at any level yields 0.0.
    return record.value("analysis").toObject().value("metrics").toObject().value("f0_mean_hz").toDouble();
}

} // namespace

class VoiceE2eTest : public QObject
{
    Q_OBJECT

private:
    VirtualMic m_mic;

    // Captures `seconds` of the stimulus while the feeder plays the signal from the end of the countdown
    // on, and returns the path of the new record.
    QString capture(VoiceTabHarness &h, int stimulusIndex, const std::vector<double> &signal, int seconds)
    {
        // Taken before recording, so the new record can be found by difference.
        const QStringList before = records();
        h.widget<QComboBox>("vaStimulus")->setCurrentIndex(stimulusIndex);
        h.widget<QSpinBox>("vaDuration")->setValue(seconds);
        h.widget<QPushButton>("vaRecord")->click();
        // Returns a message instead of a path; callers tell the two apart by the ".json" ending.
        if (!h.tab->isCapturing())
            return QString("not started: ") + status(h);
        // Covers the countdown and the capture with 8 s to spare.
        QDeadlineTimer deadline((seconds + 8) * 1000);
        // Polls until the prompt for this stimulus shows (0 is the vowel, anything else ambient),
        // so the signal starts playing at that moment.
        while (status(h) != QLatin1String(stimulusIndex == 0 ? "Sustain A now" : "Remain silent")
               && !deadline.hasExpired())
            QTest::qWait(5);
        MicFeeder feeder(m_mic.fifo, VirtualMic::kBytesPerSecond);
        feeder.start(micPcm(signal));
        while (h.tab->isCapturing() && !deadline.hasExpired())
            QTest::qWait(20);
        feeder.stop();
        const QStringList after = records();
        // Requires a "Saved: " status and exactly one new record.
        if (!status(h).startsWith("Saved: ") || after.size() != before.size() + 1)
            return QString("not saved: ") + status(h);
        for (const QString &name : after)
            if (!before.contains(name))
                return QDir("grab").absoluteFilePath(name);
        return {};
    }

private slots:
    void initTestCase()
    {
        if (!VirtualMic::available())
            QSKIP(VirtualMic::kSkipReason);
        QVERIFY(m_mic.prepare());
    }

    // Each test starts from a fresh virtual microphone, and cleanup drains what is left.
    void init() { m_mic.reset(); }

    void cleanup() { m_mic.drain(); }

    void vowelCaptureIsArchivedAndAnalysed()
    {
        VoiceTabHarness h;
        AudioStation &audio = h.workbench.audio();
        audio.selectInput(audio.devices().defaultInputName());
        h.open();
        // Two seconds of vowel and some slack.
        const QString path = capture(h, 0, synthetic::harmonicVowel(160.0, kMicRate, 3.5, 0.4), 2);
        QVERIFY2(path.endsWith(".json"), qPrintable(path));
        const QJsonObject record = voicefixture::readRecord(path);
        QCOMPARE(record.value("schema").toString(), QString("snx.voice-grab/1"));
        QCOMPARE(record.value("stimulus").toString(), QString("A"));
        QCOMPARE(record.value("device").toString(), audio.inputName());
        // The first research format: 48 kHz mono.
        QCOMPARE(record.value("sample_rate_hz").toInt(), 48000);
        QCOMPARE(record.value("channels").toInt(), 1);
        // 2 s × 48000 Hz = 96000 frames.
        QCOMPARE(record.value("basic").toObject().value("frames").toInt(), 96000);
        WavChannel wav;
        QString error;
        QVERIFY(readWavChannel(QString(path).replace(".json", ".wav"), &wav, &error));
        // 96000 frames × 2 bytes = 192000 bytes of 16-bit mono data after a 44-byte header.
        QCOMPARE(wav.bytes.size(), 44 + 192000);
        QCOMPARE(sha256Hex(wav.bytes), record.value("wav_sha256").toString());
        QVERIFY(!h.workbench.busy().voiceCapture);

        // The new record is selected; Analyze the whole of it.
        QCOMPARE(h.widget<QDoubleSpinBox>("vaIntervalTo")->value(), 2.0);
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).startsWith("Analysis saved; WAV unchanged | 0.000 to 2.000"), qPrintable(status(h)));
        double f0 = f0Of(voicefixture::readRecord(path));
        // Within 1% of the 160 Hz vowel.
        QVERIFY2(std::fabs(f0 - 160.0) < 1.6, qPrintable(QString::number(f0)));

        // A selected interval.
        h.widget<QDoubleSpinBox>("vaIntervalFrom")->setValue(0.6);
        h.widget<QDoubleSpinBox>("vaIntervalTo")->setValue(1.6);
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).startsWith("Analysis saved; WAV unchanged | 0.600 to 1.600"), qPrintable(status(h)));
        const QJsonObject analysed = voicefixture::readRecord(path);
        f0 = f0Of(analysed);
        QVERIFY2(std::fabs(f0 - 160.0) < 1.6, qPrintable(QString::number(f0)));
        // 0.6 s × 48000 Hz = frame 28800.
        QCOMPARE(analysed.value("analysis").toObject().value("interval").toObject().value("start_frame").toInt(), 28800);
        // Analyze rewrites the record but must leave the WAV and its hash as they were.
        QCOMPARE(analysed.value("wav_sha256"), record.value("wav_sha256"));
        QVERIFY(h.widget<VoicePlot>("vaPitch")->hasData());
    }

    void ambientReferenceRemovesTheHum()
    {
        VoiceTabHarness h;
        AudioStation &audio = h.workbench.audio();
        audio.selectInput(audio.devices().defaultInputName());
        h.open();
        // A 50 Hz sine of amplitude 0.05 lasting 3.5 s, mixed into both captures.
        const auto hum = synthetic::sine(50.0, 0.05, kMicRate, 3.5);
        const QString ambient =
            capture(h, 1, synthetic::plus(hum, synthetic::noise(0.001, hum.size(), 11)), 2);
        QVERIFY2(ambient.endsWith(".json"), qPrintable(ambient));
        QCOMPARE(voicefixture::readRecord(ambient).value("stimulus").toString(), QString("ambient"));
        // The same hum under a 130 Hz vowel.
        const QString vowel = capture(h, 0, synthetic::plus(synthetic::harmonicVowel(130.0, kMicRate, 3.5, 0.3), hum), 2);
        QVERIFY2(vowel.endsWith(".json"), qPrintable(vowel));

        // Without the reference the hum stays in the residual.
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).endsWith("| No Ambient tone removed"), qPrintable(status(h)));
        const QJsonObject plain = voicefixture::readRecord(vowel).value("analysis").toObject();

        auto *reference = h.widget<QComboBox>("vaAmbientReference");
        // Two choices; index 0, used by the first Analyze, removed no tone, and index 1 selects
        // the reference.
        QCOMPARE(reference->count(), 2);
        reference->setCurrentIndex(1);
        h.widget<QPushButton>("vaAnalyze")->click();
        QVERIFY2(status(h).contains("| Ambient reduction: 50."), qPrintable(status(h)));
        const QJsonObject reduced = voicefixture::readRecord(vowel).value("analysis").toObject();
        QCOMPARE(reduced.value("method").toString(), QString("cycle-template-v2-ambient-v1"));
        const QJsonArray tones = reduced.value("ambient").toObject().value("tones").toArray();
        QCOMPARE(tones.size(), 1);
        const QJsonObject tone = tones[0].toObject();
        QVERIFY(std::fabs(tone.value("frequency_hz").toDouble() - 50.0) < 0.2);
        // The removed sinusoid has the hum's RMS, 0.05 / sqrt(2).
        const double removed = tone.value("removed_rms_fs").toDouble();
        // A sine's RMS is its amplitude over √2: 0.05 / 1.414 ≈ 0.0354, within 0.005.
        QVERIFY2(std::fabs(removed - 0.05 / std::sqrt(2.0)) < 0.005, qPrintable(QString::number(removed)));
        const double plainResidual = plain.value("metrics").toObject().value("residual_rms_fs").toDouble();
        const double reducedResidual = reduced.value("metrics").toObject().value("residual_rms_fs").toDouble();
        // Removing the hum must at least halve the residual.
        QVERIFY2(reducedResidual < 0.5 * plainResidual,
                 qPrintable(QString("%1 vs %2").arg(reducedResidual).arg(plainResidual)));
        const double f0 = reduced.value("metrics").toObject().value("f0_mean_hz").toDouble();
        // Within 1% of 130 Hz even with the hum under it.
        QVERIFY2(std::fabs(f0 - 130.0) < 1.3, qPrintable(QString::number(f0)));
    }

    void silentMicrophoneTimesOut()
    {
        VoiceTabHarness h;
        AudioStation &audio = h.workbench.audio();
        audio.selectInput(audio.devices().defaultInputName());
        h.open();
        // A 2 s capture, which sets the timeout the comment below traces.
        h.widget<QSpinBox>("vaDuration")->setValue(2);
        h.widget<QPushButton>("vaRecord")->click();
        QVERIFY(h.tab->isCapturing());
        QTRY_COMPARE_WITH_TIMEOUT(status(h), QString("Sustain A now"), 3000);
        // Nothing is fed: 2 s + 3 s after the start the capture is discarded.
        QTRY_VERIFY_WITH_TIMEOUT(!h.tab->isCapturing(), 7000);
        QCOMPARE(status(h), QString("Capture timeout: incomplete recording discarded"));
        // A timed-out capture writes no record.
        QVERIFY(records().isEmpty());
        QVERIFY(!h.workbench.busy().voiceCapture);
    }
};

QTEST_MAIN(VoiceE2eTest)
#include "tst_voice_e2e.moc"
