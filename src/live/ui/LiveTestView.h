#pragma once

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QString;
class QWidget;

// The widgets of the Live Test tab: model and microphone, then two columns, recognition and the score table,
// and beside them the guided test and the review of the last microphone clip (or the events of a continuous
// run).
struct LiveTestView {
    QLabel *intro = nullptr;
    QLabel *model = nullptr;
    QPushButton *builtin = nullptr;
    QPushButton *load = nullptr;
    QLabel *microphone = nullptr;
    QLabel *speaker = nullptr; // who saved corrections are recorded as

    QPushButton *start = nullptr;
    QPushButton *continuous = nullptr;
    QPushButton *stop = nullptr;
    QPushButton *wav = nullptr;
    QDoubleSpinBox *threshold = nullptr;
    QPushButton *thresholdSuggestion = nullptr; // "Use suggested T": the model report's suggested threshold
    QLabel *result = nullptr;
    QProgressBar *captureProgress = nullptr; // how much of the 2 s clip is captured

    QGroupBox *guided = nullptr;
    QLabel *guidedPrompt = nullptr;
    QPushButton *guidedNext = nullptr;
    QPushButton *guidedSkip = nullptr;
    QPushButton *guidedUndo = nullptr;
    QPushButton *guidedStop = nullptr;
    QLabel *guidedStatus = nullptr;
    QLabel *guidedCounts = nullptr;

    QGroupBox *review = nullptr;
    QLabel *reviewStatus = nullptr;
    QPushButton *reviewPlay = nullptr;
    QPushButton *reviewCorrect = nullptr;
    QPushButton *reviewDiscard = nullptr;
    QComboBox *reviewClass = nullptr;
    QPushButton *reviewSave = nullptr;
    QLabel *reviewCounts = nullptr;

    QTableWidget *scores = nullptr;

    QGroupBox *eventsBox = nullptr; // shown instead of the review from a continuous run to the next clip
    QListWidget *events = nullptr;  // the run's latest events, newest first

    // Builds the tab into the content widget's layout.
    explicit LiveTestView(QWidget *content);

    // A new continuous run: the event list empties and shows.
    void startEvents();
    // Puts an accepted event at the top of the list with the time it came, keeping the latest ten.
    void addEvent(const QString &text);

    // The capture progress bar shows this many of the clip's 64,000 bytes.
    void showCaptured(int bytes);
};
