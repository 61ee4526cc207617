#include "Keyboard.h"

#include "Frame.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace {

// Each time the window is shown, the focus starts on the first control of its keyboard order
// that can take it.
class FirstFocus : public QObject {
  public:
    FirstFocus(QWidget* window, std::initializer_list<QWidget*> order)
        : QObject(window), order_(order) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* window = static_cast<QWidget*>(watched);
            for (QWidget* control : order_) {
                if (control->isEnabled() && control->isVisibleTo(window) &&
                    (control->focusPolicy() & Qt::TabFocus)) {
                    control->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
        return false;
    }

  private:
    QList<QWidget*> order_;
};

bool IsEnterPress(const QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & ~Qt::KeypadModifier);
}

// Enter on one of the window's buttons: a push button clicks; any other is handed to the window,
// whose own handling presses the default button, so that no theme makes the control toggle.
class EnterAsNative : public QObject {
  public:
    explicit EnterAsNative(QDialog* window) : QObject(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!IsEnterPress(event))
            return false;
        if (auto* button = qobject_cast<QPushButton*>(watched))
            button->click();
        else
            QCoreApplication::sendEvent(parent(), event);
        return true;
    }
};

void TabStopOnlyWhenChecked(QRadioButton* button) {
    button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void SetTabOrder(QWidget* window, std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
    new FirstFocus(window, order);
}

void TabIntoGroupAtChecked(std::initializer_list<QRadioButton*> group) {
    for (QRadioButton* button : group) {
        TabStopOnlyWhenChecked(button);
        QObject::connect(button, &QRadioButton::toggled, button,
                         [button] { TabStopOnlyWhenChecked(button); });
    }
}

void TakeEnterAsNative(QDialog* window) {
    auto* enter = new EnterAsNative(window);
    for (QAbstractButton* control : window->findChildren<QAbstractButton*>())
        control->installEventFilter(enter);
}

int ShowModalThenReturn(QDialog* window, QWidget* opener) {
    QWidget* focus = opener->focusWidget();
    CentreOver(window, opener);
    const int result = window->exec();
    opener->raise();
    opener->activateWindow();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
    return result;
}
