#pragma once

#include "common/Activity.h"
#include "common/ui/Page.h"
#include "project/ui/ProjectTab.h"

#include <functional>
#include <memory>
#include <vector>

class AdvancedTrainingTab;
class AugmentationTab;
class DatasetTab;
class ExportTab;
class FeaturePreparationPanel;
class LiveTestTab;
class ModelReportTab;
class Prompter;
class QObject;
class QWidget;
class RecordingPage;
class SignalAnalysisTab;
class TrainingTab;
class VoiceAnalysisTab;
class Workbench;

// What the page factories receive, and the typed pages they leave for the window and for the links
// between pages that connectPages() makes once every page exists.
struct PageKit {
    Workbench &workbench;
    Prompter &prompter;
    ProjectActions projectActions;

    ProjectTab *project = nullptr;
    RecordingPage *recording = nullptr;
    DatasetTab *dataset = nullptr;
    SignalAnalysisTab *analysis = nullptr;
    AugmentationTab *augmentation = nullptr;
    AdvancedTrainingTab *advancedTraining = nullptr;
    FeaturePreparationPanel *featurePreparation = nullptr;
    TrainingTab *training = nullptr;
    LiveTestTab *live = nullptr;
    ExportTab *exporting = nullptr;
    ModelReportTab *modelReport = nullptr;
    VoiceAnalysisTab *voice = nullptr;
};

// One page of the window: its id, object name, tab title, whether only advanced tools show it, and the
// factory that builds it on the page's scrolling content.
struct PageSpec {
    PageId id;
    const char *name;
    const char *title;
    bool advanced;
    std::unique_ptr<Page> (*build)(PageKit &kit, QWidget *content);
};

// The main pages in their defined order.
const std::vector<PageSpec> &pageList();

// The links between pages: augmented features run through the Advanced training page's preparation,
// and samples sent to analysis open on the Signal Analysis page (`showAnalysis` shows that page).
void connectPages(PageKit &kit, QObject *context, const std::function<void()> &showAnalysis);
