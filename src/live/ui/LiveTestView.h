#pragma once

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// The widgets of the Live Test tab: model and microphone, recognition, the review of the last microphone
// clip, and the score table.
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
    QLabel *result = nullptr;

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
};
