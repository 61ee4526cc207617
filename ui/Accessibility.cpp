#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace {

QAccessibleInterface* BoxAsWhatItIs(const QString& className, QObject* object) {
    if (className != u"TPlayerBox")
        return nullptr;
    auto* box = static_cast<QMessageBox*>(object);
    const bool alert = box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical;
    return new QAccessibleWidget(box, alert ? QAccessible::AlertMessage : QAccessible::Dialog);
}

} // namespace

void MarkAsHelp(QWidget* control, const QString& page) {
    control->setCursor(Qt::WhatsThisCursor);
    control->setToolTip(page);
    // The tooltip is a bare path; a screen reader says what the control does.
    control->setAccessibleDescription(
        QStringLiteral("ゲームのマニュアルのページ(%1)をブラウザーで開きます。").arg(page));
}

void DescribeWindowBy(QWidget* window, QLabel* text) {
    DescribeWindowBy(window, {text});
}

void DescribeWindowBy(QWidget* window, std::initializer_list<QLabel*> texts) {
    QStringList lines;
    for (QLabel* text : texts) {
        if (!text)
            continue;
        lines << (text->accessibleName().isEmpty() ? text->text() : text->accessibleName());
        text->setBuddy(window);
    }
    window->setAccessibleDescription(lines.join(u'\n'));
}

void SpeakBoxesAsWhatTheyAre() {
    QAccessible::installFactory(BoxAsWhatItIs); // Qt keeps a factory once, however often asked
}
