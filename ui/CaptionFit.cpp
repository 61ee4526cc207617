#include "CaptionFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace {

QString WithoutMnemonic(QString text) {
    static const QRegularExpression marker(QStringLiteral("&(.)"));
    return text.replace(marker, QStringLiteral("\\1"));
}

// The room a control gives its caption, in device-independent pixels.
int CaptionRoom(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QStyle::SubElement contents =
            qobject_cast<const QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
            : qobject_cast<const QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                        : QStyle::SE_PushButtonContents;
        return button->style()->subElementRect(contents, &option, button).width();
    }
    return control->contentsRect().width();
}

QString CaptionOf(const QWidget* control) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return WithoutMnemonic(button->text());
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    return {};
}

bool CaptionFits(const QWidget* control, const QFont& font) {
    const QFontMetrics metrics(font);
    const QString caption = CaptionOf(control);
    const auto* label = qobject_cast<const QLabel*>(control);
    if (label && label->wordWrap()) {
        const QRect room = label->contentsRect();
        const QRect needed = metrics.boundingRect(
            QRect(0, 0, room.width(), 10000), int(label->alignment()) | Qt::TextWordWrap, caption);
        return needed.width() <= room.width() && needed.height() <= room.height();
    }
    return metrics.horizontalAdvance(caption) <= CaptionRoom(control);
}

// Narrowing scales a one-line caption's width in proportion, so the first guess is nearly always
// right; a wrapped text is narrowed step by step from full width, as its lines do not scale.
// Stretches come in steps of five: every font variant is a font lookup, so the windows share a
// few of them.
int StretchToFit(const QWidget* control, QFont font) {
    constexpr int NarrowestStretch = 70;
    constexpr int Step = 5;
    const auto* label = qobject_cast<const QLabel*>(control);
    int stretch = 100;
    if (!label || !label->wordWrap()) {
        const int needed = QFontMetrics(font).horizontalAdvance(CaptionOf(control));
        const int proportional = needed > 0 ? 100 * CaptionRoom(control) / needed : 100;
        stretch = std::clamp(proportional / Step * Step, NarrowestStretch, 100);
    }
    font.setStretch(stretch);
    while (!CaptionFits(control, font) && stretch > NarrowestStretch) {
        stretch -= Step;
        font.setStretch(stretch);
    }
    return stretch;
}

// The designed font's glyphs fill exactly its line height; the substitute's line is taller and
// some of its glyphs (brackets) reach beyond it. A one-line label grows about its centre until
// its ink, with a pixel for smoothing, is inside, as a label sized to its text would.
void GiveInkItsHeight(QLabel* label) {
    const QFontMetricsF metrics(label->font());
    const QRectF ink = metrics.tightBoundingRect(label->text());
    QRect area = label->geometry();
    auto inside = [&] {
        const qreal baseline = (area.height() - metrics.height()) / 2 + metrics.ascent();
        return baseline + ink.top() >= 1 && baseline + ink.bottom() <= area.height() - 1;
    };
    while (!inside())
        area.adjust(0, -1, 0, 1);
    label->setGeometry(area);
}

// The substitute font is wider than the one the layouts were drawn for. Where a caption would be
// clipped, its characters are narrowed until it fits, keeping their height.
void FitCaptions(QWidget* window) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window || CaptionOf(control).isEmpty())
            continue;
        if (!CaptionFits(control, control->font())) {
            QFont font = control->font();
            font.setStretch(StretchToFit(control, font));
            control->setFont(font);
        }
        auto* label = qobject_cast<QLabel*>(control);
        if (label && !label->wordWrap())
            GiveInkItsHeight(label);
    }
}

// Fits a window's captions just before it is first shown, so that windows built at start-up
// but never opened cost no text measuring.
class CaptionFitter : public QObject {
  public:
    explicit CaptionFitter(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            watched->removeEventFilter(this);
            FitCaptions(static_cast<QWidget*>(watched));
            deleteLater();
        }
        return false;
    }
};

} // namespace

void FitCaptionsWhenShown(QWidget* window) {
    new CaptionFitter(window);
}
