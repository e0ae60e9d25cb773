/*
 * Builds the Signal Analysis tab and loads a source, either a WAV file or a snapshot of the
 * recording clip. It runs a spectral analysis of one channel and gives the single result to the
 * waveform, spectrum and spectrogram plots. The Log-Mel page is computed through LogMelView on the
 * same source and channel. Analysis parameters only mark the plots as out of date until Analyze is
 * pressed, while display parameters are applied at once. Every load and analysis is refused while
 * a recording or a guided capture is running.
 */
#include "analysis/ui/SignalAnalysisTab.h"
#include "common/Settings.h"

#include "analysis/AnalysisDisplay.h"
#include "analysis/ui/AnalysisPlot.h"
#include "analysis/ui/LogMelView.h"
#include "analysis/ui/WaitCursor.h"
#include "analysis/AnalysisTexts.h"
#include "audio/WavCodec.h"
#include "common/ui/Prompter.h"
#include "workbench/Workbench.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char kTitle[] = "Signal Analysis";
const quint32 kMaxFrequencyChoices[] = {1000, 2000, 4000, 8000, 16000, 24000, 48000};

QString messageTitle()
{
    return QString::fromLatin1(kTitle);
}

// The range is set before the value; otherwise QSpinBox's default range of 0 to 99 would clamp a
// default such as -80 dB to 0.
QSpinBox *spinBox(const char *name, int minimum, int maximum, int value, const char *suffix, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setSuffix(QString::fromLatin1(suffix));
    return box;
}

