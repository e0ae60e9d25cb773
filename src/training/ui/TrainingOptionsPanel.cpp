/*
 * Builds one row of band-pass and microphone-simulation controls, starting from a default
 * TrainingOptions, turns them into a TrainingOptions and back, and relays each control edit as the
 * panel's changed signal. setOptions blocks the panel's own signals, so showing a session's values
 * does not come back as a user change.
 */
#include "training/ui/TrainingOptionsPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

TrainingOptionsPanel::TrainingOptionsPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trainingOptions"));
    const TrainingOptions defaults;
    m_bandEnabled = new QCheckBox(QStringLiteral("Band-pass"), this);
    m_bandEnabled->setObjectName(QStringLiteral("autoBandEnabled"));
    m_bandEnabled->setChecked(defaults.bandEnabled);
    m_bandEnabled->setToolTip(QStringLiteral(
        "Apply the same causal filter during training and recognition. Original WAV files are never modified."));
    // The low cut moves in 10 Hz steps and the high cut in 100 Hz steps.
    m_bandLow = frequencySpin("autoBandLow", 10, defaults.lowHz,
                              "High-pass Butterworth -3 dB frequency. Must be less than the high cut.");
    m_bandHigh = frequencySpin("autoBandHigh", 100, defaults.highHz,
                               "Low-pass Butterworth -3 dB frequency. Below the 8 kHz Nyquist limit.");
    m_microphoneVariants = new QCheckBox(QStringLiteral("Simulate microphone and room"), this);
    m_microphoneVariants->setObjectName(QStringLiteral("autoMicrophoneVariants"));
    m_microphoneVariants->setChecked(defaults.simulateMicrophone);
    m_microphoneVariants->setToolTip(QStringLiteral("Add two TRAIN variants per recording. Compare the resulting "
                                                    "model on separate sessions from your deployment microphone."));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bandEnabled);
    for (QSpinBox *spin : {m_bandLow, m_bandHigh}) {
        auto *label = new QLabel(spin == m_bandLow ? QStringLiteral("Low cut") : QStringLiteral("High cut"), this);
        // Each label is made the buddy of its spin box, linking label to control.
        label->setBuddy(spin);
        layout->addWidget(label);
        layout->addWidget(spin);
    }
    layout->addWidget(m_microphoneVariants);
    layout->addStretch();

    // Each control's signal is connected straight to the changed signal, so the relay is an
    // emission by the panel itself.
    connect(m_bandEnabled, &QCheckBox::toggled, this, &TrainingOptionsPanel::changed);
    connect(m_microphoneVariants, &QCheckBox::toggled, this, &TrainingOptionsPanel::changed);
    connect(m_bandLow, qOverload<int>(&QSpinBox::valueChanged), this, &TrainingOptionsPanel::changed);
    connect(m_bandHigh, qOverload<int>(&QSpinBox::valueChanged), this, &TrainingOptionsPanel::changed);
}

QSpinBox *TrainingOptionsPanel::frequencySpin(const char *name, int step, int value, const char *tooltip)
{
    auto *spin = new QSpinBox(this);
    spin->setObjectName(QString::fromLatin1(name));
    // Both cuts are limited to 20..7900 Hz, below the 8 kHz Nyquist limit the tooltip names.
    spin->setRange(20, 7900);
    spin->setSingleStep(step);
    spin->setSuffix(QStringLiteral(" Hz"));
    // The value is set after the range; with QSpinBox's default 0..99 range a value such as 300
    // would be clamped to 99.
    spin->setValue(value);
    spin->setToolTip(QString::fromLatin1(tooltip));
    return spin;
}

TrainingOptions TrainingOptionsPanel::options() const
{
    // The braces fill TrainingOptions in field order: simulateMicrophone, bandEnabled, lowHz,
    // highHz.
    return {m_microphoneVariants->isChecked(), m_bandEnabled->isChecked(), m_bandLow->value(), m_bandHigh->value()};
}

void TrainingOptionsPanel::setOptions(const TrainingOptions &options)
{
    // The child controls still emit toggled and valueChanged, but the relayed changed comes from
    // this blocked panel and is dropped.
    const QSignalBlocker quiet(this);
    m_microphoneVariants->setChecked(options.simulateMicrophone);
    m_bandEnabled->setChecked(options.bandEnabled);
    // Values outside 20..7900 are clamped by the spin boxes.
    m_bandLow->setValue(options.lowHz);
    m_bandHigh->setValue(options.highHz);
}
