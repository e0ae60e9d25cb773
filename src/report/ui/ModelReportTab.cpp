/*
 * Builds the report tab inside a page whose vertical layout already exists, and keeps one
 * ModelReport made from the held model and a context. That context gathers project settings,
 * dataset status, live counters and any stored test evaluation. The report is rebuilt at
 * construction, on the Refresh button, when the model changes, when a project is opened or saved,
 * and each time the tab is entered. Copy and export use the report as last rebuilt, so they match
 * what the browser shows rather than current state.
 */
#include "report/ui/ModelReportTab.h"

#include "common/ui/PrimaryButton.h"
#include "common/AtomicFile.h"
#include "common/ui/Prompter.h"
#include "training/DatasetModelStatus.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char kTitle[] = "Report";

QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

ModelReportTab::ModelReportTab(Workbench &workbench, Prompter &prompter, QWidget *content, const LiveSessionSource &live)
    : m_workbench(workbench), m_prompter(prompter), m_live(live), m_page(content)
{
    // The page must already carry a QVBoxLayout; static_cast does no check.
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    auto *note = new QLabel(QStringLiteral("Read-only report for the loaded model, not the next training configuration."),
                            content);
    note->setObjectName(QStringLiteral("modelReportNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    QPushButton *refreshButton = button(QStringLiteral("modelReportRefresh"), QStringLiteral("Refresh report"), content);
    refreshButton->setToolTip(QStringLiteral("Refresh details of the currently loaded model and live counters."));
    QPushButton *copyButton = button(QStringLiteral("modelReportCopy"), QStringLiteral("Copy report"), content);
    QPushButton *exportButton = button(QStringLiteral("modelReportExport"), QStringLiteral("Export HTML..."), content);
    markPrimary(exportButton);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("modelReportStatus"));
    buttons->addWidget(refreshButton);
    buttons->addWidget(copyButton);
    buttons->addWidget(exportButton);
    buttons->addWidget(m_status, 1);
    layout->addLayout(buttons);

    m_browser = new QTextBrowser(content);
    m_browser->setObjectName(QStringLiteral("modelReportBrowser"));
    // Links inside the report do not replace the report document in the browser.
    m_browser->setOpenLinks(false);
    // Low enough for a 1280 x 800 screen with the log panel shown; the browser scrolls the report.
    m_browser->setMinimumHeight(300);
    layout->addWidget(m_browser, 1);

    connect(refreshButton, &QPushButton::clicked, this, &ModelReportTab::refresh);
    connect(copyButton, &QPushButton::clicked, this, &ModelReportTab::copy);
    connect(exportButton, &QPushButton::clicked, this, &ModelReportTab::exportReport);
    connect(&workbench.models(), &ModelHolder::modelChanged, this, &ModelReportTab::refresh);
    connect(&workbench.project(), &ProjectSession::projectOpened, this, &ModelReportTab::refresh);
    connect(&workbench.project(), &ProjectSession::projectSaved, this, &ModelReportTab::refresh);
    // Built once here so the browser holds a report before any signal fires.
    refresh();
}

ModelReportContext ModelReportTab::context() const
{
    const ProjectSession &project = m_workbench.project();
    const LoadedModel &model = m_workbench.models().model();
    ModelReportContext context;
    // A project counts as open only when it has a file path.
    context.projectOpen = !project.filePath().isEmpty();
    context.savedClasses = project.saved().classes;
    context.nextTraining = project.saved().training;
    const DatasetModelStatus status =
        datasetModelStatus(project.filePath(), project.saved().path(QStringLiteral("dataset")), model);
    context.datasetStatus = status.text;
    // -1 marks the feedback count as not applicable: an invalid status, or a valid one with empty
    // text, both give -1 whatever newFeedback holds.
    context.newFeedback = status.valid && !status.text.isEmpty() ? status.newFeedback : -1;
    context.threshold = m_live.confidenceThreshold();
    context.live = m_live.liveCounters();
    TestEvaluation test;
    // When no evaluation is read for this package folder and model hash, context.test keeps its
    // default value.
    if (readTestEvaluation(model.packageFolder, model.clipModelSha256(), &test))
        context.test = test;
    return context;
}

void ModelReportTab::enterTab()
{
    // setHtml replaces the document and sends the view to its top, so the offset is taken first
    // and put back after. If the new report is shorter, the scroll bar clamps the value to its new
    // maximum.
    QScrollBar *scroll = m_browser->verticalScrollBar();
    const int at = scroll->value();
    refresh();
    scroll->setValue(at);
}

void ModelReportTab::refresh()
{
    // Kept in m_report so that copy and export act on exactly this text.
    m_report = buildModelReport(m_workbench.models().model(), context());
    m_browser->setHtml(m_report.html);
}

void ModelReportTab::copy()
{
    // Both forms go in, so a target that takes rich text gets the HTML and others get the plain
    // text. The clipboard takes ownership of the QMimeData.
    auto *mime = new QMimeData;
    mime->setText(m_report.plainText);
    mime->setHtml(m_report.html);
    QApplication::clipboard()->setMimeData(mime);
    m_status->setText(QStringLiteral("Model report copied"));
}

void ModelReportTab::exportReport()
{
    const LoadedModel &model = m_workbench.models().model();
    if (!model.isLoaded()) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), QStringLiteral("Train or load a model first."));
        return;
    }
    const QString reports = m_workbench.project().saved().path(QStringLiteral("reports"));
    // With no reports folder the dialog proposes the bare file name, otherwise that name inside
    // the folder.
    const QString proposed = reports.isEmpty() ? reportFileName(model) : QDir(reports).filePath(reportFileName(model));
    const QString chosen = m_prompter.saveFile(m_page, QStringLiteral("Export model report"), proposed,
                                               QStringLiteral("HTML (*.html)"));
    if (chosen.isEmpty())
        return;
    // The replace check and the write below both use this adjusted path, not the dialog's raw
    // choice.
    const QString path = reportTargetPath(chosen);
    // QFileInfo::exists follows links and is false for a dangling one, so the symlink test makes
    // even a broken link ask before it is replaced.
    if ((QFileInfo::exists(path) || isSymbolicLink(path))
        && !m_prompter.confirm(m_page, QString::fromLatin1(kTitle), QStringLiteral("Replace existing file?\n") + path))
        return;
    QString error;
    // On failure the status label keeps its previous text; only a successful write updates it.
    if (!writeFileAtomically(path, m_report.html.toUtf8(), &error)) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), QStringLiteral("Cannot save report: ") + path);
        return;
    }
    m_status->setText(QStringLiteral("Report saved: ") + path);
}