QComboBox *comboBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    auto *b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel *label(const char *name, const char *text, QWidget *parent)
{
    auto *l = new QLabel(QString::fromLatin1(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// A row of widgets, each optionally preceded by a caption, ending in a stretch.
QHBoxLayout *row(std::initializer_list<std::pair<const char *, QWidget *>> items)
{
    auto *layout = new QHBoxLayout;
    for (const auto &[caption, widget] : items) {
        if (caption)
            layout->addWidget(new QLabel(QString::fromLatin1(caption)));
        layout->addWidget(widget);
    }
    layout->addStretch();
    return layout;
}

} // namespace

SignalAnalysisTab::SignalAnalysisTab(Workbench &workbench, Prompter &prompter, QWidget *content)
    : m_workbench(workbench), m_prompter(prompter), m_dialogParent(content)
{
    // The order matters: connectControls uses the widgets and the LogMelView that the two build
    // steps create.
    buildControls(content);
    buildPlots(content);
    connectControls();
}

SignalAnalysisTab::~SignalAnalysisTab() = default;

void SignalAnalysisTab::buildControls(QWidget *content)
{
    m_open = button("saOpen", "Open WAV...", content);
    m_clip = button("saClip", "Use Recording clip", content);
    m_analyze = button("saAnalyze", "Analyze / recompute", content);
    // It stays disabled until loadAnalysisSource has a source to analyse.
    m_analyze->setEnabled(false);
    m_sourceLabel = label("saSource", "No source loaded", content);

    m_window = spinBox("saWindow", int(Spectral::kMinWindowMs), int(Spectral::kMaxWindowMs), 25, " ms", content);
    m_hop = spinBox("saHop", 1, 100, 10, " ms", content);
    m_fft = comboBox("saFft", content);
    // Item data 0 means automatic FFT size. After it come the powers of two from 128 up to
    // Spectral::kMaxFft, so a maximum of 1024 would add 128, 256, 512 and 1024.
    m_fft->addItem(QStringLiteral("Auto"), 0);
    for (quint32 size = 128; size <= Spectral::kMaxFft; size *= 2)
        m_fft->addItem(QString::number(size), size);
    m_channel = comboBox("saChannel", content);
    // This is a single placeholder entry; refillChannels replaces it with one entry per channel of
    // each new source.
    m_channel->addItem(QStringLiteral("1"), 0);

    m_freq = comboBox("saFreq", content);
    // Data 0 is passed to AnalysisDisplay::effectiveMaxFrequency in place of a fixed limit.
    m_freq->addItem(QStringLiteral("Nyquist"), 0);
    for (quint32 hz : kMaxFrequencyChoices)
        m_freq->addItem(QStringLiteral("%1 Hz").arg(hz), hz);
    m_floor = spinBox("saFloor", -160, -20, -80, " dB", content);
    // The range -1..-1 allows only -1, which is shown as "Mean". showResult widens the range once
    // a result has frames.
    m_frame = spinBox("saFrame", -1, -1, -1, "", content);
    m_frame->setSpecialValueText(QStringLiteral("Mean"));
    m_frame->setEnabled(false);
    m_frameTime = label("saFrameTime", "--", content);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_stats = label("saStats", "--", content);
    m_stats->setFont(fixed);
    m_stats->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status = label("saStatus", "Open a WAV or use the Recording clip.", content);
    m_status->setWordWrap(true);

    // The content widget must already have a QVBoxLayout, because the cast is not checked.
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addLayout(row({{nullptr, m_open}, {nullptr, m_clip}, {nullptr, m_sourceLabel}}));
    layout->addLayout(row({{"Window", m_window},
                           {"Hop", m_hop},
                           {"FFT", m_fft},
                           {"Channel", m_channel},
                           {nullptr, m_analyze}}));
    layout->addLayout(row({{"Max frequency", m_freq},
                           {"Floor", m_floor},
                           {"FFT frame", m_frame},
                           {nullptr, m_frameTime}}));
    layout->addWidget(m_stats);
    layout->addWidget(m_status);
}

void SignalAnalysisTab::buildPlots(QWidget *content)
{
    auto *splitter = new QSplitter(Qt::Vertical, content);
    splitter->setObjectName(QStringLiteral("saSplitter"));
    m_wave = new AnalysisPlot(AnalysisPlot::Waveform, splitter);
    m_wave->setObjectName(QStringLiteral("saWave"));
    m_spectrum = new AnalysisPlot(AnalysisPlot::Spectrum, splitter);
    m_spectrum->setObjectName(QStringLiteral("saSpectrum"));

    auto *features = new QTabWidget(splitter);
    features->setObjectName(QStringLiteral("saFeatureTabs"));
    auto *stftPage = new QWidget;
    stftPage->setObjectName(QStringLiteral("saStftTab"));
    auto *stftLayout = new QVBoxLayout(stftPage);
    stftLayout->setContentsMargins(0, 0, 0, 0);
    m_spectrogram = new AnalysisPlot(AnalysisPlot::Spectrogram, stftPage);
    m_spectrogram->setObjectName(QStringLiteral("saSpectrogram"));
    stftLayout->addWidget(m_spectrogram);
    features->addTab(stftPage, QStringLiteral("STFT spectrogram"));
    auto *melPage = new QWidget;
    melPage->setObjectName(QStringLiteral("saMelTab"));
    // The layout installs itself on melPage. It must exist and be named before LogMelView is
    // constructed, because that view fills the layout named saMelLayout.
    new QVBoxLayout(melPage);
    melPage->layout()->setObjectName(QStringLiteral("saMelLayout"));
    m_mel = std::make_unique<LogMelView>(melPage);
    features->addTab(melPage, QStringLiteral("Log-Mel (CNN input)"));

    splitter->addWidget(m_wave);
    splitter->addWidget(m_spectrum);
    splitter->addWidget(features);
    // Stretch factor 1 gives the splitter all the spare height below the control rows.
    static_cast<QVBoxLayout *>(content->layout())->addWidget(splitter, 1);
    // Created only after all three splitter children have been added.
    m_savedSplitter = std::make_unique<SavedSplitter>(splitter, settings::key::analysisSplitter, QList<int>{1, 1, 2},
                                                      QList<int>{150, 150, 260});
}

void SignalAnalysisTab::connectControls()
{
    connect(m_open, &QPushButton::clicked, this, &SignalAnalysisTab::openWav);
    connect(m_clip, &QPushButton::clicked, this, &SignalAnalysisTab::useRecordingClip);
    connect(m_analyze, &QPushButton::clicked, this, &SignalAnalysisTab::analyze);
    const auto parameterChanged = [this] { markParametersChanged(); };
    // Window, hop and FFT changes do not re-run the analysis; they only change the status text.
    connect(m_window, qOverload<int>(&QSpinBox::valueChanged), this, parameterChanged);
    connect(m_hop, qOverload<int>(&QSpinBox::valueChanged), this, parameterChanged);
    connect(m_fft, qOverload<int>(&QComboBox::currentIndexChanged), this, parameterChanged);
    // A new channel also empties the Log-Mel plot, because its image belongs to the old channel.
    connect(m_channel, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        markParametersChanged();
        m_mel->selectionChanged();
    });
    connect(m_mel.get(), &LogMelView::computeRequested, this, &SignalAnalysisTab::computeLogMel);
    const auto displayChanged = [this] { applyDisplay(); };
    // Display settings take effect immediately and do not require a new analysis.
    connect(m_freq, qOverload<int>(&QComboBox::currentIndexChanged), this, displayChanged);
    connect(m_floor, qOverload<int>(&QSpinBox::valueChanged), this, displayChanged);
    connect(m_frame, qOverload<int>(&QSpinBox::valueChanged), this, displayChanged);
}

bool SignalAnalysisTab::recordingActive() const
{
    const GuidedPhase guided = m_workbench.busy().guidedPhase;
    // This is true during a clip recording and during the countdown and capture phases of guided
    // recording.
    return m_workbench.audio().isClipRecording() || guided == GuidedPhase::Countdown || guided == GuidedPhase::Capture;
}

bool SignalAnalysisTab::loadAnalysisSource(const QByteArray &pcm, quint32 sampleRate, quint32 channels,
                                           const QString &label)
{
    Prompter &prompter = m_prompter;
    // A refused load keeps the previous source and its result untouched.
    if (recordingActive()) {
        prompter.information(m_dialogParent, messageTitle(),
                             QStringLiteral("Finish recording before analyzing audio."));
        return false;
    }
    QString error;
    std::optional<AnalysisSource> source = makeAnalysisSource(pcm, sampleRate, channels, label, &error);
    if (!source) {
        prompter.warning(m_dialogParent, messageTitle(), error);
        return false;
    }
    m_source = std::move(source);
    // Both steps must come before setSource and analyze, so that the channel combo and the Log-Mel
    // offset range match the new source.
    refillChannels(m_source->channels);
    m_sourceLabel->setText(m_source->description());
    m_sourceLabel->setToolTip(m_source->label);
    m_mel->setSource(*m_source);
    m_analyze->setEnabled(true);
    analyze();
    return true;
}

void SignalAnalysisTab::computeLogMel()
{
    // The combo's data is the zero-based channel, and its text is the one-based name used in
    // messages.
    if (m_source)
        m_mel->compute(*m_source, m_channel->currentData().toUInt(), m_channel->currentText(), recordingActive());
}

void SignalAnalysisTab::refillChannels(quint32 channels)
{
    // The blocker stops clear and addItem from firing the channel handler, which would otherwise
    // post "Parameters changed" and empty the Log-Mel plot during a load. For a two-channel
    // source, the items become "1" with data 0 and "2" with data 1.
    const QSignalBlocker blocker(m_channel);
    m_channel->clear();
    for (quint32 c = 0; c < channels; ++c)
        m_channel->addItem(QString::number(c + 1), c);
    m_channel->setCurrentIndex(0);
}

void SignalAnalysisTab::openWav()
{
    const QString directory = m_workbench.defaultWavDirectory();
    const QString path = m_prompter.openFile(m_dialogParent, QStringLiteral("Analyze WAV"), directory,
                                             QStringLiteral("PCM16 WAV (*.wav)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QByteArray bytes;
    WavInfo info;
    QString error;
    if (!readPcm16WavFile(path, &bytes, &info, &error)) {
        m_prompter.warning(m_dialogParent, messageTitle(), error);
        return;
    }
    // Only the data chunk is passed on, cut out of the file bytes by its offset and size. The file
    // path becomes the source label.
    loadAnalysisSource(bytes.mid(int(info.dataOffset), int(info.dataSize)), info.sampleRate, info.channels, path);
}

void SignalAnalysisTab::useRecordingClip()
{
    Prompter &prompter = m_prompter;
    const PcmClip &clip = m_workbench.audio().clip();
    const QString &path = m_workbench.audio().recorder().path();
    if (recordingActive() || clip.isEmpty()) {
        prompter.information(m_dialogParent, messageTitle(),
                             QStringLiteral("Finish a recording or open a WAV in Recording first."));
        return;
    }
    loadAnalysisSource(clip.pcm, clip.sampleRate, clip.channels,
                       path.isEmpty() ? QStringLiteral("Recording clip (snapshot)") : path);
}

void SignalAnalysisTab::clearResult()
{
    m_result.reset();
    for (AnalysisPlot *plot : {m_wave, m_spectrum, m_spectrogram}) {
        plot->setResult(nullptr);
        // Clearing the empty text makes a later successful run start without an old failure
        // message.
        plot->setEmptyText(QString());
    }
    m_frame->setEnabled(false);
    m_frameTime->setText(QStringLiteral("--"));
    m_stats->setText(QStringLiteral("--"));
}

Spectral::Params SignalAnalysisTab::analysisParams() const
{
    Spectral::Params params;
    params.windowMs = quint32(m_window->value());
    params.hopMs = quint32(m_hop->value());
    params.fftSize = m_fft->currentData().toUInt();
    return params;
}

void SignalAnalysisTab::analyze()
{
    if (!m_source)
        return;
    if (recordingActive()) {
        m_status->setText(QStringLiteral("Finish recording before running analysis."));
        return;
    }
    // The Log-Mel view is recomputed before the spectral result is cleared, so it follows the same
    // source and channel even if the analysis below fails.
    computeLogMel();
    clearResult();
    Spectral::ResultPtr result;
    qint64 elapsedMs = 0;
    QString error;
    {
        // The wait cursor lasts only for this block, so it is restored before the status and plots
        // are updated, on failure too.
        const WaitCursor wait;
        std::vector<float> samples;
        if (analysisChannelSamples(*m_source, m_channel->currentData().toUInt(), &samples, &error)) {
            QElapsedTimer timer;
            timer.start();
            // The timer measures only computeSpectral, not the channel extraction. If the
            // extraction fails, result stays null and its error is the one reported.
            result = computeSpectral(samples, m_source->sampleRate, analysisParams(), &error);
            elapsedMs = timer.elapsed();
        }
    }
    if (!result) {
        const QString text = QStringLiteral("Analysis failed: ") + error;
        m_status->setText(text);
        for (AnalysisPlot *plot : {m_wave, m_spectrum, m_spectrogram})
            plot->setEmptyText(text);
        return;
    }
    showResult(std::move(result), elapsedMs);
}

void SignalAnalysisTab::showResult(Spectral::ResultPtr result, qint64 elapsedMs)
{
    m_result = std::move(result);
    {
        // The blocker keeps setRange and setValue from calling applyDisplay while m_frame is half
        // updated. applyDisplay is called once below instead. For 98 frames the range becomes
        // -1..97, where -1 is Mean.
        const QSignalBlocker blocker(m_frame);
        m_frame->setRange(-1, int(m_result->frames) - 1);
        m_frame->setValue(-1);
        m_frame->setEnabled(true);
    }
    m_stats->setText(analysisStatsText(*m_result, m_channel->currentText(), elapsedMs));
    // The display is applied before the result is handed over, so the plots never draw the new
    // result with old display settings.
    applyDisplay();
    for (AnalysisPlot *plot : {m_wave, m_spectrum, m_spectrogram})
        plot->setResult(m_result);
    m_status->setText(analysisCompleteStatus(m_result->samples, m_source->fullFrames));
}

void SignalAnalysisTab::markParametersChanged()
{
    if (m_source)
        m_status->setText(QStringLiteral("Parameters changed. Press Analyze / recompute; plots still show the last "
                                         "completed analysis."));
}

void SignalAnalysisTab::applyDisplay()
{
    if (!m_source)
        return;
    AnalysisDisplay display;
    display.maxFrequencyHz =
        AnalysisDisplay::effectiveMaxFrequency(m_source->sampleRate, m_freq->currentData().toUInt());
    display.floorDb = m_floor->value();
    display.frame = m_frame->value();
    // Without a result, the frame time label keeps its "--".
    if (m_result)
        m_frameTime->setText(frameTimeText(*m_result, display.frame));
    for (AnalysisPlot *plot : {m_wave, m_spectrum, m_spectrogram})
        plot->setDisplay(display);
}
