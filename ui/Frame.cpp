#include "Frame.h"

#include "Setting.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QUrl>

#include <algorithm>
#include <exception>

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

void SetUpLook() {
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

void SetTabOrder(std::initializer_list<QWidget*> order) {
    QWidget* previous = nullptr;
    for (QWidget* control : order) {
        if (previous)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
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

void OpenManualPage(const QString& path) {
    // A local-file address for the desktop's handler: no shell and no command line are built.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::current().absoluteFilePath(path)));
}

void ShowChangeNotice(const QString& caption) {
    OKBottomDlg->setWindowTitle(caption);
    CentreOnScreen(OKBottomDlg);
    OKBottomDlg->exec();
}

void ShowSaveFailure(QWidget* over) {
    QMessageBox box(QMessageBox::Warning, over->windowTitle(),
                    QStringLiteral("設定ファイル「%1」に書き込めませんでした。\n"
                                   "ゲームのフォルダーで起動しているか、ファイルに書き込めるかを"
                                   "確かめてから、もう一度OKを押してください。")
                        .arg(QString::fromLocal8Bit(SettingFilePath)),
                    QMessageBox::Ok, over);
    box.setObjectName(QStringLiteral("SaveFailure"));
    box.exec();
}

void EndProgram(int status) {
    QCoreApplication::exit(status);
}

void CreateForms() {
    Form1 = new TForm1; // loads the settings: the others show what it loaded
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    OKBottomDlg = new TOKBottomDlg;
}

void DestroyForms() {
    delete OKBottomDlg;
    delete Form1; // and the two windows it owns
    OKBottomDlg = nullptr;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
}

void StartProgram() {
    SetUpLook();
    CreateForms();
    CentreOnScreen(Form1);
    Form1->show();
}

int RunProgram() {
    try {
        StartProgram();
        const int status = QApplication::exec();
        DestroyForms();
        return status;
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, MainWindowTitle, QString::fromLocal8Bit(error.what()));
        return 0;
    }
}
