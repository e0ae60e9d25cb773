#pragma once

#include "project/TrainingOptions.h"

#include <QWidget>

class QCheckBox;
class QSpinBox;

// The project's training controls, shown on the Training tab: "Band-pass" (autoBandEnabled), "Low cut"
// (autoBandLow), "High cut" (autoBandHigh) and "Simulate microphone and room" (autoMicrophoneVariants).
// They are part of the project editor: the project is read from and loaded into them.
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
    // Any control changed, by the user or by loading a project.
    void changed();

private:
    QSpinBox *frequencySpin(const char *name, int step, int value, const char *tooltip);

    QCheckBox *m_bandEnabled;
    QSpinBox *m_bandLow;
    QSpinBox *m_bandHigh;
    QCheckBox *m_microphoneVariants;
};
