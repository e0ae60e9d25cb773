#pragma once

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

// The widgets of the Recording tab's microphone section: device list and monitor buttons, the format
// group, and the stream statistics shown on demand.
struct MicrophoneSection {
    QComboBox *device = nullptr;
    QPushButton *refresh = nullptr;
    QPushButton *start = nullptr;
    QPushButton *stop = nullptr;
    QLabel *requested = nullptr;
    QLabel *actual = nullptr;
    QLabel *state = nullptr;
    QLabel *error = nullptr;
    QLabel *note = nullptr;
    QCheckBox *showDiagnostics = nullptr;
    QGroupBox *statistics = nullptr;
    QList<QLabel *> statisticsValues;
    QLabel *limits = nullptr;

    // Builds the section into the pane's layout.
    explicit MicrophoneSection(QWidget *pane);

    void showStatistics(const QStringList &values);
};
