#include "Unit2.h"

#include "Accessibility.h"
#include "CaptionFit.h"
#include "Frame.h"
#include "Keyboard.h"
#include "Look.h"
#include "Messages.h"
#include "Setting.h"
#include "Unit1.h"
#include "Unit4.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#ifdef _WIN32
#include <QTimer>
#endif

TForm2* Form2 = nullptr;

namespace {

const QString HelpPage = QStringLiteral("manual/config2.html");

// The reader brings back at most 7 bytes of the name.
constexpr TypingRules ScrFontTyping{/*MaxCharacters=*/0, /*MaxBytes=*/7,
                                    /*RefuseLeadingMarker=*/false};

// The run of ideographic spaces puts the last sentence on a line of its own.
QString Warning() {
    return QStringLiteral("　危険な設定なので、まずマニュアルを熟読して概要を理解できた人のみ、"
                          "自己責任で変更してください。読んでも意味のわからない人は変更をしないで"
                          "ください。") +
           QString(20, QChar(0x3000)) +
           QStringLiteral("変更したことによる不具合にはお応えできない場合があります。");
}

} // namespace

TForm2::TForm2(QWidget* owner, SettingFile& file) : QDialog(owner), File(file) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("ゆらぽんLu　動作変更ツール"));
    UseFrame(this, Qt::Tool, 337, 273);
    CreateControls();
    FitCaptionsWhenShown(this);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm2::CheckBox5Click);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    ShowSetting();
}

void TForm2::CreateControls() {
    Button1 = Place<QPushButton>(this, "Button1", {8, 240, 73, 25}, QStringLiteral("ヘルプ(&H)"));
    MarkAsHelp(Button1, HelpPage);
    Button2 = Place<QPushButton>(this, "Button2", {136, 240, 89, 25}, QStringLiteral("OK(&O)"));
    Button2->setDefault(true);
    Button3 =
        Place<QPushButton>(this, "Button3", {240, 240, 89, 25}, QStringLiteral("キャンセル(&C)"));

    GroupBox1 = Place<QGroupBox>(this, "GroupBox1", {8, 8, 321, 217}, QStringLiteral("危険な設定"));
    Label1 = Place<QLabel>(GroupBox1, "Label1", {56, 184, 112, 12},
                           QStringLiteral("DisplayFontBMPname"));
    CheckBox1 = Place<QCheckBox>(GroupBox1, "CheckBox1", {24, 136, 113, 17},
                                 QStringLiteral("XP/2k:Proc-HIGH"));
    CheckBox2 =
        Place<QCheckBox>(GroupBox1, "CheckBox2", {24, 160, 97, 17}, QStringLiteral("NoWait"));
    CheckBox3 = Place<QCheckBox>(GroupBox1, "CheckBox3", {160, 136, 97, 17},
                                 QStringLiteral("BiLinearFilter"));
    CheckBox4 = Place<QCheckBox>(GroupBox1, "CheckBox4", {160, 160, 121, 17},
                                 QStringLiteral("useSystemMemory"));
    Edit1 = Place<QLineEdit>(GroupBox1, "Edit1", {176, 184, 81, 20}, QStringLiteral("msuigot"));
    ScrFontField = std::make_unique<FileTextField>(Edit1, ScrFontTyping);
    SetGuardedEnabled(false);

    StaticText1 = PlaceStaticText(GroupBox1, {8, 16, 305, 89}, Warning());
    SetTextColour(StaticText1, ReadableRed(FaceUnder(StaticText1)));
    // Read out when the window opens, as the tick below it refers to it.
    DescribeWindowBy(this, StaticText1);
    CheckBox5 = Place<QCheckBox>(GroupBox1, "CheckBox5", {120, 104, 185, 17},
                                 QStringLiteral("上記を理解した上で変更します。"));

    Label1->setBuddy(Edit1);
    SetTabOrder(this, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, CheckBox5, Button1,
                       Button2, Button3});
    TakeEnterAsNative(this);
}

void TForm2::ShowSetting() {
    CheckBox1->setChecked(Setting.HighProc == 1);
    CheckBox2->setChecked(Setting.NoWait == 1);
    CheckBox3->setChecked(Setting.Filter == 1);
    CheckBox4->setChecked(Setting.VMemSys == 1);
    ScrFontField->show(QByteArray(Setting.ScrFont));
}

// The six controls the confirmation tick guards.
void TForm2::SetGuardedEnabled(bool enabled) {
    for (QWidget* guarded : {static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(CheckBox2),
                             static_cast<QWidget*>(CheckBox3), static_cast<QWidget*>(CheckBox4),
                             static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1)})
        guarded->setEnabled(enabled);
}

void TForm2::CheckBox5Click() {
    SetGuardedEnabled(CheckBox5->isChecked());
}

void TForm2::Button1Click() {
    OpenManualPage(HelpPage, this);
}

// Saves at once: the basic settings go in as they stand in Setting, not as the main window's
// unsaved controls show them.
void TForm2::Button2Click() {
    // A second OK while the first one's save waits starts nothing; a file not yet read is read
    // first, and shown (Form1 reads it for both windows).
    if (File.Busy() || (Form1 && !Form1->FileSeenBeforeSave(this)))
        return;
    const SettingRecord before = Setting;
    Setting.HighProc = FlagOf(CheckBox1);
    Setting.NoWait = FlagOf(CheckBox2);
    Setting.Filter = FlagOf(CheckBox3);
    Setting.VMemSys = FlagOf(CheckBox4);
    StoreFileText(Setting.ScrFont, ScrFontField->bytes());
    if (!SaveSettingAsAgreed(File, this)) {
        Setting = before; // nothing saved, nothing stored: a later OK in Form1 saves the rest
        return;
    }
    CheckBox5->setChecked(false);
    ShowChangeNotice(QStringLiteral("危険な設定"), this);
    done(Accepted);
}

// The controls keep what was changed; only the confirmation is taken back.
void TForm2::Button3Click() {
    CheckBox5->setChecked(false);
    done(Rejected);
}

void TForm2::reject() {
    Button3->click();
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->accept();
    done(Rejected);
}

#ifdef _WIN32
// Windows shows a tool window without activating it: the player's keys would still go to the
// main window. Once it is up, it takes the keyboard, as every window the player opens does.
void TForm2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    QTimer::singleShot(0, this, [this] { activateWindow(); });
}
#endif
