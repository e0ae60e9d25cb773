#include "app/WheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>

namespace {

bool changesValueOnWheel(const QObject *object)
{
    // A scroll bar's wheel is the page's own scrolling.
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
           || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

class WheelGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!changesValueOnWheel(watched))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Polish && widget->focusPolicy() == Qt::WheelFocus) {
            // The wheel alone no longer gives the focus; a click or Tab does.
            widget->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel && !widget->hasFocus()) {
            // Not delivered to the widget and left unaccepted: the event goes on to the widget's parents.
            event->ignore();
            return true;
        }
        return false;
    }
};

} // namespace

void installWheelGuard()
{
    static QPointer<WheelGuard> guard;
    if (guard)
        return;
    guard = new WheelGuard(qApp);
    qApp->installEventFilter(guard);
}
