/*
 * Builds and updates the raw-PCM monitor panel inside a caller-supplied group box. The constructor
 * appends a control row, the WaveformWidget, a row of RMS and peak meters and a detail row to the
 * group's layout, and keeps pointers to the widgets it later writes. Each refresh call reads one
 * MonitorRing for the selected channel, taking 200 ms level statistics and the recent samples for
 * the chosen span, and rewrites status, waveform, meters, readouts and clip counter together.
 * spanMs and channel read the combo boxes on every call, so a new choice takes effect on the next
 * refresh.
 */
#include "audio/ui/SignalMonitorView.h"

#include "audio/LevelText.h"
#include "audio/MonitorRing.h"
#include "audio/ui/WaveformWidget.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// Labels and durations are parallel arrays: entry i of kSpanNames names entry i of kSpanMs, so
// both must change together.
const char *const kSpanNames[] = {"250 ms", "500 ms", "1 s", "2 s", "5 s"};
const int kSpanMs[] = {250, 500, 1000, 2000, 5000};
// An index into both arrays, not a duration.
constexpr int kDefaultSpan = 2; // "1 s"

// The system fixed-width font keeps readouts from shifting sideways as their digits change.
QLabel *fixedPitchLabel(const char *name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    label->setToolTip(tip);
    return label;
}

QProgressBar *meter(const char *name, const QString &tip, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    // The bar spans 80 steps to fit the -80 to 0 dBFS scale the tooltips name; the step value
    // itself comes from meterValue.
    bar->setRange(0, 80);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setToolTip(tip);
    return bar;
}

} // namespace

// Precondition: group already has a QVBoxLayout. qobject_cast yields null for any other layout
// type, and the addLayout calls below would then use that null pointer.
SignalMonitorView::SignalMonitorView(QWidget *group)
{
    auto *layout = qobject_cast<QVBoxLayout *>(group->layout());

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Time span"), group));
    m_span = new QComboBox(group);
    m_span->setObjectName(QStringLiteral("signalSpan"));
    for (const char *name : kSpanNames)
        m_span->addItem(QString::fromLatin1(name));
    m_span->setCurrentIndex(kDefaultSpan);
    m_span->setToolTip(QStringLiteral("Display duration; does not change capture or the 200 ms level window."));
    controls->addWidget(m_span);
    controls->addWidget(new QLabel(QStringLiteral("Channel"), group));
    m_channel = new QComboBox(group);
    m_channel->setObjectName(QStringLiteral("signalChannel"));
    // One placeholder entry until setChannelCount sets the real channel count.
    m_channel->addItem(QStringLiteral("CH 1"));
    m_channel->setToolTip(QStringLiteral("Raw channel to display and measure; stereo is not downmixed."));
    controls->addWidget(m_channel);
    m_status = new QLabel(QStringLiteral("Stopped"), group);
    m_status->setObjectName(QStringLiteral("signalStatus"));
    m_status->setToolTip(QStringLiteral("Live, waiting, stale or frozen display."));
    controls->addWidget(m_status, 1);
    layout->addLayout(controls);

    m_waveform = new WaveformWidget(group);
    m_waveform->setObjectName(QStringLiteral("waveform"));
    m_waveform->setToolTip(QStringLiteral("Raw normalized PCM, -1 to +1 full scale. Latest sample at 0 ms; extrema "
                                          "preserved during display decimation."));
    layout->addWidget(m_waveform, 1);

    auto *meters = new QGridLayout;
    const QString rmsTip = QStringLiteral("RMS dBFS mapped from -80 to 0 dBFS; readout is the actual value.");
    const QString peakTip = QStringLiteral("Sample peak dBFS mapped from -80 to 0 dBFS; not true peak.");
    m_rmsMeter = meter("rmsMeter", rmsTip, group);
    m_peakMeter = meter("peakMeter", peakTip, group);
    m_rmsValue = fixedPitchLabel("rmsValue", QStringLiteral("-- dBFS"), rmsTip, group);
    m_peakValue = fixedPitchLabel("peakValue", QStringLiteral("-- dBFS"), peakTip, group);
    // RMS and peak side by side, so the waveform keeps the height.
    meters->addWidget(new QLabel(QStringLiteral("RMS"), group), 0, 0);
    meters->addWidget(m_rmsMeter, 0, 1);
    meters->addWidget(m_rmsValue, 0, 2);
    meters->addWidget(new QLabel(QStringLiteral("Peak"), group), 0, 3);
    meters->addWidget(m_peakMeter, 0, 4);
    meters->addWidget(m_peakValue, 0, 5);
    meters->setColumnStretch(1, 1);
    meters->setColumnStretch(4, 1);
    layout->addLayout(meters);

    m_detail = fixedPitchLabel("signalDetail", QStringLiteral("200 ms window | No samples"),
                               QStringLiteral("RMS includes DC. Session peak and rail-hit count accumulate until "
                                              "Start."),
                               group);
    m_clipStatus = fixedPitchLabel("clipStatus", QStringLiteral("CLIP: --"),
                                   QStringLiteral("Count samples at either PCM16 rail (-32768 or +32767). Current "
                                                  "200 ms and session total for selected channel."),
                                   group);
    auto *details = new QHBoxLayout;
    // A narrow monitor cuts the detail line (the tooltip explains it) rather than widening the page.
    m_detail->setSizePolicy(QSizePolicy::Ignored, m_detail->sizePolicy().verticalPolicy());
    details->addWidget(m_detail, 1);
    details->addWidget(m_clipStatus);
    layout->addLayout(details);
}

