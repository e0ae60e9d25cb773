#pragma once

#include "common/ui/Page.h"
#include "features/AugmentationPreview.h"
#include "features/AugmentationSettings.h"

#include <QObject>
#include <QString>

#include <optional>

class MelPlot;
class Prompter;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class Workbench;

// The "Augmentation (legacy)" tab: the variant settings, the preview of variant 1 of a TRAIN sample with
// both feature maps and playback, and "Prepare augmented features", which the feature preparation of
// the Advanced training tab runs (prepareRequested).
class AugmentationTab : public QObject, public Page
{
    Q_OBJECT
public:
    AugmentationTab(Workbench &workbench, Prompter &prompter, QWidget *content);

    AugmentationSettings settings() const;
    void preview();
    // Plays the preview's original channel 1 or its variant.
    void play(bool variant);
    void stopPlayback();
    void generate();

signals:
    // Prepare augmented features with these settings; `status` shows the outcome.
    void prepareRequested(const AugmentationSettings &settings, QLabel *status);

private:
    void buildControls(QWidget *content);
    void connectControls();
    void clearPreview();
    QString previewRefusal() const;
    void warn(const QString &text);

    Workbench &m_workbench;
    Prompter &m_prompter;
    QWidget *m_content;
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
