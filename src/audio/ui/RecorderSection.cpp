/*
 * Builds the manual WAV recorder's group into the pane: a record row with the duration limit, a
 * file row, an output-device row, then the state, info, progress and note widgets. The constructor
 * only creates and places widgets and sets the starting limit and idle progress; the owner
 * connects the widgets and updates their state. showIdleProgress returns the bar to its resting
 * look between runs.
 */
#include "audio/ui/RecorderSection.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

} // namespace

RecorderSection::RecorderSection(QWidget *pane, int limitSeconds)
{
    auto *group = new QGroupBox(QStringLiteral("WAV recording / playback"), pane);
    group->setObjectName(QStringLiteral("wavGroup"));
    auto *layout = new QVBoxLayout(group);

    auto *recordRow = new QHBoxLayout;
    record = namedButton("wavRecord", QStringLiteral("Record"), group);
    stopRecord = namedButton("wavStopRecord", QStringLiteral("Stop REC"), group);
    limit = new QSpinBox(group);
    limit->setObjectName(QStringLiteral("wavLimit"));
    // The limit spans 1 to 300 seconds; setValue clamps a limitSeconds outside that range.
    limit->setRange(1, 300);
    limit->setValue(limitSeconds);
    recordRow->addWidget(record);
    recordRow->addWidget(stopRecord);
    recordRow->addWidget(new QLabel(QStringLiteral("Max duration (s):"), group));
    recordRow->addWidget(limit);
    recordRow->addStretch();
    layout->addLayout(recordRow);

    auto *fileRow = new QHBoxLayout;
    save = namedButton("wavSave", QStringLiteral("Save WAV…"), group);
    open = namedButton("wavOpen", QStringLiteral("Open WAV…"), group);
    play = namedButton("wavPlay", QStringLiteral("Play"), group);
    stopPlay = namedButton("wavStopPlay", QStringLiteral("Stop playback"), group);
    // Buttons are placed in the order save, open, play, stop playback.
    for (QPushButton *button : {save, open, play, stopPlay})
        fileRow->addWidget(button);
    fileRow->addStretch();
    layout->addLayout(fileRow);

    auto *outputRow = new QHBoxLayout;
    outputRow->addWidget(new QLabel(QStringLiteral("Output:"), group));
    output = new QComboBox(group);
    output->setObjectName(QStringLiteral("wavOutput"));
    output->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Same width policy as the microphone list, but with a minimum of 24 characters; the combo
    // takes the row's spare width.
    output->setMinimumContentsLength(24);
    outputRow->addWidget(output, 1);
    refreshOutput = namedButton("wavRefreshOutput", QStringLiteral("Refresh"), group);
    outputRow->addWidget(refreshOutput);
    layout->addLayout(outputRow);

    state = new QLabel(group);
    state->setObjectName(QStringLiteral("wavRecState"));
    info = new QLabel(group);
    info->setObjectName(QStringLiteral("wavInfo"));
    info->setWordWrap(true);
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress = new QProgressBar(group);
    progress->setObjectName(QStringLiteral("wavProgress"));
    // The range 0 to 1000 holds values in permille. With the "%p%" format, a value of 250 shows as
    // 25%.
    progress->setRange(0, 1000);
    note = new QLabel(QStringLiteral("Manual clips are not registered in the dataset manifest yet. No resampling or "
                                     "automatic saving."),
                      group);
    note->setObjectName(QStringLiteral("wavNote"));
    note->setWordWrap(true);
    // The casts give the initializer list a single element type, QWidget pointer, because the four
    // widgets are of different classes.
    for (QWidget *widget : {static_cast<QWidget *>(state), static_cast<QWidget *>(info),
                            static_cast<QWidget *>(progress), static_cast<QWidget *>(note)})
        layout->addWidget(widget);
    // The bar starts at 0 with the plain percent format before any recording or playback.
    showIdleProgress();

    pane->layout()->addWidget(group);
    // The stretch is added only when the pane's layout is a QVBoxLayout, and it keeps the group at
    // the top. With another layout the group is still added, but without a stretch.
    if (auto *box = qobject_cast<QVBoxLayout *>(pane->layout()))
        box->addStretch();
}

void RecorderSection::showIdleProgress()
{
    progress->setFormat(QStringLiteral("%p%"));
    progress->setValue(0);
}
