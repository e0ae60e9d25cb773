/*
 * Builds the Live Test page into the content widget's existing vertical layout and keeps each
 * widget as a public member for LiveTestTab to wire and update. A model-and-microphone group spans
 * the top. Below it, a left column holds the recognition controls and score table, and a right
 * column holds the guided test, the review box and the continuous event list. Stop, review and
 * guided buttons start disabled, and the suggestion button and event list start hidden, until the
 * tab computes their states.
 */
#include "live/ui/LiveTestView.h"

#include "common/ui/PrimaryButton.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTime>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Sets an object name on every widget and a tooltip only when one is given. It returns the same
// pointer with its own type so construction can chain.
template <typename W>
W *named(W *widget, const char *name, const QString &toolTip = QString())
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!toolTip.isEmpty())
        widget->setToolTip(toolTip);
    return widget;
}

// Labels wrap by default; single-line labels turn this off after creation.
QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setWordWrap(true);
    return l;
}

QPushButton *button(const char *name, const QString &text, QWidget *parent, const QString &toolTip = QString())
{
    return named(new QPushButton(text, parent), name, toolTip);
}

// Lays the widgets out left to right with a trailing stretch that packs them to the left at their
// natural width.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets)
{
    auto *layout = new QHBoxLayout;
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    return layout;
}

// Gives each group a vertical layout, which layoutOf later casts back.
QGroupBox *group(const char *name, const QString &title, QWidget *parent)
{
    auto *box = named(new QGroupBox(title, parent), name);
    new QVBoxLayout(box);
    return box;
}

// 16,000 samples per second × 2 bytes × 2 s: the byte size of a full clip, used as the progress
// maximum.
constexpr int kClipBytes = 64000;
// The event list keeps only this many newest entries.
constexpr int kShownEvents = 10;

// The static_cast is valid only for widgets whose layout is a QVBoxLayout: the content widget,
// which must already have one, and boxes made by group().
QVBoxLayout *layoutOf(QWidget *widget)
{
    return static_cast<QVBoxLayout *>(widget->layout());
}

} // namespace

