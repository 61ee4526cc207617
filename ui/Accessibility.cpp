#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QWidget>

void MarkAsHelp(QWidget* control, const QString& page) {
    control->setCursor(Qt::WhatsThisCursor);
    control->setToolTip(page);
    // The tooltip is a bare path; a screen reader says what the control does.
    control->setAccessibleDescription(
        QStringLiteral("ゲームのマニュアルのページ(%1)をブラウザーで開きます。").arg(page));
}

namespace {

const char AlertProperty[] = "yplconfigReadOutWhenShown";

QAccessibleInterface* AlertOrNothing(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(AlertProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
}

// Tells the assistive technology that the alert opened, as a message box does.
class AlertWhenShown : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QAccessibleEvent alert(watched, QAccessible::Alert);
            QAccessible::updateAccessibility(&alert);
        }
        return false;
    }
};

} // namespace

void ReadOutWhenShown(QWidget* window) {
    static const bool installed = (QAccessible::installFactory(AlertOrNothing), true);
    (void)installed;
    window->setProperty(AlertProperty, true);
    window->installEventFilter(new AlertWhenShown(window));
}
