// A wheel turned over a combo box, spin box or slider changes its value only while it has the focus; otherwise
// the page around it scrolls.

#include "app/WheelGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

namespace {

QWidget *makeControl(const QString &kind)
{
    if (kind == "combo") {
        auto *combo = new QComboBox;
        combo->addItems({"AVANTI", "DESTRA", "STOP"});
        return combo;
    }
    if (kind == "spin") {
        auto *spin = new QSpinBox;
        spin->setRange(0, 10);
        spin->setValue(5);
        return spin;
    }
    if (kind == "double spin") {
        auto *spin = new QDoubleSpinBox;
        spin->setRange(0.0, 1.0);
        spin->setSingleStep(0.05);
        spin->setValue(0.5);
        return spin;
    }
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 10);
    slider->setValue(5);
    return slider;
}

QString valueOf(const QWidget *control)
{
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText();
    if (auto *spin = qobject_cast<const QAbstractSpinBox *>(control))
        return spin->text();
    return QString::number(qobject_cast<const QAbstractSlider *>(control)->value());
}

void wheelDownOver(QWidget *control)
{
    const QPointF at(control->rect().center());
    QWheelEvent wheel(at, control->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the mouse (sendEvent would make it synthetic): only a spontaneous wheel event goes on to the
    // parents of a widget that leaves it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(control, &wheel);
}

} // namespace

class WheelGuardTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installWheelGuard();
        installWheelGuard(); // a second call installs nothing more
    }

    void valueChangesOnlyWithFocus_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char *kind : {"combo", "spin", "double spin", "slider"}) {
            QTest::addRow("%s, page scrolls", kind) << QString(kind) << false;
            QTest::addRow("%s, focused", kind) << QString(kind) << true;
        }
    }

    void valueChangesOnlyWithFocus()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        // A page taller than its view, a text field and the control near its top.
        QScrollArea area;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        QWidget *control = makeControl(kind);
        layout->addWidget(control);
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
        QApplication::setActiveWindow(&area);
        QWidget *focus = focused ? control : field;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());
        const QString before = valueOf(control);
        wheelDownOver(control);
        QCOMPARE(valueOf(control) != before, focused);
        QCOMPARE(area.verticalScrollBar()->value() > 0, !focused);
    }
};

QTEST_MAIN(WheelGuardTest)
#include "tst_wheelguard.moc"
