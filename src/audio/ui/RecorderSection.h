#pragma once

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

// The widgets of the manual WAV recorder and playback (group "WAV recording / playback").
struct RecorderSection {
    QPushButton *record = nullptr;
    QPushButton *stopRecord = nullptr;
    QSpinBox *limit = nullptr;
    QPushButton *save = nullptr;
    QPushButton *open = nullptr;
    QPushButton *play = nullptr;
    QPushButton *stopPlay = nullptr;
    QComboBox *output = nullptr;
    QPushButton *refreshOutput = nullptr;
    QLabel *state = nullptr;
    QLabel *info = nullptr;
    QProgressBar *progress = nullptr;
    QLabel *note = nullptr;

    // Builds the group into the pane's layout; the limit starts at limitSeconds.
    RecorderSection(QWidget *pane, int limitSeconds);

    // Idle progress: format "%p%", value 0.
    void showIdleProgress();
};
