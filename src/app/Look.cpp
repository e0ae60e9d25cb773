/*
 * Sets the application's look: the Fusion style, a preferred font of at least 10 points, a fixed
 * palette, an optional style sheet from resources, and the organization and application names and
 * icon. initApplicationResources registers the resource bundle once. Every function here that
 * reads a ":/" path calls it first, so callers may use them in any order.
 */
#include "app/Look.h"

#include "common/Version.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QStyleFactory>

#include <algorithm>

namespace {

QFont applicationFont()
{
    QFont font = QApplication::font();
    // Where the preferred family is missing, the platform's sans-serif font stands in.
    if (QFontDatabase().families().contains(QStringLiteral("Segoe UI")))
        font.setFamily(QStringLiteral("Segoe UI"));
    else
        font.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    // This raises the size to 10 points and never lowers a larger platform size.
    font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    return font;
}

QPalette applicationPalette()
{
    QPalette p;
    const QColor ink("#233649");
    p.setColor(QPalette::Window, QColor("#f5f8fa"));
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, QColor("#f5f8fa"));
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::Highlight, QColor("#0a7067"));
    p.setColor(QPalette::HighlightedText, Qt::white);
    const QColor disabled("#73818a");
    // Disabled text uses one grey in all three roles, so disabled widgets look alike.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

} // namespace

void initApplicationResources()
{
    // A function-local static runs the registration exactly once, even if several threads call
    // this function.
    static const bool registered = [] {
        Q_INIT_RESOURCE(app);
        return true;
    }();
    Q_UNUSED(registered);
}

void applyApplicationLook(QApplication &app)
{
    initApplicationResources();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setFont(applicationFont());
    app.setPalette(applicationPalette());
    QFile sheet(QStringLiteral(":/appearance/lab.qss"));
    // A missing style sheet leaves the palette and style without one, instead of failing.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
    // QSettings uses these names by default to choose where settings are stored.
    QApplication::setOrganizationName(QStringLiteral("Ombrel"));
    QApplication::setApplicationName(QStringLiteral("Sonavex"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setWindowIcon(applicationIcon());
}

QIcon applicationIcon()
{
    initApplicationResources();
    return QIcon(QStringLiteral(":/appearance/sonavex.png"));
}
