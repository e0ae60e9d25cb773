#include "audio/ui/MicrophoneSection.h"

#include "audio/CaptureStatistics.h"
#include "audio/FormatNegotiation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

MicrophoneSection::MicrophoneSection(QWidget *pane)
{
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());

    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(QStringLiteral("Microphone:"), pane));
    device = new QComboBox(pane);
    device->setObjectName(QStringLiteral("audioDevice"));
    device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device->setMinimumContentsLength(24);
    deviceRow->addWidget(device, 1);
    refresh = namedButton("audioRefresh", QStringLiteral("Refresh"), pane);
    start = namedButton("audioStart", QStringLiteral("Start monitor"), pane);
    stop = namedButton("audioStop", QStringLiteral("Stop monitor"), pane);
    stop->setEnabled(false);
    deviceRow->addWidget(refresh);
    deviceRow->addWidget(start);
    deviceRow->addWidget(stop);
    layout->addLayout(deviceRow);

    auto *formatGroup = new QGroupBox(QStringLiteral("Audio format"), pane);
    formatGroup->setObjectName(QStringLiteral("audioFormatGroup"));
    auto *grid = new QGridLayout(formatGroup);
    requested = namedLabel("audioRequested", pcm16FormatText(preferredPcm16Format()), formatGroup);
    requested->setToolTip(QStringLiteral("Preferred KWS input: 16000 Hz, mono, signed PCM16 little endian."));
    actual = namedLabel("audioActual", QString(), formatGroup);
    state = namedLabel("audioState", QStringLiteral("Stopped"), formatGroup);
    error = namedLabel("audioError", QString(), formatGroup);
    note = namedLabel("audioFormatNote", QString(), formatGroup);
    // Two label/value pairs per row keep the format in view at small window heights.
    const QList<QPair<QString, QLabel *>> rows{{QStringLiteral("Requested format"), requested},
                                               {QStringLiteral("Selected / actual format"), actual},
                                               {QStringLiteral("State"), state},
                                               {QStringLiteral("Diagnostic"), error}};
    for (int i = 0; i < rows.size(); ++i) {
        grid->addWidget(new QLabel(rows[i].first, formatGroup), i / 2, (i % 2) * 2);
        grid->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    grid->addWidget(note, 2, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(formatGroup);

    showDiagnostics = new QCheckBox(QStringLiteral("Show PCM stream diagnostics"), pane);
    showDiagnostics->setObjectName(QStringLiteral("showAudioDiagnostics"));
    deviceRow->addWidget(showDiagnostics);

    statistics = new QGroupBox(QStringLiteral("PCM stream statistics — current / last run"), pane);
    statistics->setObjectName(QStringLiteral("audioStatsGroup"));
    auto *statsForm = new QFormLayout(statistics);
    const QStringList labels = captureStatisticsLabels();
    const char *const names[] = {"audioStatFrames",  "audioStatBytes",     "audioStatBlocks",
                                 "audioStatDuration", "audioStatElapsed",  "audioStatRate",
                                 "audioStatBuffer",   "audioStatProcessed", "audioStatLastBlock",
                                 "audioStatPending"};
    Q_ASSERT(labels.size() == int(std::size(names)));
    for (int i = 0; i < labels.size(); ++i) {
        const QString &label = labels[i];
        auto *value = namedLabel(names[i], QString(), statistics);
        statsForm->addRow(label, value);
        statisticsValues << value;
    }
    layout->addWidget(statistics);
    limits = namedLabel("audioLimits",
                        QStringLiteral("PCM timing does not prove loss-free capture. Rail hits indicate possible "
                                       "digital clipping; upstream analogue clipping may be invisible."),
                        pane);
    layout->addWidget(limits);
    statistics->setVisible(false);
    limits->setVisible(false);
    QObject::connect(showDiagnostics, &QCheckBox::toggled, statistics, &QWidget::setVisible);
    QObject::connect(showDiagnostics, &QCheckBox::toggled, limits, &QWidget::setVisible);
}

void MicrophoneSection::showStatistics(const QStringList &values)
{
    for (int i = 0; i < statisticsValues.size() && i < values.size(); ++i)
        statisticsValues[i]->setText(values[i]);
}
