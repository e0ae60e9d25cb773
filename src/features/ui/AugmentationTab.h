#pragma once

#include "features/AugmentationPreview.h"
#include "features/AugmentationSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class FeaturePreparationPanel;
class MelPlot;
class Prompter;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Workbench;

// The "Augmentation (legacy)" tab: the variant settings, the preview of variant 1 of a TRAIN sample with
// both feature maps and playback, and "Prepare augmented features" through the preparation panel.
class AugmentationTab : public QObject
{
    Q_OBJECT
public:
    AugmentationTab(Workbench &workbench, Prompter &prompter, QWidget *content, FeaturePreparationPanel &preparation);

    AugmentationSettings settings() const;
    void preview();
    // Plays the preview's original channel 1 or its variant.
    void play(bool variant);
    void stopPlayback();
    void generate();

private:
    void buildControls(QWidget *content);
    void connectControls();
    void clearPreview();
    QString previewRefusal() const;
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_content;
    FeaturePreparationPanel &m_preparation;
    std::optional<AugmentationPreview> m_preview;
    QString m_previewProject; // project file the preview was made from

    QSpinBox *m_copies = nullptr;
    QSpinBox *m_seed = nullptr;
    QSpinBox *m_gain = nullptr;
    QSpinBox *m_shift = nullptr;
    QSpinBox *m_speed = nullptr;
    QSpinBox *m_snr = nullptr;
    QCheckBox *m_noise = nullptr;
    QPushButton *m_previewButton = nullptr;
    QPushButton *m_playOriginal = nullptr;
    QPushButton *m_playVariant = nullptr;
    QPushButton *m_stop = nullptr;
    QLabel *m_info = nullptr;
    MelPlot *m_originalPlot = nullptr;
    MelPlot *m_variantPlot = nullptr;
    QPushButton *m_generate = nullptr;
    QLabel *m_status = nullptr;
};
