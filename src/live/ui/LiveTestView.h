#pragma once

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

// The widgets of the Live Test tab: model and microphone, recognition, the guided test, the review of the
// last microphone clip, and the score table.
struct LiveTestView {
    QLabel *intro = nullptr;
    QLabel *model = nullptr;
    QPushButton *builtin = nullptr;
    QPushButton *load = nullptr;
    QLabel *microphone = nullptr;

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

    // Builds the tab into the content widget's layout.
    explicit LiveTestView(QWidget *content);

    // The capture progress bar shows this many of the clip's 64,000 bytes.
    void showCaptured(int bytes);
};