LiveTestView::LiveTestView(QWidget *content)
{
    intro = label("liveIntro",
                  QStringLiteral("Speak one word after REC. Review single microphone recordings and correct errors. "
                                 "Continuous and WAV tests are display only."),
                  content);
    layoutOf(content)->addWidget(intro);
    QVBoxLayout *page = layoutOf(content);

    QGroupBox *modelInput = group("modelInput", QStringLiteral("Model and microphone"), content);
    model = label("liveModel", QStringLiteral("No model"), modelInput);
    builtin = button("liveBuiltin", QStringLiteral("Use supplied KOVA model"), modelInput);
    load = button("liveLoad", QStringLiteral("Load model..."), modelInput);
    microphone = label("liveMic", QStringLiteral("Select microphone in Recording."), modelInput);
    // The stream status takes two lines; keeping room for them stops the buttons below from moving.
    microphone->setMinimumHeight(2 * microphone->fontMetrics().lineSpacing());
    // Who corrections are saved as sits beside the model buttons, where the row has room.
    speaker = label("liveSpeaker", QString(), modelInput);
    layoutOf(modelInput)->addWidget(model);
    QHBoxLayout *buttons = row({builtin, load});
    // The row is builtin, load, stretch. The 24-pixel gap goes in at index 2 and the speaker label
    // at 3 with stretch factor 1, so the label sits after the gap and takes the width before the
    // trailing stretch.
    buttons->insertSpacing(2, 24);
    buttons->insertWidget(3, speaker, 1);
    layoutOf(modelInput)->addLayout(buttons);
    layoutOf(modelInput)->addWidget(microphone);
    page->addWidget(modelInput);

    // Below the model, two columns keep a test, its scores and its review in view on a 1280 x 800 screen.
    auto *columns = new QHBoxLayout;
    // Stretch 1 gives the two columns the page's remaining height, and equal stretches split its
    // width evenly.
    page->addLayout(columns, 1);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    // Widgets added from here go into the left column.
    page = left;

    QGroupBox *recognition = group("recognitionBox", QStringLiteral("Recognition"), content);
    start = button("liveStart", QStringLiteral("Record 2 s / recognize"), recognition);
    markPrimary(start);
    continuous = button("liveContinuous", QStringLiteral("Start continuous"), recognition);
    stop = button("liveStop", QStringLiteral("Stop"), recognition);
    stop->setEnabled(false);
    wav = button("liveWav", QStringLiteral("Test WAV..."), recognition);
    auto *thresholdLabel = label("liveThresholdLabel", QStringLiteral("Minimum score (experimental)"), recognition);
    thresholdLabel->setWordWrap(false);
    // Range 0 to 1 in steps of 0.05, showing 2 decimals; the tab may raise this to 3 for a
    // suggested value.
    threshold = named(new QDoubleSpinBox(recognition), "liveThreshold");
    threshold->setRange(0.0, 1.0);
    threshold->setSingleStep(0.05);
    threshold->setDecimals(2);
    threshold->setValue(0.95);
    thresholdSuggestion = button("liveThresholdSuggestion", QString(), recognition,
                                 QStringLiteral("The Model Report's suggested threshold for this model: the lowest at "
                                                "which at most 1% of its validation commands are accepted as another "
                                                "class and at most 1% of its UNKNOWN and background clips are "
                                                "accepted. The choice stays yours."));
    // Hidden until the tab has a suggestion for the loaded model.
    thresholdSuggestion->hide();
    result = label("liveResult", QStringLiteral("Ready"), recognition);
    layoutOf(recognition)->addLayout(row({start, continuous, stop, wav}));
    layoutOf(recognition)->addLayout(row({thresholdLabel, threshold, thresholdSuggestion}));
    captureProgress = named(new QProgressBar(recognition), "liveCaptureProgress",
                            QStringLiteral("Audio captured of the 2 s recording."));
    // The range is in bytes so showCaptured can take byte counts directly; 32,000 bytes shows "50%
    // of 2 s".
    captureProgress->setRange(0, kClipBytes);
    captureProgress->setValue(0);
    captureProgress->setFormat(QStringLiteral("%p% of 2 s"));
    layoutOf(recognition)->addWidget(result);
    layoutOf(recognition)->addWidget(captureProgress);
    page->addWidget(recognition);

    scores = named(new QTableWidget(0, 2, content), "liveScores");
    scores->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("Score")});
    scores->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    scores->verticalHeader()->setVisible(false);
    scores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table takes the room left, down to its minimum; its own preferred height would make the page scroll.
    scores->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    scores->setMinimumHeight(150);
    page->addWidget(scores, 1);
    // Takes the free room while the score table is hidden (during the guided test).
    page->addStretch();

    // Widgets added from here go into the right column.
    page = right;
    guided = group("guidedTestBox", QStringLiteral("Guided learning (commands)"), content);
    guidedPrompt = label("guidedTestPrompt", QStringLiteral("Start a guided test to receive a command."), guided);
    QFont promptFont = guidedPrompt->font();
    promptFont.setBold(true);
    guidedPrompt->setFont(promptFont);
    guidedNext = button("guidedTestNext", QStringLiteral("Start guided test"), guided,
                        QStringLiteral("First propose a command, then record it when you are ready. Errors are "
                                       "automatically saved to TRAIN. Speak exactly the displayed command."));
    markPrimary(guidedNext);
    guidedSkip = button("guidedTestSkip", QStringLiteral("Skip"), guided,
                        QStringLiteral("Skip the proposed command without adding a sample."));
    guidedUndo = button("guidedTestUndo", QStringLiteral("Undo last saved"), guided,
                        QStringLiteral("Exclude the last automatically saved correction without deleting its "
                                       "original WAV, e.g. if you pronounced the wrong word."));
    guidedStop = button("guidedTestStop", QStringLiteral("End guided test"), guided,
                        QStringLiteral("Stop the guided session. An unfinished recording is discarded."));
    guidedStatus = label("guidedTestStatus",
                         QStringLiteral("Errors are saved as unfiltered original WAVs in TRAIN only. Press End "
                                        "during a wrong utterance or interruption."),
                         guided);
    guidedCounts = label("guidedTestCounts",
                         QStringLiteral("Valid trials 0 | Correct 0 | Errors 0 | Saved 0 | Invalid 0"), guided);
    // Disabled until refreshGuidedControls enables them.
    for (QPushButton *b : {guidedNext, guidedSkip, guidedUndo, guidedStop})
        b->setEnabled(false);
    layoutOf(guided)->addWidget(guidedPrompt);
    layoutOf(guided)->addLayout(row({guidedNext, guidedSkip, guidedUndo, guidedStop}));
    layoutOf(guided)->addWidget(guidedStatus);
    layoutOf(guided)->addWidget(guidedCounts);
    page->addWidget(guided);

    review = group("liveReviewBox", QStringLiteral("Learn from errors"), content);
    reviewStatus = label("liveReviewStatus", QStringLiteral("Record a fresh microphone sample to review."), review);
    reviewPlay = button("liveReviewPlay", QStringLiteral("Play sample"), review,
                        QStringLiteral("Listen to the exact original audio that was classified."));
    reviewCorrect = button("liveReviewCorrect", QStringLiteral("Correct"), review,
                           QStringLiteral("Mark the decision as correct; does not add a training sample."));
    reviewDiscard = button("liveReviewDiscard", QStringLiteral("Discard"), review);
    auto *classLabel = label("liveReviewClassLabel", QStringLiteral("Actual class:"), review);
    classLabel->setWordWrap(false);
    reviewClass = named(new QComboBox(review), "liveReviewClass",
                        QStringLiteral("Select the actual word/event, including UNKNOWN or SILENCE. Use only a "
                                       "complete recording."));
    // The box widens to fit its longest class name.
    reviewClass->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    reviewSave = button("liveReviewSave", QStringLiteral("Wrong / add to TRAIN"), review,
                        QStringLiteral("Save the original microphone WAV and your corrected label in a TRAIN-only "
                                       "session."));
    reviewCounts = label("liveReviewCounts", QStringLiteral("Reviewed: 0 | Correct: 0 | Errors saved: 0"), review);
    // Nothing to review yet.
    const QList<QWidget *> reviewControls{reviewPlay, reviewCorrect, reviewDiscard, reviewClass, reviewSave};
    for (QWidget *w : reviewControls)
        w->setEnabled(false);
    layoutOf(review)->addWidget(reviewStatus);
    layoutOf(review)->addLayout(row({reviewPlay, reviewCorrect, reviewDiscard}));
    layoutOf(review)->addLayout(row({classLabel, reviewClass, reviewSave}));
    layoutOf(review)->addWidget(reviewCounts);
    page->addWidget(review);

    eventsBox = group("liveEventsBox", QStringLiteral("Continuous events (newest first)"), content);
    events = named(new QListWidget(eventsBox), "liveEvents");
    // Like the score table, the list takes only the room it is given, with at least three lines.
    events->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    events->setMinimumHeight(3 * events->fontMetrics().lineSpacing());
    layoutOf(eventsBox)->addWidget(events);
    // Hidden until a continuous run starts. Its stretch of 1 takes the free room when shown, and
    // the trailing stretch takes it when the list is hidden.
    eventsBox->hide();
    page->addWidget(eventsBox, 1);
    page->addStretch();
}

void LiveTestView::startEvents()
{
    // Each continuous run starts with an empty list, so events from earlier runs do not mix in.
    events->clear();
    eventsBox->show();
}

void LiveTestView::addEvent(const QString &text)
{
    // The newest entry goes on top with an HH:mm:ss time.
    events->insertItem(0, QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + text);
    // takeItem hands the item back to the caller, so it is deleted here; the 11th event drops the
    // entry at index 10.
    while (events->count() > kShownEvents)
        delete events->takeItem(events->count() - 1);
}

void LiveTestView::showCaptured(int bytes)
{
    // Clamps the count: a negative value shows 0 and anything over 64,000 shows a full bar.
    captureProgress->setValue(qBound(0, bytes, kClipBytes));
}
