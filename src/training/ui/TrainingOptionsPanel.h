#pragma once

#include "project/TrainingOptions.h"

#include <QWidget>

class QCheckBox;
class QSpinBox;

// The project's training controls on the Training tab: "Band-pass" (autoBandEnabled), "Low cut"
// (autoBandLow), "High cut" (autoBandHigh) and "Simulate microphone and room" (autoMicrophoneVariants).
// A view of the edited project's training options: the Training tab shows the session's value in it and
// writes what the user changes back into the session.
class TrainingOptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TrainingOptionsPanel(QWidget *parent = nullptr);

    TrainingOptions options() const;
    void setOptions(const TrainingOptions &options);

    QCheckBox *bandEnabled() const { return m_bandEnabled; }
    QSpinBox *bandLow() const { return m_bandLow; }
    QSpinBox *bandHigh() const { return m_bandHigh; }
    QCheckBox *microphoneVariants() const { return m_microphoneVariants; }

signals:
    // The user changed a control (setOptions does not announce).
    void changed();

private:
    QSpinBox *frequencySpin(const char *name, int step, int value, const char *tooltip);

    QCheckBox *m_bandEnabled;
    QSpinBox *m_bandLow;
    QSpinBox *m_bandHigh;
    QCheckBox *m_microphoneVariants;
};
