#include "models/ui/ExportTab.h"

#include "workbench/Workbench.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *wrappedLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

ExportTab::ExportTab(Workbench &workbench, QWidget *content)
{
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
    layout->addWidget(box);
    layout->addStretch();
    connect(&workbench.models(), &ModelHolder::summaryChanged, m_info, &QLabel::setText);
}
