#pragma once

// The Advanced training tab with Prepare features and the Augmentation tab on their own pages, over one
// Workbench, as the main window builds them.

#include "features/ui/AugmentationTab.h"
#include "features/ui/FeaturePreparationPanel.h"
#include "training/ui/AdvancedTrainingTab.h"
#include "workbench/Workbench.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

struct FeatureTabs {
    explicit FeatureTabs(Prompter &prompter)
    {
        new QVBoxLayout(&training);
        new QVBoxLayout(&augmentation);
        advancedTab = std::make_unique<AdvancedTrainingTab>(workbench, prompter, &training);
        panel = std::make_unique<FeaturePreparationPanel>(workbench, prompter, &training, advancedTab->console());
        QObject::connect(advancedTab.get(), &AdvancedTrainingTab::runningChanged, panel.get(),
                         &FeaturePreparationPanel::consoleRunning);
        augmentationTab = std::make_unique<AugmentationTab>(workbench, prompter, &augmentation);
        FeaturePreparationPanel *preparation = panel.get();
        QObject::connect(augmentationTab.get(), &AugmentationTab::prepareRequested, preparation,
                         [preparation](const AugmentationSettings &settings, QLabel *status) {
                             preparation->prepare(settings, status);
                         });
    }

    Workbench workbench{PackageBytes()};
    QWidget training;     // the Advanced training tab's content
    QWidget augmentation; // the Augmentation tab's content
    std::unique_ptr<AdvancedTrainingTab> advancedTab;
    std::unique_ptr<FeaturePreparationPanel> panel;
    std::unique_ptr<AugmentationTab> augmentationTab;
};
