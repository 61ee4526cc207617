#include "Frame.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>

#include <algorithm>
#include <cmath>

const QString MainWindowTitle = QStringLiteral("ゆらぽんLu　動作設定ツール");

namespace {

const QString UiFamily = QStringLiteral("ＭＳ Ｐゴシック");

// Where the designed font is missing, Japanese Gothic families stand in, so that Japanese
// never falls back to boxes.
const QStringList UiFamilySubstitutes = {
    QStringLiteral("IPAPGothic"),       QStringLiteral("IPAGothic"),
    QStringLiteral("Noto Sans CJK JP"), QStringLiteral("VL PGothic"),
    QStringLiteral("TakaoPGothic"),     QStringLiteral("Droid Sans Japanese"),
};

// Relative luminance and contrast ratio, as the Web Content Accessibility Guidelines measure
// them: text wants 4.5:1 against its background, a control's outline 3:1.
double Luminance(const QColor& colour) {
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme: light text on a dark face.
bool IsDark(const QPalette& palette) {
    return Luminance(palette.color(QPalette::Window)) <
           Luminance(palette.color(QPalette::WindowText));
}

// Fusion, with the narrower gap between a box and its caption that the layouts were designed for.
// Under a dark palette Fusion draws check boxes and radio buttons dark on the dark face: they get
// an outline in the text's colour.
class UiStyle : public QProxyStyle {
  public:
    UiStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing)
            return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if ((element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton) &&
            IsDark(option->palette))
            Outline(element, option, painter);
    }

  private:
    static void Outline(PrimitiveElement element, const QStyleOption* option, QPainter* painter) {
        const QPalette::ColorGroup group =
            option->state & State_Enabled ? QPalette::Active : QPalette::Disabled;
        painter->save();
        painter->setPen(option->palette.color(group, QPalette::WindowText));
        painter->setBrush(Qt::NoBrush);
        if (element == PE_IndicatorCheckBox) {
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        } else {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->drawEllipse(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        painter->restore();
    }
};

// Under a dark palette the disabled texts are lightened until they read against every face they
// are drawn on, with room for the antialiasing of thin strokes.
void MakeDisabledTextReadable(QPalette& palette) {
    if (!IsDark(palette))
        return;
    constexpr double Wanted = 6.0;
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        QColor text = palette.color(QPalette::Disabled, role);
        auto readable = [&] {
            for (QPalette::ColorRole face : {QPalette::Window, QPalette::Base, QPalette::Button})
                if (Contrast(text, palette.color(QPalette::Active, face)) < Wanted)
                    return false;
            return true;
        };
        while (!readable() && text.lightness() < 255)
            text = QColor::fromHsl(text.hslHue(), text.hslSaturation(),
                                   std::min(255, text.lightness() + 4));
        palette.setColor(QPalette::Disabled, role, text);
    }
}

// Qt's own dialogs and standard buttons speak Japanese, as the program's windows do, whatever the
// desktop's language.
void SpeakJapanese() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    static QTranslator japanese;
    if (japanese.isEmpty() && japanese.load(QStringLiteral("qtbase_ja"),
                                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&japanese);
}

// The program's own icon on every window and in the task list, at each size drawn for it.
void ShowOwnIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

} // namespace

void SetUpLook() {
    SpeakJapanese();
    ShowOwnIcon();
    // The layouts are fixed pixel designs; one style everywhere keeps their texts inside.
    QApplication::setStyle(new UiStyle);
    QFont::insertSubstitutions(UiFamily, UiFamilySubstitutes);
    QApplication::setFont(UiFont(12));
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button)); // button face
    MakeDisabledTextReadable(palette);
    QApplication::setPalette(palette);
}

QFont UiFont(int pixelHeight) {
    QFont font(UiFamily);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

QColor ColourOf(SystemColour colour) {
    const QPalette palette = QApplication::palette();
    switch (colour) {
    case SystemColour::Window:
        return palette.color(QPalette::Base);
    case SystemColour::ScrollBar:
        return palette.color(QPalette::Midlight);
    }
    return {};
}

QLabel* PlaceStaticText(QWidget* parent, QRect geometry, const QString& text) {
    auto* label = Place<QLabel>(parent, "StaticText1", geometry, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(0, 1, 0, 0); // the substitute's tallest glyphs reach above the line
    label->setFont(UiFont(15));
    // The runs of ideographic spaces only lay the text out; a screen reader should not read them.
    label->setAccessibleName(QString(text).remove(QChar(0x3000)));
    return label;
}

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

std::uint8_t FlagOf(const QAbstractButton* box) {
    return box->isChecked() ? 1 : 0;
}

void SetTextColour(QWidget* control, const QColor& colour) {
    // Only the enabled look: a disabled control still shows the palette's disabled text.
    QPalette palette = control->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    control->setPalette(palette);
}

void SetBackgroundColour(QWidget* control, const QColor& colour) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::All, QPalette::Base, colour);
    control->setPalette(palette);
}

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

// A push button that clicks on Enter while it has the focus.
class EnterClicks : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        static_cast<QPushButton*>(watched)->click();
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

void TakeEnterWhenFocused(QPushButton* button) {
    static EnterClicks enterClicks;
    button->installEventFilter(&enterClicks);
}

void UseFrame(QDialog* window, Qt::WindowType kind, int width, int height) {
    window->setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setFixedSize(width, height);
}

void CentreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

void EndProgram(int status) {
    QCoreApplication::exit(status);
}
