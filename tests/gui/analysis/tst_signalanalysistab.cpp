/*
 * Drives SignalAnalysisTab through its named child widgets, with a ScriptedPrompter standing in
 * for file dialogs and message boxes. Each test builds a fresh Harness and loads a source: a WAV
 * written to a temporary directory, loadAnalysisSource, or the Recording clip. It then checks
 * labels, plot results or painted pixels. Loading runs the analysis at once, the three spectral
 * plots share one Spectral result, and the Log-Mel view keeps its own LogMel result. Display
 * controls only redraw, channel, window, hop and FFT changes wait for Analyze / recompute, and
 * guided recording phases block loading and computing.
 */
#include "AnalysisFixtures.h"
#include "ProjectEdits.h"
#include "ScriptedPrompter.h"
#include "analysis/ui/AnalysisPlot.h"
#include "analysis/ui/MelPlot.h"
#include "analysis/ui/SignalAnalysisTab.h"
#include "audio/WavCodec.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Title expected on the tab's warning and information prompts.
const QString kTitle = "Signal Analysis";
// Status expected after a successful analysis, compared character for character.
const QString kComplete =
    "Analysis complete. Original PCM unchanged. FFT uses periodic Hann; final partial frame zero-padded.";
// Status expected when an analysis parameter changes while the plots still hold an earlier result.
const QString kParametersChanged =
    "Parameters changed. Press Analyze / recompute; plots still show the last completed analysis.";

// The tab on its own page, with a scripted prompter and the Workbench's Recording clip.
struct Harness {
    // Records each prompt the tab shows and hands back answers queued with answerText or
    // answerButton.
    ScriptedPrompter prompter;
    QWidget window;
    // Owned by window through Qt parenting; finds search only below content, so they see the tab's
    // widgets and nothing else of the window.
    QWidget *content = new QWidget(&window);
    // Supplies the project, guided phase and Recording clip that the tests change from outside the
    // tab.
    Workbench workbench{PackageBytes()};
    QTemporaryDir dataset;
    // Members are destroyed in reverse order, so the tab, declared last, goes before the
    // workbench, prompter and window it was built with.
    std::unique_ptr<SignalAnalysisTab> tab;

    Harness()
    {
        (new QVBoxLayout(&window))->addWidget(content);
        new QVBoxLayout(content);
        // The temporary directory becomes the project's dataset path, which the open dialog is
        // expected to start in.
        editDatasetPath(workbench.project(), dataset.path());
        tab = std::make_unique<SignalAnalysisTab>(workbench, prompter, content);
    }

    void showAt(const QSize &size)
    {
        window.resize(size);
        window.show();
        // Pixel tests grab plots only after this; a failed QVERIFY here marks the test failed but
        // returns only from showAt.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    template <typename T> T *find(const char *name) const
    {
        T *widget = content->findChild<T *>(QString::fromLatin1(name));
        // qFatal stops the whole run instead of returning null, so a renamed objectName gives a
        // clear message rather than a crash in the test body.
        if (!widget)
            qFatal("missing widget %s", name);
        return widget;
    }
    QString text(const char *label) const { return find<QLabel>(label)->text(); }
    AnalysisPlot *plot(const char *name) const { return find<AnalysisPlot>(name); }
    // The wave plot's result stands for the whole analysis, since the spectrum and spectrogram
    // plots hold the same pointer after a successful run.
    Spectral::ResultPtr result() const { return plot("saWave")->result(); }

    void open(const QString &path)
    {
        // The answer is queued before the click because the tab asks the prompter for a path
        // during the click; an empty path acts as a cancelled dialog.
        prompter.answerText(path);
        find<QPushButton>("saOpen")->click();
    }
};

QString writeWav(const QTemporaryDir &dir, const QString &name, const PcmClip &clip)
{
    const QString path = dir.filePath(name);
    QString error;
    // Every later step needs the file, so a write error stops the run with the codec's message.
    if (!writePcm16WavFile(path, clip, &error))
        qFatal("cannot write %s", qPrintable(error));
    return path;
}

void selectData(QComboBox *box, const QVariant &data)
{
    // findData matches item data, not text, so 1000 selects the "1000 Hz" entry and 0 selects Auto
    // or Nyquist.
    const int index = box->findData(data);
    // A failed QVERIFY returns only from this helper, leaving the current index unchanged.
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
}

} // namespace

class SignalAnalysisTabTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsHaveTheirRangesAndDefaults()
    {
        Harness h;
        QSpinBox *window = h.find<QSpinBox>("saWindow");
        QCOMPARE(window->minimum(), 5);
        QCOMPARE(window->maximum(), 100);
        QCOMPARE(window->value(), 25);
        QCOMPARE(window->suffix(), QString(" ms"));
        QSpinBox *hop = h.find<QSpinBox>("saHop");
        QCOMPARE(hop->minimum(), 1);
        QCOMPARE(hop->maximum(), 100);
        QCOMPARE(hop->value(), 10);
        QCOMPARE(hop->suffix(), QString(" ms"));
        QSpinBox *floor = h.find<QSpinBox>("saFloor");
        QCOMPARE(floor->minimum(), -160);
        QCOMPARE(floor->maximum(), -20);
        QCOMPARE(floor->value(), -80);
        QCOMPARE(floor->suffix(), QString(" dB"));

        QComboBox *fft = h.find<QComboBox>("saFft");
        QStringList sizes{"Auto"};
        // Expected list: Auto, then each power of two from 128 to 65536, eleven entries in all.
        for (int size = 128; size <= 65536; size *= 2)
            sizes << QString::number(size);
        QCOMPARE(fft->count(), sizes.size());
        for (int i = 0; i < fft->count(); ++i) {
            QCOMPARE(fft->itemText(i), sizes[i]);
            // Auto carries 0 as its data; each size carries its own number.
            QCOMPARE(fft->itemData(i).toInt(), i == 0 ? 0 : sizes[i].toInt());
        }
        QComboBox *freq = h.find<QComboBox>("saFreq");
        const QStringList freqs{"Nyquist", "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz", "16000 Hz", "24000 Hz",
                                "48000 Hz"};
        QCOMPARE(freq->count(), freqs.size());
        for (int i = 0; i < freq->count(); ++i)
            QCOMPARE(freq->itemText(i), freqs[i]);
        // Nyquist is the default and carries 0, so the upper limit follows the sample rate (8000
        // Hz for 16 kHz further down).
        QCOMPARE(freq->currentData().toInt(), 0);
        QComboBox *channel = h.find<QComboBox>("saChannel");
        // Before any source only channel 1 exists.
        QCOMPARE(channel->count(), 1);
        QCOMPARE(channel->currentText(), QString("1"));

        // Analyze stays disabled until a source is loaded.
        QVERIFY(!h.find<QPushButton>("saAnalyze")->isEnabled());
        QCOMPARE(h.find<QPushButton>("saOpen")->text(), QString("Open WAV..."));
        QCOMPARE(h.find<QPushButton>("saClip")->text(), QString("Use Recording clip"));
        QCOMPARE(h.find<QPushButton>("saAnalyze")->text(), QString("Analyze / recompute"));
        QVERIFY(!h.find<QSpinBox>("saFrame")->isEnabled());
        // The disabled frame box shows Mean, the same text that later stands for frame -1.
        QCOMPARE(h.find<QSpinBox>("saFrame")->text(), QString("Mean"));

        auto *splitter = h.find<QSplitter>("saSplitter");
        QCOMPARE(splitter->count(), 3);
        QCOMPARE(splitter->widget(0)->objectName(), QString("saWave"));
        QCOMPARE(splitter->widget(1)->objectName(), QString("saSpectrum"));
        QCOMPARE(splitter->widget(2)->objectName(), QString("saFeatureTabs"));
        auto *features = h.find<QTabWidget>("saFeatureTabs");
        QCOMPARE(features->count(), 2);
        QCOMPARE(features->tabText(0), QString("STFT spectrogram"));
        QCOMPARE(features->tabText(1), QString("Log-Mel (CNN input)"));
        // The spectrogram plot sits inside the first feature page, not directly in the splitter.
        QVERIFY(features->widget(0)->isAncestorOf(h.plot("saSpectrogram")));
        for (const char *name : {"saWave", "saSpectrum", "saSpectrogram"})
            QCOMPARE(h.plot(name)->minimumHeight(), 85);
    }

    void openWavAnalysesIntoAllThreePlots()
    {
        QTemporaryDir dir;
        const QString path = writeWav(dir, "tone.wav", sineClip(16000, 16000, 1000.0));
        Harness h;
        h.open(path);

        QCOMPARE(h.prompter.shown().size(), 1);
        QCOMPARE(h.prompter.shown()[0].kind, ScriptedPrompter::Kind::OpenFile);
        QCOMPARE(h.prompter.shown()[0].title, QString("Analyze WAV"));
        // The open dialog starts in the project's dataset directory set by the harness.
        QCOMPARE(h.prompter.shown()[0].text, h.dataset.path());

        QCOMPARE(h.text("saSource"), path + " | 16000 Hz | 1 ch | 1.000 s original");
        QCOMPARE(h.find<QLabel>("saSource")->toolTip(), path);
        // A sine of amplitude 0.5 has RMS 0.5/sqrt(2) = 0.354, that is -9.0 dBFS, and peak 0.5,
        // that is -6.0 dBFS.
        QVERIFY(h.text("saStats").startsWith("CH 1 | 1.000 s analyzed | RMS -9.0 dBFS | Peak -6.0 dBFS |"));
        // At 16 kHz, 25 ms and 10 ms give 400 and 160 samples. Auto gives FFT 512, a power of two
        // not below 400, so df = 16000/512 = 31.25 Hz. With the last partial frame padded,
        // ceil((16000-400)/160)+1 = 99 frames.
        QVERIFY(h.text("saStats").contains(
            "\nFFT 512 | Window 400 samples | Hop 160 samples | df 31.25 Hz | 99 frames | "));
        QCOMPARE(h.text("saStatus"), kComplete);
        QCOMPARE(h.text("saFrameTime"), QString("Mean"));
        QVERIFY(h.find<QPushButton>("saAnalyze")->isEnabled());
        QSpinBox *frame = h.find<QSpinBox>("saFrame");
        QVERIFY(frame->isEnabled());
        // Frame range -1..98: -1 is the mean view and 0..98 index the 99 frames.
        QCOMPARE(frame->minimum(), -1);
        QCOMPARE(frame->maximum(), 98);
        QCOMPARE(frame->value(), -1);

        const Spectral::ResultPtr result = h.result();
        QVERIFY(result);
        QCOMPARE(h.plot("saSpectrum")->result(), result);
        QCOMPARE(h.plot("saSpectrogram")->result(), result);
        QCOMPARE(result->frames, quint64(99));
        // 257 rows = 512/2 + 1 frequency bins, one column per frame.
        QCOMPARE(h.plot("saSpectrogram")->spectrogramImage().size(), QSize(99, 257));
        // Nyquist at 16 kHz is 8000 Hz, used while the Nyquist entry is selected.
        QCOMPARE(h.plot("saSpectrum")->display().maxFrequencyHz, 8000.0);
    }

    void plotsPaintTheirData()
    {
        QTemporaryDir dir;
        Harness h;
        h.showAt(QSize(900, 1000));
        // Full-scale amplitude so the tone's row is clearly the brightest.
        h.open(writeWav(dir, "tone.wav", sineClip(16000, 16000, 1000.0, 1.0)));
        // Background and trace colours are compared exactly against grabbed pixels.
        const QColor background(21, 27, 34);
        const QColor data(95, 222, 184);
        for (const char *name : {"saWave", "saSpectrum"}) {
            AnalysisPlot *plot = h.plot(name);
            const QImage image = plot->grab().toImage();
            QCOMPARE(image.pixelColor(2, 2), background);
            int dataPixels = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    dataPixels += image.pixelColor(x, y) == data;
            // More than 100 pixels in exactly the trace colour shows that data was drawn, not only
            // axes and labels.
            QVERIFY2(dataPixels > 100, name);
        }
        AnalysisPlot *spectrogram = h.plot("saSpectrogram");
        const QImage image = spectrogram->grab().toImage();
        const int w = image.width();
        // The plot area is taken to start 24 px below the widget's top and end 32 px above its
        // bottom.
        const int plotTop = 24;
        const int plotHeight = image.height() - 24 - 32;
        QVERIFY(plotHeight > 100);
        // Colour bar: 11 px wide, 8 px right of the plot area (82 px inset); the map from 1 (top) to 0.
        QCOMPARE(image.pixelColor(w - 82 + 8 + 5, plotTop), QColor(255, 249, 221));
        QCOMPARE(image.pixelColor(w - 82 + 8 + 5, plotTop + plotHeight - 1), QColor(12, 18, 35));
        // The 1 kHz tone is the brightest row, at 1/8 of the height of an 8 kHz range.
        int brightestY = -1;
        int brightest = -1;
        for (int y = plotTop; y < plotTop + plotHeight; ++y) {
            // Scans the middle column, inside the tone's one second, taking red plus green as
            // brightness.
            const QColor c = image.pixelColor(w / 2, y);
            if (c.red() + c.green() > brightest) {
                brightest = c.red() + c.green();
                brightestY = y;
            }
        }
        QVERIFY(std::abs(brightestY - (plotTop + plotHeight - plotHeight / 8)) <= 2);
        QVERIFY(brightest > 400);
        // A quarter of the way down is 6 kHz, far from the tone, so that row must stay dark.
        QVERIFY(image.pixelColor(w / 2, plotTop + plotHeight / 4).red() < 60);
    }

    // The first time label starts at the axis, clear of the lowest value label ("-1.0") to its left.
    void firstTimeLabelStaysRightOfTheAxis()
    {
        QTemporaryDir dir;
        Harness h;
        h.showAt(QSize(900, 1000));
        h.open(writeWav(dir, "tone.wav", sineClip(16000, 16000, 1000.0)));
        for (const char *name : {"saWave", "saSpectrum", "saSpectrogram"}) {
            const QImage image = h.plot(name)->grab().toImage();
            // Bottom edge of the plot area, 32 px above the widget's last row.
            const int axisBottom = image.height() - 1 - 32;
            // The rows just under the axis, where time labels are drawn, must be plain background
            // in these five columns.
            for (int y = axisBottom + 2; y < axisBottom + 17; ++y)
                for (int x = 60; x < 65; ++x) // between the value labels (ending at 59) and the axis
                    QVERIFY2(image.pixelColor(x, y) == QColor(21, 27, 34), qPrintable(QString("%1 at %2, %3").arg(name).arg(x).arg(y)));
        }
    }

    void longWavIsPreviewedOverItsFirstTenSeconds()
    {
        QTemporaryDir dir;
        // 12 s at 8 kHz, longer than the 10 s the tab analyzes.
        const QString path = writeWav(dir, "long.wav", sineClip(8000, 12 * 8000, 440.0));
        Harness h;
        h.open(path);
        QCOMPARE(h.text("saSource"), path + " | 8000 Hz | 1 ch | 12.000 s original");
        QVERIFY(h.text("saStats").startsWith("CH 1 | 10.000 s analyzed |"));
        QCOMPARE(h.text("saStatus"), QString("Preview: first 10 seconds only. Original WAV unchanged."));
        // 10 s at 8000 Hz = 80000 samples reach the analysis, while the source label still reports
        // the original 12 s.
        QCOMPARE(h.result()->samples, quint64(80000));
    }

    void unreadableWavIsReportedAndChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("broken.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Bytes without a RIFF/WAVE header.
        file.write("not a wave file at all");
        file.close();
        Harness h;
        const QString initialSource = h.text("saSource");
        h.open(path);
        // Two prompts: the open dialog, then the warning.
        QCOMPARE(h.prompter.shown().size(), 2);
        QCOMPARE(h.prompter.shown()[1].icon, QMessageBox::Warning);
        QCOMPARE(h.prompter.shown()[1].title, kTitle);
        QCOMPARE(h.prompter.shown()[1].text, QString("Not a RIFF/WAVE file"));
        // The failed load keeps the earlier source label, and Analyze stays disabled.
        QCOMPARE(h.text("saSource"), initialSource);
        QVERIFY(!h.find<QPushButton>("saAnalyze")->isEnabled());

        h.open(QString()); // cancelled dialog
        // The cancelled dialog adds only the dialog itself, with no warning, and loads nothing.
        QCOMPARE(h.prompter.shown().size(), 3);
        QVERIFY(!h.result());
    }

    void displayChangesRedrawWithoutRecomputing()
    {
        QTemporaryDir dir;
        Harness h;
        h.open(writeWav(dir, "tone.wav", sineClip(16000, 16000, 1000.0)));
        const Spectral::ResultPtr result = h.result();
        const QString stats = h.text("saStats");
        AnalysisPlot *spectrogram = h.plot("saSpectrogram");
        // cacheKey identifies the spectrogram image, showing whether a later change rebuilt it or
        // kept it.
        const qint64 image = spectrogram->spectrogramImage().cacheKey();

        h.find<QSpinBox>("saFrame")->setValue(5);
        // Frame 5 lies 5 hops of 10 ms from the start, 5 x 160 / 16000 = 0.050 s.
        QCOMPARE(h.text("saFrameTime"), QString("0.050 s"));
        for (const char *name : {"saWave", "saSpectrum", "saSpectrogram"}) {
            QCOMPARE(h.plot(name)->display().frame, 5);
            QCOMPARE(h.plot(name)->result(), result);
        }
        QCOMPARE(spectrogram->spectrogramImage().cacheKey(), image); // frame only: image kept

        // A new dB floor rebuilds the spectrogram image, still at 99 x 257.
        h.find<QSpinBox>("saFloor")->setValue(-100);
        QCOMPARE(h.plot("saSpectrum")->display().floorDb, -100);
        QVERIFY(spectrogram->spectrogramImage().cacheKey() != image); // floor: image rebuilt
        QCOMPARE(spectrogram->spectrogramImage().size(), QSize(99, 257));

        selectData(h.find<QComboBox>("saFreq"), 1000);
        QCOMPARE(h.plot("saSpectrum")->display().maxFrequencyHz, 1000.0);
        // A 1000 Hz limit keeps 1000 x 512 / 16000 + 1 = 33 rows, bins 0 to 32.
        QCOMPARE(spectrogram->spectrogramImage().size(), QSize(99, 1000 * 512 / 16000 + 1));
        selectData(h.find<QComboBox>("saFreq"), 48000); // above Nyquist: Nyquist
        // The wave plot gets the same display settings. 48000 Hz is above the 8000 Hz Nyquist, so
        // the limit falls back to 8000 Hz and all 257 rows.
        QCOMPARE(h.plot("saWave")->display().maxFrequencyHz, 8000.0);
        QCOMPARE(spectrogram->spectrogramImage().size(), QSize(99, 257));

        h.find<QSpinBox>("saFrame")->setValue(-1);
        QCOMPARE(h.text("saFrameTime"), QString("Mean"));
        // After all display changes the result pointer, stats and status are still those of the
        // first analysis.
        QCOMPARE(h.result(), result);
        QCOMPARE(h.text("saStats"), stats);
        QCOMPARE(h.text("saStatus"), kComplete);
    }

    void analysisParameterChangesWaitForAnalyze()
    {
        QTemporaryDir dir;
        const double pi = std::acos(-1.0);
        // Channel 1 silent, channel 2 a tone.
        const PcmClip stereo = makeClip(16000, 2, 8000, [&](quint32 c, qint64 f) {
            return c == 0 ? 0.0 : 0.5 * std::sin(2.0 * pi * 500.0 * double(f) / 16000.0);
        });
        Harness h;
        h.open(writeWav(dir, "stereo.wav", stereo));
        QComboBox *channel = h.find<QComboBox>("saChannel");
        QCOMPARE(channel->count(), 2);
        QCOMPARE(channel->itemText(1), QString("2"));
        QCOMPARE(channel->itemData(1).toInt(), 1);
        // Channel 1 is all zeros, so RMS and peak are -inf dBFS.
        QVERIFY(h.text("saStats").startsWith("CH 1 | 0.500 s analyzed | RMS -inf dBFS | Peak -inf dBFS |"));
        const Spectral::ResultPtr first = h.result();
        const QString stats = h.text("saStats");

        channel->setCurrentIndex(1);
        QCOMPARE(h.text("saStatus"), kParametersChanged);
        QCOMPARE(h.result(), first);
        QCOMPARE(h.text("saStats"), stats);
        // 50 ms and 20 ms at 16 kHz become 800 and 320 samples at the next Analyze.
        h.find<QSpinBox>("saWindow")->setValue(50);
        h.find<QSpinBox>("saHop")->setValue(20);
        QCOMPARE(h.result(), first);

        h.find<QPushButton>("saAnalyze")->click();
        QVERIFY(h.result() != first);
        // Channel 2 is a 0.5-amplitude sine, giving the same -9.0 / -6.0 dBFS as the mono tone.
        QVERIFY(h.text("saStats").startsWith("CH 2 | 0.500 s analyzed | RMS -9.0 dBFS | Peak -6.0 dBFS |"));
        QVERIFY(h.text("saStats").contains("| Window 800 samples | Hop 320 samples |"));
        QCOMPARE(h.text("saStatus"), kComplete);

        // A new source resets the channel list without a "Parameters changed" status.
        h.open(writeWav(dir, "mono.wav", sineClip(16000, 1600, 440.0)));
        QCOMPARE(channel->count(), 1);
        QCOMPARE(h.text("saStatus"), kComplete);
        // 1600 frames at 16 kHz = 0.100 s.
        QVERIFY(h.text("saStats").startsWith("CH 1 | 0.100 s analyzed |"));
    }

    void failedAnalysisLeavesThePlotsEmpty()
    {
        QTemporaryDir dir;
        Harness h;
        h.open(writeWav(dir, "tone.wav", sineClip(16000, 16000, 1000.0)));
        // A frame other than the mean, so the reset after the later runs can be seen.
        h.find<QSpinBox>("saFrame")->setValue(3);
        // FFT 256 is smaller than the 400-sample window of the default 25 ms at 16 kHz, so the
        // analysis is rejected.
        selectData(h.find<QComboBox>("saFft"), 256);
        h.find<QPushButton>("saAnalyze")->click();
        QCOMPARE(h.text("saStatus"),
                 QString("Analysis failed: FFT must be a power of two, >= window samples and <=65536; use Auto"));
        for (const char *name : {"saWave", "saSpectrum", "saSpectrogram"})
            QVERIFY(!h.plot(name)->result());
        QVERIFY(h.plot("saSpectrogram")->spectrogramImage().isNull());
        QCOMPARE(h.text("saStats"), QString("--"));
        QCOMPARE(h.text("saFrameTime"), QString("--"));
        QVERIFY(!h.find<QSpinBox>("saFrame")->isEnabled());
        QVERIFY(h.find<QPushButton>("saAnalyze")->isEnabled()); // the source stays
        for (const char *name : {"saWave", "saSpectrum", "saSpectrogram"})
            QCOMPARE(h.plot(name)->emptyText(), h.text("saStatus"));
        QVERIFY(h.find<MelPlot>("saMelPlot")->result()); // the Log-Mel view does not use the FFT settings

        selectData(h.find<QComboBox>("saFft"), 0);
        h.find<QPushButton>("saAnalyze")->click();
        QVERIFY(h.result());
        // A new result returns the frame selection to the mean.
        QCOMPARE(h.find<QSpinBox>("saFrame")->value(), -1);
        QCOMPARE(h.text("saStatus"), kComplete);
        // With a result present, the plots' empty text goes back to the idle prompt.
        QCOMPARE(h.plot("saWave")->emptyText(), QString("Select a WAV or dataset sample"));
    }

    void recordingBlocksLoadingAndAnalysis()
    {
        const PcmClip clip = sineClip(16000, 8000, 440.0);
        Harness h;
        // In the Capture phase loading is refused with an information prompt and a false return.
        h.workbench.setGuidedPhase(GuidedPhase::Capture);
        QVERIFY(!h.tab->loadAnalysisSource(clip.pcm, 16000, 1, "x"));
        QCOMPARE(h.prompter.shown().size(), 1);
        QCOMPARE(h.prompter.shown()[0].icon, QMessageBox::Information);
        QCOMPARE(h.prompter.shown()[0].title, kTitle);
        QCOMPARE(h.prompter.shown()[0].text, QString("Finish recording before analyzing audio."));
        QVERIFY(!h.find<QPushButton>("saAnalyze")->isEnabled());

        h.workbench.setGuidedPhase(GuidedPhase::Idle);
        QVERIFY(h.tab->loadAnalysisSource(clip.pcm, 16000, 1, "x"));
        const Spectral::ResultPtr result = h.result();
        // Countdown blocks Analyze as well. The refusal goes to the status label and the earlier
        // result stays.
        h.workbench.setGuidedPhase(GuidedPhase::Countdown);
        h.find<QPushButton>("saAnalyze")->click();
        QCOMPARE(h.text("saStatus"), QString("Finish recording before running analysis."));
        QCOMPARE(h.result(), result);
    }

    void logMelWaitsForASource()
    {
        Harness h;
        // The fixed Log-Mel parameters are shown even before any sample is loaded.
        QCOMPARE(h.text("saMelStats"),
                 QString("Fixed feature v1: 16 kHz, 1.5 s, 40 bands, 25/10 ms, FFT 512. No sample loaded."));
        for (const char *name : {"saMelOffset", "saMelCenter", "saMelCompute"})
            QVERIFY2(!h.find<QWidget>(name)->isEnabled(), name);
        QCOMPARE(h.find<QSpinBox>("saMelOffset")->suffix(), QString(" ms"));
        // Clicking a disabled button does nothing, so no Log-Mel result appears.
        h.find<QPushButton>("saMelCompute")->click();
        QVERIFY(!h.find<MelPlot>("saMelPlot")->result());
    }

    void logMelOfEachSource_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QString>("line");
        // Columns: source rate, frame count, expected maximum offset in ms, and the middle of the
        // expected stats line. The feature takes 1.5 s = 24000 samples at 16 kHz, so a 1 s source
        // gives 16000 real + 8000 zero samples and no offset range.
        QTest::newRow("1.0 s at 16 kHz") << 16000u << 16000 << 0
                                         << "16000 -> 16000 Hz | CH 1 | start 0 ms | 16000 real + 8000 zero samples";
        // 3 s resampled to 16 kHz gives offsets 0 to 3000 - 1500 = 1500 ms, with the centre at
        // 750.
        QTest::newRow("3.0 s at 48 kHz") << 48000u << 144000 << 1500
                                         << "48000 -> 16000 Hz | CH 1 | start 750 ms | 24000 real + 0 zero samples";
        // Only the first 10 s are kept, so the maximum is 10000 - 1500 = 8500 ms, with the centre
        // at 4250.
        QTest::newRow("12 s, first 10 s kept") << 8000u << 96000 << 8500
                                               << "8000 -> 16000 Hz | CH 1 | start 4250 ms | 24000 real + 0 zero samples";
    }

    // Loading computes the view at the centre of the kept PCM's offset range.
    void logMelOfEachSource()
    {
        QFETCH(quint32, rate);
        QFETCH(int, frames);
        QFETCH(int, maximum);
        QFETCH(QString, line);
        Harness h;
        QVERIFY(h.tab->loadAnalysisSource(sineClip(rate, frames, 440.0).pcm, rate, 1, "tone"));
        auto *offset = h.find<QSpinBox>("saMelOffset");
        QCOMPARE(offset->minimum(), 0);
        QCOMPARE(offset->maximum(), maximum);
        QCOMPARE(offset->value(), maximum / 2);
        QVERIFY(offset->isEnabled());
        // The stats line must match exactly, apart from the min and max ln(power) values and the
        // DSP time.
        const QRegularExpression stats("^Feature v1 \\| 149 frames x 40 bands \\| " + QRegularExpression::escape(line)
                                       + "\nln\\(power\\): min -?\\d+\\.\\d{3}, max -?\\d+\\.\\d{3} \\| 25/10 ms, FFT 512 \\| "
                                         "\\d+ ms DSP \\| no gain normalization$");
        QVERIFY2(stats.match(h.text("saMelStats")).hasMatch(), qPrintable(h.text("saMelStats")));
        const LogMel::ResultPtr result = h.find<MelPlot>("saMelPlot")->result();
        QVERIFY(result);
        // The result records the offset it was computed at, maximum/2.
        QCOMPARE(result->offsetMs, quint32(maximum / 2));
    }

    // The offset and the channel empty the view until Compute Log-Mel; Center goes back to the middle.
    void logMelFollowsChannelAndOffset()
    {
        Harness h;
        // 3 s of stereo at 16 kHz gives offsets 0 to 1500 ms with the centre at 750; channel 1 is
        // silent and channel 2 is a tone.
        const PcmClip clip = makeClip(16000, 2, 48000, [](quint32 channel, qint64 f) {
            return channel == 0 ? 0.0 : 0.5 * std::sin(0.3 * double(f));
        });
        QVERIFY(h.tab->loadAnalysisSource(clip.pcm, 16000, 2, "stereo"));
        auto *plot = h.find<MelPlot>("saMelPlot");
        // On a silent channel even the largest value is ln(1e-10).
        QCOMPARE(plot->result()->maxValue, float(std::log(1e-10))); // channel 1 is digital silence
        const QString changed = "Selection changed. Press Compute Log-Mel or Analyze / recompute.";

        // Changing the channel drops the Log-Mel result at once, unlike the spectral plots, which
        // keep theirs until Analyze.
        selectData(h.find<QComboBox>("saChannel"), 1);
        QVERIFY(!plot->result());
        QCOMPARE(h.text("saMelStats"), changed);
        h.find<QPushButton>("saMelCompute")->click();
        QVERIFY(h.text("saMelStats").contains(" | CH 2 | start 750 ms | "));
        QVERIFY(plot->result()->maxValue > -10.0f);

        h.find<QSpinBox>("saMelOffset")->setValue(100);
        QVERIFY(!plot->result());
        QCOMPARE(h.text("saMelStats"), changed);
        // Analyze also recomputes the Log-Mel view at the chosen offset.
        h.find<QPushButton>("saAnalyze")->click();
        QVERIFY(h.text("saMelStats").contains(" | CH 2 | start 100 ms | "));
        // Center moves the offset back to the middle and recomputes without another click.
        h.find<QPushButton>("saMelCenter")->click();
        QCOMPARE(h.find<QSpinBox>("saMelOffset")->value(), 750);
        QVERIFY(h.text("saMelStats").contains(" | start 750 ms | "));
        QVERIFY(plot->result());

        // During capture Compute is refused with a message in the stats label, and the last result
        // stays.
        h.workbench.setGuidedPhase(GuidedPhase::Capture);
        const LogMel::ResultPtr kept = plot->result();
        h.find<QPushButton>("saMelCompute")->click();
        QCOMPARE(h.text("saMelStats"), QString("Finish recording before computing Log-Mel."));
        QCOMPARE(plot->result(), kept);
    }

    // Silence maps to the darkest colour everywhere; the colour bar runs from the brightest at the top.
    void melPlotPaintsTheFeature()
    {
        Harness h;
        h.showAt(QSize(900, 1000));
        h.find<QTabWidget>("saFeatureTabs")->setCurrentIndex(1);
        // 32000 zero bytes are 16000 silent mono samples, one second at 16 kHz.
        QVERIFY(h.tab->loadAnalysisSource(QByteArray(32000, '\0'), 16000, 1, "silence"));
        auto *plot = h.find<MelPlot>("saMelPlot");
        const QImage feature = plot->image();
        // 149 frames by 40 bands, one pixel per cell.
        QCOMPARE(feature.size(), QSize(149, 40));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 149; ++x)
                QCOMPARE(feature.pixelColor(x, y), QColor(12, 18, 35));
        const QImage painted = plot->grab().toImage();
        const int w = painted.width();
        // The plot area is taken to start 24 px below the top and end 36 px above the bottom.
        const int plotHeight = painted.height() - 24 - 36;
        QVERIFY(plotHeight > 40);
        QCOMPARE(painted.pixelColor(2, 2), QColor(21, 27, 34));
        // A point inside the feature area, 10 px right of its 88 px left margin.
        QCOMPARE(painted.pixelColor(88 + 10, 24 + plotHeight / 2), QColor(12, 18, 35));
        // The colour bar column sits at w - 88 + 14.
        QCOMPARE(painted.pixelColor(w - 88 + 14, 24), QColor(255, 249, 221));
        QCOMPARE(painted.pixelColor(w - 88 + 14, 24 + plotHeight - 1), QColor(12, 18, 35));

        // A feature of value 0 in band 0, frame 0 is the brightest cell at the bottom left.
        auto bright = std::make_shared<LogMel::Result>(*plot->result());
        bright->values[0] = 0.0f;
        // Band 0 is drawn in the bottom row (y = 39) and frame 0 in column 0. A value of 0 lies
        // above the silent ln(1e-10), about -23, so it takes the top colour.
        QCOMPARE(MelPlot::featureImage(*bright).pixelColor(0, 39), QColor(255, 249, 221));
    }

    void invalidPcmIsRefused_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<uint>("channels");
        // Each row breaks one input rule: a 999 Hz rate, 33 channels with exactly one frame of
        // bytes, no bytes at all, and 6 bytes that are not a whole number of 4-byte stereo frames.
        QTest::newRow("rate 999") << QByteArray(4, '\0') << 999u << 1u;
        QTest::newRow("33 channels") << QByteArray(66, '\0') << 16000u << 33u;
        QTest::newRow("empty") << QByteArray() << 16000u << 1u;
        QTest::newRow("misaligned") << QByteArray(6, '\0') << 16000u << 2u;
    }

    void invalidPcmIsRefused()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(uint, rate);
        QFETCH(uint, channels);
        Harness h;
        QVERIFY(!h.tab->loadAnalysisSource(pcm, rate, channels, "x"));
        QCOMPARE(h.prompter.shown().size(), 1);
        QCOMPARE(h.prompter.shown()[0].icon, QMessageBox::Warning);
        QCOMPARE(h.prompter.shown()[0].title, kTitle);
        QCOMPARE(h.prompter.shown()[0].text, QString("Invalid PCM format."));
        // A refused load leaves no source, so Analyze stays disabled.
        QVERIFY(!h.find<QPushButton>("saAnalyze")->isEnabled());
    }

    void recordingClipIsCopiedWhenUsable()
    {
        Harness h;
        QPushButton *useClip = h.find<QPushButton>("saClip");
        const QString finishFirst = "Finish a recording or open a WAV in Recording first.";

        useClip->click(); // empty clip
        QCOMPARE(h.prompter.messageTexts(), QStringList{finishFirst});
        QCOMPARE(h.prompter.shown().last().icon, QMessageBox::Information);

        QVERIFY(!h.result());

        // A clip loaded with an empty path is labelled as a snapshot.
        h.workbench.audio().loadClip(sineClip(16000, 8000, 440.0), QString());
        useClip->click();
        // Still one prompt: a usable clip loads without asking anything.
        QCOMPARE(h.prompter.shown().size(), 1);
        QCOMPARE(h.text("saSource"), QString("Recording clip (snapshot) | 16000 Hz | 1 ch | 0.500 s original"));
        QVERIFY(h.result());

        // With a file path, the label and tooltip show that path instead.
        h.workbench.audio().loadClip(sineClip(16000, 8000, 440.0), "/recordings/take.wav");
        useClip->click();
        QCOMPARE(h.text("saSource"), QString("/recordings/take.wav | 16000 Hz | 1 ch | 0.500 s original"));
        QCOMPARE(h.find<QLabel>("saSource")->toolTip(), QString("/recordings/take.wav"));
    }
};

QTEST_MAIN(SignalAnalysisTabTest)
#include "tst_signalanalysistab.moc"
