/*
 * Builds the guided recording group's widgets, stores pointers to them in the view's fields, and
 * lays them out. The layout has a stage row, a settings grid, a large prompt, the
 * record/play/accept/reject row, and a status label with a progress bar. Every widget is parented
 * to the group, and most get an object name through the local helpers. The group is then appended
 * to the pane's existing layout. setSettingsEnabled switches the stage, class, duration, target,
 * session and speaker controls together.
 */
#include "audio/ui/GuidedPanelView.h"

#include "common/ui/PrimaryButton.h"
#include "dataset/GuidedSample.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Creates a widget of type T under parent and sets its object name, so the widget can be looked up
// by name; the parent owns it.
template <typename T>
T *named(const char *name, QWidget *parent)
{
    auto *widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = named<QPushButton>(name, parent);
    button->setText(text);
    return button;
}

// Labels for longer texts wrap, and their text can be selected with the mouse so it can be copied.
QLabel *wrappedLabel(const char *name, QWidget *parent)
{
    auto *label = named<QLabel>(name, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

GuidedPanelView::GuidedPanelView(QWidget *pane)
{
    auto *group = new QGroupBox(QStringLiteral("Guided dataset recording"), pane);
    group->setObjectName(QStringLiteral("guidedGroup"));
    auto *layout = new QVBoxLayout(group);

    auto *stageRow = new QHBoxLayout;
    stageRow->addWidget(new QLabel(QStringLiteral("Dataset stage:"), group));
    // Indexes 0, 1 and 2 are the stages TRAIN, VALIDATION and TEST, in that order.
    role = named<QComboBox>("guidedRole", group);
    role->addItems({QStringLiteral("1 - TRAIN"), QStringLiteral("2 - VALIDATION"), QStringLiteral("3 - TEST")});
    // The next-stage button gets no text here; its text comes from the panel's later updates.
    nextRole = named<QPushButton>("guidedNextRole", group);
    adoptTrain = namedButton("guidedAdoptTrain", QStringLiteral("Use existing as TRAIN..."), group);
    stageRow->addWidget(role);
    stageRow->addWidget(nextRole);
    stageRow->addWidget(adoptTrain);
    stageRow->addStretch();
    layout->addLayout(stageRow);
    roleProgress = wrappedLabel("guidedRoleProgress", group);
    layout->addWidget(roleProgress);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Class:"), group), 0, 0);
    classBox = named<QComboBox>("guidedClass", group);
    // The class box sizes itself to a minimum of 10 characters rather than its longest entry, so
    // long class names do not widen the grid.
    classBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    classBox->setMinimumContentsLength(10);
    grid->addWidget(classBox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Duration (ms):"), group), 0, 2);
    duration = named<QSpinBox>("guidedDuration", group);
    // Minimum and maximum are both kGuidedDurationMs, so the box shows the fixed duration but the
    // user cannot change it.
    duration->setRange(kGuidedDurationMs, kGuidedDurationMs);
    duration->setValue(kGuidedDurationMs);
    grid->addWidget(duration, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Target per class:"), group), 0, 4);
    target = named<QSpinBox>("guidedTarget", group);
    // Targets range from 1 to 10000 samples per class; the starting value is set by the panel that
    // owns this view.
    target->setRange(1, 10000);
    grid->addWidget(target, 0, 5);

    grid->addWidget(new QLabel(QStringLiteral("Session:"), group), 1, 0);
    auto *sessionRow = new QHBoxLayout;
    session = named<QLabel>("guidedSession", group);
    session->setText(QStringLiteral("--"));
    newSession = namedButton("guidedNewSession", QStringLiteral("New session"), group);
    perSession = named<QCheckBox>("guidedPerSession", group);
    perSession->setText(QStringLiteral("Per session"));
    autoNext = named<QCheckBox>("guidedAutoNext", group);
    autoNext->setText(QStringLiteral("Auto next"));
    refresh = namedButton("guidedRefresh", QStringLiteral("Refresh"), group);
    // Casting each entry to QWidget * gives the initializer list a single element type, so the
    // mixed widget types can be looped over.
    for (QWidget *widget : {static_cast<QWidget *>(session), static_cast<QWidget *>(newSession),
                            static_cast<QWidget *>(perSession), static_cast<QWidget *>(autoNext),
                            static_cast<QWidget *>(refresh)})
        sessionRow->addWidget(widget);
    grid->addLayout(sessionRow, 1, 1, 1, 5);

    // The stretch comes after the widgets, so they stay packed at the left of the session row.
    sessionRow->addStretch();
    grid->addWidget(new QLabel(QStringLiteral("Speaker:"), group), 2, 0);
    auto *speakerRow = new QHBoxLayout;
    speaker = named<QLineEdit>("guidedSpeaker", group);
    speakerRow->addWidget(speaker, 1);
    speakerRow->addWidget(new QLabel(QStringLiteral("Conditions:"), group));
    conditions = named<QLineEdit>("guidedConditions", group);
    speakerRow->addWidget(conditions, 2);
    grid->addLayout(speakerRow, 2, 1, 1, 5);
    // Only column 1, which holds the class box and the session and speaker rows, takes extra
    // width.
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    prompt = wrappedLabel("guidedPrompt", group);
    QFont promptFont = prompt->font();
    // The prompt is drawn bold at 1.4 times the default point size; for example, 10 pt becomes 14
    // pt.
    promptFont.setPointSizeF(promptFont.pointSizeF() * 1.4);
    promptFont.setBold(true);
    prompt->setFont(promptFont);
    prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(prompt);

    auto *buttonRow = new QHBoxLayout;
    record = namedButton("guidedRecord", QStringLiteral("Record sample"), group);
    // Record is the highlighted primary action of the button row.
    markPrimary(record);
    play = namedButton("guidedPlay", QStringLiteral("Play sample"), group);
    accept = namedButton("guidedAccept", QStringLiteral("Accept"), group);
    reject = namedButton("guidedReject", QStringLiteral("Reject / Cancel"), group);
    for (QPushButton *button : {record, play, accept, reject})
        buttonRow->addWidget(button);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);

    status = wrappedLabel("guidedStatus", group);
    layout->addWidget(status);
    progress = named<QProgressBar>("guidedProgress", group);
    // Progress values are on a 0 to 1000 scale rather than percent.
    progress->setRange(0, 1000);
    progress->setValue(0);
    layout->addWidget(progress);

    // The pane must already have a layout; the group is appended to it.
    pane->layout()->addWidget(group);
}

void GuidedPanelView::setSettingsEnabled(bool enabled)
{
    // The session label, the refresh button and the record/play/accept/reject buttons are left out
    // here, because they are enabled on their own rules.
    for (QWidget *widget : {static_cast<QWidget *>(role), static_cast<QWidget *>(classBox),
                            static_cast<QWidget *>(duration), static_cast<QWidget *>(target),
                            static_cast<QWidget *>(perSession), static_cast<QWidget *>(autoNext),
                            static_cast<QWidget *>(newSession), static_cast<QWidget *>(speaker),
                            static_cast<QWidget *>(conditions)})
        widget->setEnabled(enabled);
}
