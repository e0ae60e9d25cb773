#pragma once

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;

// The widgets of the guided recording panel (group "Guided dataset recording").
struct GuidedPanelView {
    QComboBox *role = nullptr;
    QPushButton *nextRole = nullptr;
    QPushButton *adoptTrain = nullptr;
    QLabel *roleProgress = nullptr;
    QComboBox *classBox = nullptr;
    QSpinBox *duration = nullptr;
    QSpinBox *target = nullptr;
    QCheckBox *perSession = nullptr;
    QCheckBox *autoNext = nullptr;
    QPushButton *refresh = nullptr;
    QLabel *session = nullptr;
    QPushButton *newSession = nullptr;
    QLineEdit *speaker = nullptr;
    QLineEdit *conditions = nullptr;
    QPushButton *record = nullptr;
    QPushButton *play = nullptr;
    QPushButton *accept = nullptr;
    QPushButton *reject = nullptr;
    QLabel *prompt = nullptr;
    QLabel *status = nullptr;
    QProgressBar *progress = nullptr;

    // Builds the group into the pane's layout.
    explicit GuidedPanelView(QWidget *pane);

    // The controls that only an idle, ready panel offers.
    void setSettingsEnabled(bool enabled);
};
