// Driving the program's windows inside a test: a scratch game folder, the four windows built as
// at start-up, the event loop that handlers end, and answers to modal windows.
#pragma once

#include "Frame.h"
#include "Identity.h"
#include "Look.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "Startup.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

// A message's text without its line breaks, which the box puts where its lines fit its screen.
inline QString Unbroken(QString text) {
    return text.remove(u'\n');
}

// Whether a message says the expected words wherever the box broke its lines: a break at a
// space takes the space, so spaces count on neither side.
inline bool Says(QString told, QString expected) {
    return Unbroken(told.remove(u' ')).contains(expected.remove(u' '));
}

// Waits for a modal window with the given object name (or one the test picks) and acts on it
// once, from inside its own modal loop. Lives as long as the object.
class ModalAnswer {
  public:
    ModalAnswer(const QString& objectName, std::function<void(QWidget*)> act)
        : ModalAnswer([objectName](QWidget* modal) { return modal->objectName() == objectName; },
                      std::move(act)) {}
    ModalAnswer(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> act)
        : match_(std::move(match)), act_(std::move(act)) {
        Waiting().insert(this);
        WatchForUnexpectedModals();
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && match_(modal) && modal->isVisible()) {
                poll_.stop();
                Waiting().remove(this);
                caption_ = modal->windowTitle();
                act_(modal);
                answered_ = true;
            }
        });
        poll_.start(10);
    }
    ~ModalAnswer() { Waiting().remove(this); }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    bool answered() const { return answered_; }
    QString caption() const { return caption_; }

    // Whether some answer still waits for this window.
    static bool IsExpected(QWidget* modal) {
        for (const ModalAnswer* answer : std::as_const(Waiting())) {
            if (answer->match_(modal))
                return true;
        }
        return false;
    }

    // A modal window that no answer waits for fails the test at once, naming what it says,
    // instead of waiting for a click that nobody makes until the test's time runs out.
    static void WatchForUnexpectedModals();

  private:
    static QSet<ModalAnswer*>& Waiting() {
        static QSet<ModalAnswer*> waiting;
        return waiting;
    }

    std::function<bool(QWidget*)> match_;
    std::function<void(QWidget*)> act_;
    QTimer poll_;
    bool answered_ = false;
    QString caption_;
};

class UnexpectedModalGuard : public QObject {
  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal() || ModalAnswer::IsExpected(window))
            return false;
        const auto* box = qobject_cast<QMessageBox*>(window);
        qFatal("an unexpected modal window opened: %s \"%s\": %s", qPrintable(window->objectName()),
               qPrintable(window->windowTitle()), qPrintable(box ? box->text() : QString()));
        return false;
    }
};

inline void ModalAnswer::WatchForUnexpectedModals() {
    static UnexpectedModalGuard* guard = nullptr;
    if (!guard && qApp) {
        guard = new UnexpectedModalGuard;
        qApp->installEventFilter(guard);
    }
}

// The folder chooser, as the modal window a ModalAnswer waits for.
inline bool IsChooser(QWidget* modal) {
    return qobject_cast<QFileDialog*>(modal) != nullptr;
}

// The event loop ran the action and nobody ended the program.
inline constexpr int StillRunning = 1000;

// Runs the action inside the application's event loop, as the real program runs its handlers,
// and returns the status a handler ended the program with, or StillRunning.
inline int RunInEventLoop(const std::function<void()>& action) {
    ModalAnswer::WatchForUnexpectedModals();
    QTimer start;
    QTimer settle;
    start.setSingleShot(true);
    settle.setSingleShot(true);
    QObject::connect(&start, &QTimer::timeout, [&] {
        action();
        settle.start(50);
    });
    // Only where no handler ended the program: under a slow platform (Wine) this timer may come
    // due before the loop has seen the handler's ending, and must not overrule it.
    QObject::connect(&settle, &QTimer::timeout, [] { EndProgram(StillRunning); });
    start.start(0);
    return RunEventLoop();
}

