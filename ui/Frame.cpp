#include "Frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTranslator>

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

// Fusion, with the narrower gap between a box and its caption that the layouts were designed for.
class UiStyle : public QProxyStyle {
  public:
    UiStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing)
            return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

void SetUpLook() {
    // Qt's own dialogs and standard buttons speak Japanese, as the program's windows do,
    // whatever the desktop's language.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    static QTranslator japanese;
    if (japanese.isEmpty() && japanese.load(QStringLiteral("qtbase_ja"),
                                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&japanese);
    // The layouts are fixed pixel designs; one style everywhere keeps their texts inside.
    QApplication::setStyle(new UiStyle);
    QFont::insertSubstitutions(UiFamily, UiFamilySubstitutes);
    QApplication::setFont(UiFont(12));
    QPalette palette = QApplication::style()->standardPalette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button)); // button face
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