int SignalMonitorView::spanMs() const
{
    // currentIndex is -1 when the box is empty; clamping maps that to the 250 ms entry and maps
    // any out-of-range index to the nearest end, so index 4 gives 5000.
    const int index = std::clamp(m_span->currentIndex(), 0, int(std::size(kSpanMs)) - 1);
    return kSpanMs[index];
}

int SignalMonitorView::channel() const
{
    // An empty or cleared box reports -1, which reads as the first channel.
    return std::max(m_channel->currentIndex(), 0);
}

void SignalMonitorView::setChannelCount(int channels)
{
    // A zero or negative count leaves the box empty; channel() then still returns 0.
    m_channel->clear();
    for (int c = 1; c <= channels; ++c)
        m_channel->addItem(QStringLiteral("CH %1").arg(c));
    m_channel->setCurrentIndex(0);
}

void SignalMonitorView::refresh(const MonitorRing &ring, bool running, bool stale)
{
    // Levels come from the last kLevelWindowMs of the ring, independent of the displayed span.
    const LevelStats stats = ring.levels(channel(), kLevelWindowMs);
    // While running, stale takes precedence over live. A stopped monitor with samples still in the
    // ring says the display is frozen.
    if (running)
        m_status->setText(stale ? QStringLiteral("Stale — no recent PCM")
                                : stats.frames > 0 ? QStringLiteral("Live") : QStringLiteral("Waiting for PCM"));
    else
        m_status->setText(ring.count() > 0 ? QStringLiteral("Stopped — frozen") : QStringLiteral("Stopped"));

    // The same span bounds the samples fetched from the ring and the widget's time axis.
    m_waveform->setSamples(ring.recent(channel(), spanMs()), ring.sampleRate(), spanMs());
    // Stale data zeroes the meters and shows "-- dBFS" even though stats still hold values.
    showLevels(stats.frames > 0 && !stale, stats.rms, stats.peak);

    if (stats.frames > 0) {
        // The window length is derived from the frame count: 9600 frames at 48000 Hz reads as 200
        // ms, and a ring holding fewer frames shows a smaller number.
        m_detail->setText(QStringLiteral("%1 ms | RMS %2 FS | DC %3 FS | Max peak %4")
                              .arg(QString::number(double(stats.frames) * 1000.0 / ring.sampleRate(), 'f', 0),
                                   QString::number(stats.rms, 'f', 5), QString::number(stats.dc, 'f', 5),
                                   dbfsText(stats.sessionPeak)));
        m_clipStatus->setText(QStringLiteral("CLIP: %1 / %2 session").arg(stats.windowRailHits).arg(stats.sessionRailHits));
    } else {
        m_detail->setText(QStringLiteral("200 ms window | No samples"));
        m_clipStatus->setText(QStringLiteral("CLIP: --"));
    }
    // Red bold appears only while live samples in the current window hit a rail. Amber marks
    // earlier hits in the session, or current hits on a stopped or stale display. No hits clears
    // the style.
    if (stats.windowRailHits > 0 && running && !stale)
        m_clipStatus->setStyleSheet(QStringLiteral("QLabel { color: #d32f2f; font-weight: bold; }"));
    else if (stats.sessionRailHits > 0)
        m_clipStatus->setStyleSheet(QStringLiteral("QLabel { color: #b77900; }"));
    else
        m_clipStatus->setStyleSheet(QString());
}

void SignalMonitorView::showLevels(bool hasLevels, double rms, double peak)
{
    // Without levels, both meters drop to zero instead of keeping their last value.
    m_rmsMeter->setValue(hasLevels ? meterValue(rms) : 0);
    m_peakMeter->setValue(hasLevels ? meterValue(peak) : 0);
    m_rmsValue->setText(hasLevels ? dbfsText(rms) : QStringLiteral("-- dBFS"));
    m_peakValue->setText(hasLevels ? dbfsText(peak) : QStringLiteral("-- dBFS"));
}