// A game folder with its manual pages, holding the given settings file (or none), with the
// program started in it, on the run's own settings file or one the test gives (through a file
// system of its own).
class Program {
  public:
    explicit Program(const QString& fixture = {}, bool withRec = true,
                     const std::function<void()>& prepare = {},
                     SettingFile& file = RunSettingFile())
        : folder_(withRec) {
        if (!fixture.isEmpty())
            ScratchFolder::write(SettingFilePath, FixtureBytes(fixture));
        QDir().mkdir(QStringLiteral("manual"));
        for (const char* page : {"config1", "config2", "config3", "ranking"})
            ScratchFolder::write(std::string("manual/") + page + ".html", "<html></html>");
        if (prepare)
            prepare(); // in the game folder, before the program starts
        ModalAnswer::WatchForUnexpectedModals();
        Setting = SettingRecord{};
        ModalAnswer warning(QStringLiteral("LoadWarning"), [this](QWidget* box) {
            loadWarning = Unbroken(static_cast<QMessageBox*>(box)->text());
            static_cast<QMessageBox*>(box)->accept();
        });
        SetUpProgram();
        // As at start-up: with the main window shown, closing another window does not end the
        // event loop, so only the handlers' own endings do.
        StartProgram(file);
    }
    ~Program() { DestroyForms(); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    static std::string FixtureBytes(const QString& name) {
        QFile file(QStringLiteral(FIXTURE_DIR "/") + name);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("missing fixture %s", qPrintable(name));
        return file.readAll().toStdString();
    }
    static std::string File() { return ScratchFolder::read(SettingFilePath); }
    static bool FileExists() { return QFile::exists(QString::fromLatin1(SettingFilePath)); }

    QString loadWarning; // what the start-up warning said, if it was shown, in unbroken lines

  private:
    ScratchFolder folder_;
};

// Takes the cover off the ranking section, for a test that looks at the section itself.
inline void Uncover() {
    Form1->Panel3->hide();
    for (QWidget* covered : Form1->CoveredRankingSection())
        covered->show();
}

// Presses the notice's OK.
inline std::unique_ptr<ModalAnswer> ConfirmNotice() {
    return std::make_unique<ModalAnswer>(QStringLiteral("OKBottomDlg"),
                                         [](QWidget*) { OKBottomDlg->OKBtn->click(); });
}

// Clicks the main window's OK and the notice's: the status the program ended with.
inline int PressOk() {
    auto notice = ConfirmNotice();
    return RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
}

// Records the pages handed to the desktop instead of opening them.
class PageRecorder : public QObject {
    Q_OBJECT
  public:
    PageRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~PageRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList pages; // relative to the game's folder

  public slots:
    void open(const QUrl& url) { pages << QDir::current().relativeFilePath(url.toLocalFile()); }
};

// Relative luminance and contrast ratio, as the Web Content Accessibility Guidelines measure
// them: text wants 4.5:1 against its background.
inline double Luminance(QRgb pixel) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) +
           0.0722 * linear(qBlue(pixel));
}

inline double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The area's commonest colour: the face its ink is drawn on.
inline QRgb CommonestColour(const QImage& picture, QRect area) {
    QHash<QRgb, int> counts;
    area &= picture.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb commonest = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            commonest = it.key();
        }
    }
    return commonest;
}

// The contrast of a label's text colour with what the shown window's picture has under it.
inline double TextContrastOnItsFace(QWidget* label) {
    QWidget* window = label->window();
    const QImage picture = window->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const QRect area(label->mapTo(window, QPoint(0, 0)) * ratio, label->size() * ratio);
    return Contrast(label->palette().color(QPalette::WindowText).rgb(),
                    CommonestColour(picture, area));
}

// How the keyboard's focus shows on the control that has it: the pixels of the window's picture,
// on and just around the control, that contrast by 3:1 or more with what they are once the
// focus is taken away, and how far they reach. The control has the focus again afterwards.
struct FocusMark {
    int pixels = 0;
    QRect reach;
    QRect control; // the control's own pixels
};

