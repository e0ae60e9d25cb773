/*
 * Defines the page list: each entry pairs a PageId, an object name, a tab title and an advanced
 * flag with a factory. The factory builds the page on its content widget and records a typed
 * pointer in the PageKit. The window calls the factories in list order, so a factory may read
 * pointers left by earlier ones. connectPages runs once every page exists and uses the kit's
 * pointers without null checks.
 */
#include "app/Pages.h"

#include "analysis/ui/SignalAnalysisTab.h"
#include "audio/ui/RecordingPage.h"
#include "dataset/ui/DatasetTab.h"
#include "features/ui/AugmentationTab.h"
#include "features/ui/FeaturePreparationPanel.h"
#include "live/ui/LiveTestTab.h"
#include "models/ui/ExportTab.h"
#include "report/ui/ModelReportTab.h"
#include "training/ui/AdvancedTrainingTab.h"
#include "training/ui/TrainingTab.h"
#include "voice/ui/VoiceAnalysisTab.h"
#include "workbench/Workbench.h"

#include <QLabel>

namespace {

// The Advanced training page: the process controls and the feature preparation that writes into their
// run console.
class AdvancedTrainingPage : public Page
{
public:
    // preparation is declared after tab, so tab is constructed first and its console already
    // exists when it is passed to preparation.
    AdvancedTrainingPage(Workbench &workbench, Prompter &prompter, QWidget *content)
        : tab(workbench, prompter, content), preparation(workbench, prompter, content, tab.console())
    {
        // The preparation panel is told whenever the training console starts or stops running.
        QObject::connect(&tab, &AdvancedTrainingTab::runningChanged, &preparation,
                         &FeaturePreparationPanel::consoleRunning);
    }
    // Only entering the tab is forwarded; other Page calls go to the base class.
    void enterTab() override { tab.enterTab(); }

    AdvancedTrainingTab tab;
    FeaturePreparationPanel preparation;
};

// Keeps a typed pointer to the page in the kit and hands the page to the window.
template <typename T> std::unique_ptr<Page> keep(T *&slot, std::unique_ptr<T> page)
{
    // The typed pointer stays valid for as long as the window holds the returned unique_ptr.
    slot = page.get();
    return page;
}

std::unique_ptr<Page> buildProject(PageKit &kit, QWidget *content)
{
    return keep(kit.project, std::make_unique<ProjectTab>(kit.workbench, kit.prompter, content, kit.projectActions));
}

std::unique_ptr<Page> buildRecording(PageKit &kit, QWidget *content)
{
    return keep(kit.recording, std::make_unique<RecordingPage>(kit.workbench, kit.prompter, content));
}

std::unique_ptr<Page> buildDataset(PageKit &kit, QWidget *content)
{
    return keep(kit.dataset, std::make_unique<DatasetTab>(kit.workbench, kit.prompter, content, kit.workbench.audio()));
}

std::unique_ptr<Page> buildAnalysis(PageKit &kit, QWidget *content)
{
    return keep(kit.analysis, std::make_unique<SignalAnalysisTab>(kit.workbench, kit.prompter, content));
}

std::unique_ptr<Page> buildAugmentation(PageKit &kit, QWidget *content)
{
    return keep(kit.augmentation, std::make_unique<AugmentationTab>(kit.workbench, kit.prompter, content));
}

std::unique_ptr<Page> buildAdvancedTraining(PageKit &kit, QWidget *content)
{
    // This page holds two objects rather than one tab type, so keep() does not fit and both kit
    // pointers are set by hand.
    auto page = std::make_unique<AdvancedTrainingPage>(kit.workbench, kit.prompter, content);
    kit.advancedTraining = &page->tab;
    kit.featurePreparation = &page->preparation;
    return page;
}

std::unique_ptr<Page> buildTraining(PageKit &kit, QWidget *content)
{
    return keep(kit.training, std::make_unique<TrainingTab>(kit.workbench, kit.prompter, content));
}

std::unique_ptr<Page> buildLive(PageKit &kit, QWidget *content)
{
    return keep(kit.live, std::make_unique<LiveTestTab>(kit.workbench, kit.prompter, content, kit.workbench.audio()));
}

std::unique_ptr<Page> buildExport(PageKit &kit, QWidget *content)
{
    return keep(kit.exporting, std::make_unique<ExportTab>(kit.workbench, kit.prompter, content));
}

// The report reads the live test's threshold and counters: the Live Test page comes earlier in the list.
std::unique_ptr<Page> buildModelReport(PageKit &kit, QWidget *content)
{
    Q_ASSERT(kit.live);
    // The report gets the live test's session by reference, so the Live Test page has to outlive
    // it; the window destroys pages in reverse list order for this.
    return keep(kit.modelReport, std::make_unique<ModelReportTab>(kit.workbench, kit.prompter, content, kit.live->session()));
}

std::unique_ptr<Page> buildVoice(PageKit &kit, QWidget *content)
{
    return keep(kit.voice, std::make_unique<VoiceAnalysisTab>(kit.workbench, content));
}

} // namespace

const std::vector<PageSpec> &pageList()
{
    // A function-local static, built once on first use; every call returns the same vector, so
    // positions and names stay fixed.
    static const std::vector<PageSpec> pages = {
        {PageId::Project, "projectTab", "Project", false, buildProject},
        {PageId::Recording, "tab0", "Recording", false, buildRecording},
        {PageId::Dataset, "tab1", "Dataset", true, buildDataset},
        {PageId::SignalAnalysis, "tab2", "Signal Analysis", true, buildAnalysis},
        {PageId::Augmentation, "tab3", "Augmentation (legacy)", true, buildAugmentation},
        {PageId::AdvancedTraining, "tab4", "Advanced training (legacy)", true, buildAdvancedTraining},
        {PageId::Training, "tab5", "Training", false, buildTraining},
        {PageId::LiveTest, "tab6", "Live Test", false, buildLive},
        {PageId::Export, "tab9", "Export", false, buildExport},
        {PageId::ModelReport, "tabModelReport", "Model Report", false, buildModelReport},
        {PageId::VoiceAnalysis, "tabVoice", "Voice Analysis", false, buildVoice},
    };
    return pages;
}

void connectPages(PageKit &kit, QObject *context, const std::function<void()> &showAnalysis)
{
    // Needs every page to be built: the kit pointers used here are all dereferenced or connected
    // without checks.
    FeaturePreparationPanel *preparation = kit.featurePreparation;
    // An augmentation tab's request is run by the Advanced training page's preparation panel;
    // using the panel as context ends the link with it.
    QObject::connect(kit.augmentation, &AugmentationTab::prepareRequested, preparation,
                     [preparation](const AugmentationSettings &settings, QLabel *status) {
                         preparation->prepare(settings, status);
                     });
    SignalAnalysisTab *analysis = kit.analysis;
    const auto openInAnalysis = [analysis, showAnalysis](const QByteArray &pcm, quint32 rate, quint32 channels,
                                                        const QString &label) {
        // The Signal Analysis page is shown only when it accepts the samples.
        if (analysis->loadAnalysisSource(pcm, rate, channels, label))
            showAnalysis();
    };
    // Both senders share the same handler; the connections end when the caller's context object is
    // destroyed.
    QObject::connect(kit.dataset, &DatasetTab::analysisRequested, context, openInAnalysis);
    QObject::connect(kit.advancedTraining, &AdvancedTrainingTab::analysisRequested, context, openInAnalysis);
}
