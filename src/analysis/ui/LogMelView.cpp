/*
 * Adds the Log-Mel controls, the plot and the statistics label to a page that already has a
 * vertical box layout. The controls stay disabled until setSource sets the offset range. Compute
 * and Center only emit computeRequested; the work happens in compute, which receives the source
 * from its caller. Any offset change clears the plot through selectionChanged, so a shown image
 * always belongs to the current offset.
 */
#include "analysis/ui/LogMelView.h"

#include "analysis/AnalysisTexts.h"
#include "analysis/ui/MelPlot.h"
#include "analysis/ui/WaitCursor.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

LogMelView::LogMelView(QWidget *page)
{
    m_offset = new QSpinBox(page);
    m_offset->setObjectName(QStringLiteral("saMelOffset"));
    m_offset->setSuffix(QStringLiteral(" ms"));
    // The range stays 0..0 until setSource supplies the source's maximum offset.
    m_offset->setRange(0, 0);
    m_center = new QPushButton(QStringLiteral("Center"), page);
    m_center->setObjectName(QStringLiteral("saMelCenter"));
    m_compute = new QPushButton(QStringLiteral("Compute Log-Mel"), page);
    m_compute->setObjectName(QStringLiteral("saMelCompute"));
    for (QWidget *control : {static_cast<QWidget *>(m_offset), static_cast<QWidget *>(m_center),
                             static_cast<QWidget *>(m_compute)})
        control->setEnabled(false);
    m_plot = new MelPlot(page);
    m_plot->setObjectName(QStringLiteral("saMelPlot"));
    m_stats = new QLabel(kLogMelIdleText, page);
    m_stats->setObjectName(QStringLiteral("saMelStats"));
    m_stats->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_stats->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *controls = new QHBoxLayout;
    controls->setObjectName(QStringLiteral("saMelControls"));
    controls->addWidget(new QLabel(QStringLiteral("Clip start"), page));
    controls->addWidget(m_offset);
    controls->addWidget(m_center);
    controls->addWidget(m_compute);
    controls->addStretch();
    // The rows are appended below whatever the page's layout already holds.
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    layout->addLayout(controls);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_stats);

    connect(m_compute, &QPushButton::clicked, this, &LogMelView::computeRequested);
    connect(m_center, &QPushButton::clicked, this, [this] {
        // Setting the value fires selectionChanged, which clears the plot before the new
        // computation is requested.
        m_offset->setValue(m_offset->maximum() / 2);
        emit computeRequested();
    });
    connect(m_offset, qOverload<int>(&QSpinBox::valueChanged), this, &LogMelView::selectionChanged);
}

void LogMelView::setSource(const AnalysisSource &source)
{
    // m_loaded keeps the "Selection changed" text from replacing the idle text before any source
    // exists.
    m_loaded = true;
    const int maximum = int(source.logMelOffsetMaximum());
    {
        // Blocking signals keeps the range and value change from firing selectionChanged here; the
        // plot is cleared explicitly below instead.
        const QSignalBlocker blocker(m_offset);
        m_offset->setRange(0, maximum);
        m_offset->setValue(maximum / 2);
    }
    for (QWidget *control : {static_cast<QWidget *>(m_offset), static_cast<QWidget *>(m_center),
                             static_cast<QWidget *>(m_compute)})
        control->setEnabled(true);
    m_plot->setResult(nullptr);
}

void LogMelView::compute(const AnalysisSource &source, quint32 channel, const QString &channelText, bool recording)
{
    // While recording, the request is refused and the existing plot is left unchanged.
    if (recording) {
        m_stats->setText(QStringLiteral("Finish recording before computing Log-Mel."));
        return;
    }
    // Clearing first means a failed computation leaves the plot empty instead of showing a stale
    // image.
    m_plot->setResult(nullptr);
    LogMel::ResultPtr result;
    QString error;
    qint64 elapsedMs = 0;
    {
        // The wait cursor and the timer cover only analysisLogMel, so the reported time excludes
        // drawing.
        const WaitCursor wait;
        QElapsedTimer timer;
        timer.start();
        result = analysisLogMel(source, channel, quint32(m_offset->value()), &error);
        elapsedMs = timer.elapsed();
    }
    if (!result) {
        m_stats->setText(QStringLiteral("Log-Mel failed: ") + error);
        return;
    }
    // The statistics are read before the result is moved into the plot.
    m_stats->setText(logMelStatsText(*result, channelText, elapsedMs));
    m_plot->setResult(std::move(result));
}

void LogMelView::selectionChanged()
{
    m_plot->setResult(nullptr);
    if (m_loaded)
        m_stats->setText(QStringLiteral("Selection changed. Press Compute Log-Mel or Analyze / recompute."));
}