inline FocusMark FocusMarkOf(QWidget* control) {
    QWidget* window = control->window();
    const QImage focused = window->grab().toImage();
    control->clearFocus();
    const QImage unfocused = window->grab().toImage();
    control->setFocus(Qt::OtherFocusReason);
    const qreal ratio = focused.devicePixelRatio();
    FocusMark mark;
    mark.control = QRect(control->mapTo(window, QPoint(0, 0)) * ratio, control->size() * ratio);
    const QRect area = mark.control.adjusted(-2, -2, 2, 2) & focused.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (Contrast(focused.pixel(x, y), unfocused.pixel(x, y)) >= 3) {
                ++mark.pixels;
                mark.reach |= QRect(x, y, 1, 1);
            }
        }
    }
    return mark;
}

// The focus is seen: a mark that reads at 3:1 along most of the control's width, as an outline
// does, not a dot.
inline bool FocusSeen(const FocusMark& mark) {
    return mark.pixels >= mark.control.width() / 2 &&
           mark.reach.width() >= mark.control.width() / 2;
}

// What a screen reader says of a window as it opens, by Orca's rules: the window's name, its
// role for an alert, the labels shown in it that label nothing (in a dialog only those of three
// words or more, words as Python splits them), and its description.
inline QStringList SpokenAsItOpens(QWidget* window) {
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(window);
    const QString name = spoken->text(QAccessible::Name);
    QStringList said{name};
    if (spoken->role() == QAccessible::AlertMessage)
        said << QStringLiteral("(alert)");
    const int fewestWords = spoken->role() == QAccessible::Dialog ? 3 : 1;
    static const QRegularExpression space(QStringLiteral("\\s+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window || !label->isVisible())
            continue;
        QAccessibleInterface* text = QAccessible::queryAccessibleInterface(label);
        const QString words = text->text(QAccessible::Name);
        if (!words.isEmpty() && words != name && text->relations().isEmpty() &&
            words.split(space, Qt::SkipEmptyParts).size() >= fewestWords)
            said << words;
    }
    const QString description = spoken->text(QAccessible::Description);
    if (!description.isEmpty())
        said << description;
    return said;
}

// How many times the text is said as the window opens.
inline qsizetype TimesSaid(QWidget* window, const QString& text) {
    return SpokenAsItOpens(window).join(u'\n').count(text);
}

// A pixel that stands out clearly from the background: ink of a text or a line.
inline bool IsInk(QRgb pixel, QRgb background) {
    return std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background)) +
               std::abs(qBlue(pixel) - qBlue(background)) >
           96;
}

// Where the style draws a control's caption, in the control's own coordinates: a group box's
// title, a button's or check box's text, a label's contents. Empty for a control without one.
inline QRect CaptionRoom(QWidget* control) {
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel,
                                            box);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const auto element = qobject_cast<QCheckBox*>(button)      ? QStyle::SE_CheckBoxContents
                             : qobject_cast<QRadioButton*>(button) ? QStyle::SE_RadioButtonContents
                                                                   : QStyle::SE_PushButtonContents;
        return button->style()->subElementRect(element, &option, button);
    }
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().isEmpty() ? QRect() : label->contentsRect();
    return {};
}

// The pixels in the area (in the picture's own pixels) that differ from its background, the
// colour at its top left, and pass the test.
inline int InkIn(
    const QImage& picture, QRect area,
    const std::function<bool(QRgb)>& counts = [](QRgb) { return true; }) {
    area &= picture.rect();
    const QRgb background = picture.pixel(area.topLeft());
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (IsInk(pixel, background) && counts(pixel))
                ++ink;
        }
    }
    return ink;
}

inline void SaveScreenshot(QWidget* window, const QString& name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

// Types the text key by key, as a keyboard or an input method would deliver it; QTest's own
// keyClicks knows only ASCII.
inline void TypeText(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
}
