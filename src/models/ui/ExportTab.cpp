/*
 * Builds the Export tab and runs its export command. The constructor lays out an intro, a box with
 * the model summary and the export button, and keeps the summary label in step with the model
 * holder. exportModel works in this order: loaded check, modelFitsProject, chosenTarget,
 * conversion, then an atomic write. Each step can stop with a message or a declined prompt, and
 * nothing is written until every step passes.
 */
#include "models/ui/ExportTab.h"

#include "common/ui/PrimaryButton.h"
#include "common/AtomicFile.h"
#include "common/ui/Prompter.h"
#include "models/VcmExport.h"
#include "training/AutoTrainingRun.h"
#include "training/DatasetModelStatus.h"
#include "workbench/Workbench.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const char kTitle[] = "Export";

QLabel *wrappedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

ExportTab::ExportTab(Workbench &workbench, Prompter &prompter, QWidget *content)
    : m_workbench(workbench), m_prompter(prompter), m_page(content)
{
    // The content widget must already carry a QVBoxLayout, because static_cast does not check the
    // type.
    auto *layout = static_cast<QVBoxLayout *>(content->layout());
    layout->addWidget(wrappedLabel(
        QStringLiteral("exportIntro"),
        QStringLiteral("Export the loaded model as one self-contained VCM file for the separate Sonavex runtime "
                       "library (snx). The runtime takes PCM16 mono 16 kHz input. Clip recognition is the "
                       "supported use; streaming recognition remains experimental."),
        content));
    auto *box = new QGroupBox(QStringLiteral("Voice command model"), content);
    box->setObjectName(QStringLiteral("exportBox"));
    auto *boxLayout = new QVBoxLayout(box);
    m_info = wrappedLabel(QStringLiteral("exportInfo"), workbench.models().summary(), box);
    boxLayout->addWidget(m_info);
    boxLayout->addWidget(wrappedLabel(
        QStringLiteral("exportNote"),
        QStringLiteral("Choose the destination VCM file. Existing files are replaced only after confirmation."),
        box));
    auto *exportButton = new QPushButton(QStringLiteral("Export VCM..."), box);
    exportButton->setObjectName(QStringLiteral("exportModel"));
    markPrimary(exportButton);
    boxLayout->addWidget(exportButton, 0, Qt::AlignLeft);
    layout->addWidget(box);
    layout->addStretch();
    // The summary label is refreshed by the holder's summaryChanged signal rather than by the tab.
    connect(&workbench.models(), &ModelHolder::summaryChanged, m_info, &QLabel::setText);
    connect(exportButton, &QPushButton::clicked, this, &ExportTab::exportModel);
}

void ExportTab::exportModel()
{
    const LoadedModel &model = m_workbench.models().model();
    if (!model.isLoaded()) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), QStringLiteral("Train or load a model first."));
        return;
    }
    // The fit checks come before the save dialog, so the user is never asked for a path for a
    // model that would be refused.
    if (!modelFitsProject())
        return;
    const QString path = chosenTarget();
    if (path.isEmpty())
        return;
    QByteArray vcm;
    // Converting before writing means a failed conversion leaves any existing file at the path
    // untouched.
    try {
        vcm = exportedVcm(model);
    } catch (const std::exception &failure) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), QString::fromStdString(failure.what()));
        return;
    }
    QString error;
    // The user sees a short message, while the detailed reason goes to the workbench log.
    if (!writeFileAtomically(path, vcm, &error)) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), QStringLiteral("Cannot write VCM"));
        m_workbench.log(QStringLiteral("Cannot write VCM: ") + error);
        return;
    }
    m_prompter.information(m_page, QString::fromLatin1(kTitle), QStringLiteral("Model saved:\n") + path);
}

bool ExportTab::modelFitsProject()
{
    const ProjectSession &session = m_workbench.project();
    const LoadedModel &model = m_workbench.models().model();
    // Built from the saved project, not the editor; isModified carries the unsaved state so
    // vcmExportRefusal can refuse it. The band comes from the saved training settings.
    const VcmExportProject project{session.filePath(), session.isModified(), session.saved().classes,
                                   bandArgument(session.saved().training)};
    const QString refusal = vcmExportRefusal(model, project);
    if (!refusal.isEmpty()) {
        m_prompter.warning(m_page, QString::fromLatin1(kTitle), refusal);
        return false;
    }
    const QString bandQuestion = vcmBandQuestion(model, project);
    // Declining the band question stops the export before the dataset check.
    if (!bandQuestion.isEmpty() && !m_prompter.confirm(m_page, QString::fromLatin1(kTitle), bandQuestion))
        return false;
    // The dataset status uses the saved dataset path; when a retrain is advised, export continues
    // only if the user confirms.
    const DatasetModelStatus status =
        datasetModelStatus(session.filePath(), session.saved().path(QStringLiteral("dataset")), model);
    return !status.retrainAdvised
        || m_prompter.confirm(m_page, QString::fromLatin1(kTitle),
                              status.text + QStringLiteral(" Export the current model anyway?"));
}

QString ExportTab::chosenTarget()
{
    const ProjectSession &session = m_workbench.project();
    const QString proposed = suggestedVcmPath(session.filePath(), session.saved().path(QStringLiteral("reports")));
    const QString chosen = m_prompter.saveFile(m_page, QStringLiteral("Export Voice Command Model"), proposed,
                                               QStringLiteral("Voice Command Model (*.vcm)"));
    if (chosen.isEmpty())
        return QString();
    const QString path = vcmTargetPath(chosen);
    // QFileInfo::exists follows links, so a symbolic link is tested separately and also counts as
    // an existing file to confirm.
    const bool exists = QFileInfo::exists(path) || isSymbolicLink(path);
    // Declining returns empty, which exportModel treats the same as cancelling the dialog.
    if (exists && !m_prompter.confirm(m_page, QString::fromLatin1(kTitle), QStringLiteral("Replace existing file?\n") + path))
        return QString();
    return path;
}
