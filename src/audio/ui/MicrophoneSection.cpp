/*
 * Builds the Recording tab's microphone controls into the pane's existing vertical layout: a
 * device row, a monitor row, a format group, and a statistics group with a caution label. Every
 * widget gets an object name, so it can be found by name with findChild. The constructor only
 * creates and places widgets; its only connections are the two that show or hide the statistics
 * and the caution with the checkbox. showStatistics later fills the statistics value labels by
 * position.
 */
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

// Makes a wrapping label whose text can be selected with the mouse, so diagnostic values can be
// copied. The object name is read as Latin-1.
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
    // The pane's layout must be a QVBoxLayout; otherwise qobject_cast returns null and the
    // addLayout and addWidget calls below have no layout to add to.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());

    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(QStringLiteral("Microphone:"), pane));
    device = new QComboBox(pane);
    device->setObjectName(QStringLiteral("audioDevice"));
    // With this policy and a minimum of 16 characters, long device descriptions do not widen the
    // row; the stretch factor 1 gives the combo the space the Refresh button leaves.
    device->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    device->setMinimumContentsLength(16);
    deviceRow->addWidget(device, 1);
    refresh = namedButton("audioRefresh", QStringLiteral("Refresh"), pane);
    deviceRow->addWidget(refresh);
    layout->addLayout(deviceRow);
    // The monitor's buttons on a row of their own keep the section narrow enough for a column.
    auto *monitorRow = new QHBoxLayout;
    start = namedButton("audioStart", QStringLiteral("Start monitor"), pane);
    stop = namedButton("audioStop", QStringLiteral("Stop monitor"), pane);
    // Stop starts disabled because no monitor is running when the section is built.
    stop->setEnabled(false);
    monitorRow->addWidget(start);
    monitorRow->addWidget(stop);
    monitorRow->addStretch();
    layout->addLayout(monitorRow);

    auto *formatGroup = new QGroupBox(QStringLiteral("Audio format"), pane);
    formatGroup->setObjectName(QStringLiteral("audioFormatGroup"));
    auto *grid = new QGridLayout(formatGroup);
    // The requested label shows the preferred PCM16 format's text and is not changed here
    // afterwards.
    requested = namedLabel("audioRequested", pcm16FormatText(preferredPcm16Format()), formatGroup);
    requested->setToolTip(QStringLiteral("Preferred KWS input: 16000 Hz, mono, signed PCM16 little endian."));
    actual = namedLabel("audioActual", QString(), formatGroup);
    state = namedLabel("audioState", QStringLiteral("Stopped"), formatGroup);
    error = namedLabel("audioError", QString(), formatGroup);
    note = namedLabel("audioFormatNote", QString(), formatGroup);
    // The two formats on a row each, state and diagnostic side by side: in view in a narrow column.
    grid->addWidget(new QLabel(QStringLiteral("Requested format"), formatGroup), 0, 0);
    // Columns are caption, value, caption, value. Both formats span columns 1 to 3, row 2 puts the
    // state in column 1 and the diagnostic in column 3, and the note spans all four columns on row
    // 3. Columns 1 and 3 stretch equally.
    grid->addWidget(requested, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Selected / actual format"), formatGroup), 1, 0);
    grid->addWidget(actual, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("State"), formatGroup), 2, 0);
    grid->addWidget(state, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Diagnostic"), formatGroup), 2, 2);
    grid->addWidget(error, 2, 3);
    grid->addWidget(note, 3, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(formatGroup);

    showDiagnostics = new QCheckBox(QStringLiteral("Show PCM stream diagnostics"), pane);
    showDiagnostics->setObjectName(QStringLiteral("showAudioDiagnostics"));
    // Index 2 places the checkbox after Start and Stop and before the stretch already in the row,
    // so it sits beside the buttons rather than at the right edge.
    monitorRow->insertWidget(2, showDiagnostics);

    statistics = new QGroupBox(QStringLiteral("PCM stream statistics — current / last run"), pane);
    statistics->setObjectName(QStringLiteral("audioStatsGroup"));
    auto *statsForm = new QFormLayout(statistics);
    const QStringList labels = captureStatisticsLabels();
    // One object name per caption, in the same order as captureStatisticsLabels. The assertion
    // checks only that the two counts match, not their order.
    const char *const names[] = {"audioStatFrames",  "audioStatBytes",     "audioStatBlocks",
                                 "audioStatDuration", "audioStatElapsed",  "audioStatRate",
                                 "audioStatBuffer",   "audioStatProcessed", "audioStatLastBlock",
                                 "audioStatPending"};
    Q_ASSERT(labels.size() == int(std::size(names)));
    // statisticsValues ends up with one value label per caption, index-aligned with the captions;
    // showStatistics relies on that alignment.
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
    // Both widgets start hidden to match the unchecked checkbox, and from then on follow its
    // toggled state.
    statistics->setVisible(false);
    limits->setVisible(false);
    QObject::connect(showDiagnostics, &QCheckBox::toggled, statistics, &QWidget::setVisible);
    QObject::connect(showDiagnostics, &QCheckBox::toggled, limits, &QWidget::setVisible);
}

void MicrophoneSection::showStatistics(const QStringList &values)
{
    // Fills labels up to the shorter of the two lists. Extra values are ignored, and labels
    // without a value keep their previous text.
    for (int i = 0; i < statisticsValues.size() && i < values.size(); ++i)
        statisticsValues[i]->setText(values[i]);
}
