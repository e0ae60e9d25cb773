/*
 * Builds a modal dialog with three read-only tabs: the Italian guide, the English guide, and the
 * licence text with the program version filled in. The texts are read from Qt resources, so
 * initApplicationResources must run before they are read. The Page enum values equal the tab
 * indices, which lets the constructor open on a chosen tab and lets the tab-change handler store
 * the chosen guide language. showAbout is a separate message box with the name and version.
 */
#include "app/HelpDialog.h"

#include "app/Look.h"
#include "common/Settings.h"
#include "common/Version.h"
#include "common/ui/Prompter.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString resourceText(const QString &path)
{
    QFile file(path);
    // A resource that cannot be opened gives an empty page instead of an error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QWidget *browserPage(const QString &pageName, const QString &layoutName, const QString &browserName,
                     QTextBrowser **browser)
{
    auto *page = new QWidget;
    page->setObjectName(pageName);
    auto *layout = new QVBoxLayout(page);
    layout->setObjectName(layoutName);
    *browser = new QTextBrowser(page);
    (*browser)->setObjectName(browserName);
    (*browser)->setOpenExternalLinks(true);
    layout->addWidget(*browser);
    return page;
}

} // namespace

HelpDialog::HelpDialog(Page page, QWidget *parent) : QDialog(parent)
{
    initApplicationResources();
    setModal(true);
    resize(820, 650);
    setWindowTitle(QStringLiteral("Sonavex - Help and License"));
    setWindowIcon(applicationIcon());

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("layout"));
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));

    QTextBrowser *italian = nullptr;
    QTextBrowser *english = nullptr;
    QTextBrowser *license = nullptr;
    tabs->addTab(browserPage("italianTab", "itLayout", "helpIt", &italian), QStringLiteral("Italiano"));
    tabs->addTab(browserPage("englishTab", "enLayout", "helpEn", &english), QStringLiteral("English"));
    tabs->addTab(browserPage("licenseTab", "licenseLayout", "licenseText", &license),
                 QStringLiteral("Freeware license"));
    italian->setHtml(resourceText(QStringLiteral(":/help/guide_it.html")));
    english->setHtml(resourceText(QStringLiteral(":/help/guide_en.html")));
    // The version replaces the lowest-numbered placeholder in the licence text.
    license->setPlainText(resourceText(QStringLiteral(":/help/license.txt")).arg(QLatin1String(kVersion)));
    // This scrolls the licence back to its first line after it is filled.
    license->moveCursor(QTextCursor::Start);
    layout->addWidget(tabs);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    // The Close button emits rejected, which closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The tab is selected before the handler is connected, so opening the dialog on a page does
    // not overwrite the stored language.
    tabs->setCurrentIndex(page);
    // Only a guide page the user turns to becomes the remembered language; the licence never does.
    connect(tabs, &QTabWidget::currentChanged, this, [](int index) {
        if (index == Italian || index == English)
            settings::setHelpLanguage(index);
    });
}

void HelpDialog::showModal(Page page, QWidget *parent)
{
    // The dialog lives on the stack, and exec blocks until it closes.
    HelpDialog dialog(page, parent);
    dialog.exec();
}

void showAbout(Prompter &prompter, QWidget *parent)
{
    prompter.message(parent, QMessageBox::Information, QStringLiteral("About Sonavex"),
                     QStringLiteral("Sonavex %1\n\nA workbench for building small spoken-command "
                                    "recognizers: vocabulary, guided recording, dataset splits, CNN "
                                    "training, live testing, VCM export and model reports.\n\n"
                                    "Freeware. See Help > Freeware license.")
                         .arg(QLatin1String(kVersion)),
                     QMessageBox::Ok, QMessageBox::Ok);
}
