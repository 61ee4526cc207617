#include "Unit1.h"

#include "Accessibility.h"
#include "CaptionFit.h"
#include "Frame.h"
#include "Keyboard.h"
#include "Look.h"
#include "Messages.h"
#include "Setting.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

TForm1* Form1 = nullptr;

namespace {

// The manual pages this window opens: the tooltip names the page the click opens.
const QString HelpPage = QStringLiteral("manual/config1.html");
const QString RankingPage = QStringLiteral("manual/ranking.html");

// How often a file that another program keeps from this run is tried again: soon enough that
// the window shows it as the hold ends.
constexpr int ReadAgainEveryMs = 500;

constexpr TypingRules MailTyping{/*MaxCharacters=*/120, /*MaxBytes=*/0,
                                 /*RefuseLeadingMarker=*/true};

QFrame* PlacePanel(QWidget* parent, const char* name, QRect geometry) {
    auto* panel = Place<QFrame>(parent, name, geometry);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

} // namespace

TForm1::TForm1(SettingFile& file) : File(file) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(MainWindowTitle);
    UseFrame(this, Qt::Window, 313, 354);
    CreateControls();
    ConnectHandlers();
    FitCaptionsWhenShown(this);
    LoadSetting(File); // a missing or rejected file leaves the start values
    ShowSetting();
    ReadAgainTimer = new QTimer(this);
    connect(ReadAgainTimer, &QTimer::timeout, this, &TForm1::ReadAgainWhenFree);
    if (File.AwaitsReading())
        ReadAgainTimer->start(ReadAgainEveryMs);
}

void TForm1::CreateControls() {
    Label2 = Place<QLabel>(this, "Label2", {16, 256, 97, 12}, QStringLiteral("登録メールアドレス"));
    Label2->setEnabled(false);
    Label3 = Place<QLabel>(this, "Label3", {16, 280, 211, 12},
                           QStringLiteral("登録しなくてもプレイすることは可能です。"));
    Label4 = Place<QLabel>(this, "Label4", {16, 296, 279, 12},
                           QStringLiteral("ランキングについての詳細はマニュアルをご覧ください。"));
    SetTextColour(Label4, ReadableRed(FaceUnder(Label4)));
    MarkAsHelp(Label4, RankingPage);

    GroupBox1 = Place<QGroupBox>(this, "GroupBox1", {8, 8, 297, 217}, QStringLiteral("基本設定"));
    Button2 = Place<QPushButton>(GroupBox1, "Button2", {158, 176, 123, 25},
                                 QStringLiteral("謎の設定(&N)"));
    Button2->setVisible(false);
    Button1 = Place<QPushButton>(GroupBox1, "Button1", {16, 176, 123, 25},
                                 QStringLiteral("危険な設定(&D)"));
    CheckBox1 =
        Place<QCheckBox>(GroupBox1, "CheckBox1", {24, 24, 97, 17}, QStringLiteral("USキーボード"));
    CheckBox2 = Place<QCheckBox>(GroupBox1, "CheckBox2", {24, 48, 97, 17},
                                 QStringLiteral("カナ入力モード"));
    CheckBox3 = Place<QCheckBox>(GroupBox1, "CheckBox3", {144, 24, 145, 17},
                                 QStringLiteral("ウィンドウ画面で動作"));
    CheckBox4 =
        Place<QCheckBox>(GroupBox1, "CheckBox4", {144, 48, 97, 17}, QStringLiteral("オートセーブ"));

    Panel1 = PlacePanel(GroupBox1, "Panel1", {8, 72, 281, 41});
    Label1 = Place<QLabel>(Panel1, "Label1", {36, 5, 181, 12},
                           QStringLiteral("エフェクトの量(主に背景・画面効果)"));
    RadioButton1 =
        Place<QRadioButton>(Panel1, "RadioButton1", {40, 24, 57, 17}, QStringLiteral("最小限"));
    RadioButton2 =
        Place<QRadioButton>(Panel1, "RadioButton2", {112, 24, 49, 17}, QStringLiteral("標準"));
    RadioButton2->setChecked(true);
    RadioButton3 =
        Place<QRadioButton>(Panel1, "RadioButton3", {184, 24, 57, 17}, QStringLiteral("最大限"));

    Panel2 = PlacePanel(GroupBox1, "Panel2", {8, 120, 281, 41});
    Label5 = Place<QLabel>(Panel2, "Label5", {36, 5, 97, 12}, QStringLiteral("BGMの再生周波数"));
    RadioButton4 =
        Place<QRadioButton>(Panel2, "RadioButton4", {40, 24, 65, 17}, QStringLiteral("11,025Hz"));
    RadioButton5 =
        Place<QRadioButton>(Panel2, "RadioButton5", {112, 24, 65, 17}, QStringLiteral("22,050Hz"));
    RadioButton5->setChecked(true);
    RadioButton6 =
        Place<QRadioButton>(Panel2, "RadioButton6", {184, 24, 65, 17}, QStringLiteral("44,100Hz"));

    Button3 = Place<QPushButton>(this, "Button3", {8, 320, 73, 25}, QStringLiteral("ヘルプ(&H)"));
    MarkAsHelp(Button3, HelpPage);
    Button4 = Place<QPushButton>(this, "Button4", {112, 320, 91, 25}, QStringLiteral("OK(&O)"));
    Button4->setDefault(true);
    Button5 =
        Place<QPushButton>(this, "Button5", {216, 320, 91, 25}, QStringLiteral("キャンセル(&C)"));

    CheckBox5 =
        Place<QCheckBox>(this, "CheckBox5", {16, 232, 289, 17},
                         QStringLiteral("インターネットランキングに参加(メールアドレス必須)"));
    Edit1 = Place<QLineEdit>(this, "Edit1", {120, 256, 177, 20});
    Edit1->setEnabled(false);
    SetBackgroundColour(Edit1, ColourOf(FieldColour::Locked));
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    MailField = std::make_unique<FileTextField>(Edit1, MailTyping);

    // Covers the ranking section: it keeps its state and takes part in load and save, but
    // nobody reaches it. Hidden under the cover, its controls take no mouse, no keyboard focus
    // (Space there would change the file unseen) and are not shown to a screen reader.
    Panel3 = PlacePanel(this, "Panel3", {8, 232, 297, 81});
    Panel3->setAutoFillBackground(true);
    for (QWidget* covered : CoveredRankingSection())
        covered->hide();

    SetTabOrder(this, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, RadioButton1, RadioButton2,
                       RadioButton3, RadioButton4, RadioButton5, RadioButton6, Button1, Button2,
                       CheckBox5, Edit1, Button3, Button4, Button5});
    TabIntoGroupAtChecked({RadioButton1, RadioButton2, RadioButton3});
    TabIntoGroupAtChecked({RadioButton4, RadioButton5, RadioButton6});
    TakeEnterAsNative(this);

    // What a screen reader names the edit and the two radio groups by.
    Label2->setBuddy(Edit1);
    Panel1->setAccessibleName(Label1->text());
    Panel2->setAccessibleName(Label5->text());
}

QList<QWidget*> TForm1::CoveredRankingSection() const {
    return {CheckBox5, Edit1, Label2, Label3, Label4};
}

// Handlers follow the state, not the click, so that checking a box from code runs them too.
void TForm1::ConnectHandlers() {
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
    connect(CheckBox5, &QCheckBox::toggled, this, &TForm1::CheckBox5Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    Label4->installEventFilter(this);
}

// As the window is built, and again once a file that could not be read is: every control
// follows the record, whatever it showed before.
void TForm1::ShowSetting() {
    CheckBox1->setChecked(false); // each unlocks the other
    CheckBox2->setChecked(false);
    if (Setting.UsKey == 1) {
        CheckBox1->setChecked(true);
        CheckBox2->setChecked(false);
        CheckBox2->setEnabled(false);
    } else if (Setting.JisKana == 1) {
        CheckBox2->setChecked(true);
        CheckBox1->setChecked(false);
        CheckBox1->setEnabled(false);
    }
    CheckBox3->setChecked(Setting.Window == 1);
    CheckBox4->setChecked(Setting.AutoSave == 1);

    // A value outside the table leaves the layout's choice.
    QRadioButton* const effects[] = {RadioButton1, RadioButton2, RadioButton3};
    effects[Setting.Effect >= 0 && Setting.Effect <= 2 ? Setting.Effect : 1]->setChecked(true);
    QRadioButton* const rates[] = {RadioButton4, RadioButton5, RadioButton6};
    int rate = 1;
    for (int index = 0; index < 3; ++index)
        if (Setting.Rate == SettingRates[index])
            rate = index;
    rates[rate]->setChecked(true);

    MailField->show(QByteArray(Setting.Mail));
    if (Setting.Mail[0] == '$') {
        CheckBox5->setChecked(false);
        MailField->show(MailField->bytes().mid(1));
    } else {
        CheckBox5->setChecked(true);
    }
}

// Not while a box is open (it speaks of the file as it was) or another load or save waits; over
// the dangerous window where it is open.
void TForm1::ReadAgainWhenFree() {
    QWidget* modal = QApplication::activeModalWidget();
    if (File.Busy() || (modal && modal != Form2))
        return;
    File.ReadAgain(Setting, [] { return false; });
    if (!File.AwaitsReading())
        ShowFileReadAgain(modal ? modal : this);
}

void TForm1::ShowFileReadAgain(QWidget* over) {
    ReadAgainTimer->stop();
    if (File.LoadReport().Problem == FileProblem::None) {
        ShowSetting();
        if (Form2)
            Form2->ShowSetting();
    }
    TellSettingReadAgain(File, over);
}

bool TForm1::FileSeenBeforeSave(QWidget* over) {
    if (!File.AwaitsReading())
        return true;
    ReadSettingBeforeSave(File, over);
    if (File.AwaitsReading())
        return false;
    if (File.LoadReport().Problem == FileProblem::Missing) {
        ReadAgainTimer->stop();
        return true; // gone meanwhile: nothing to lose, and what the windows show is saved
    }
    ShowFileReadAgain(over);
    return false;
}

// US keyboard and kana input exclude each other: a ticked box unticks and locks the other.
void TForm1::ExcludeOther(const QCheckBox* box, QCheckBox* other) {
    if (box->isChecked()) {
        other->setChecked(false);
        other->setEnabled(false);
    } else {
        other->setEnabled(true);
    }
}

void TForm1::CheckBox1Click() {
    ExcludeOther(CheckBox1, CheckBox2);
}

void TForm1::CheckBox2Click() {
    ExcludeOther(CheckBox2, CheckBox1);
}

void TForm1::CheckBox5Click() {
    const bool taking = CheckBox5->isChecked();
    Edit1->setEnabled(taking);
    SetBackgroundColour(Edit1, ColourOf(taking ? FieldColour::Editable : FieldColour::Locked));
    Label2->setEnabled(taking);
}

void TForm1::Button1Click() {
    ShowModalThenReturn(Form2, this);
}

void TForm1::Button2Click() {
    ShowModalThenReturn(Form3, this);
}

void TForm1::Button3Click() {
    OpenManualPage(HelpPage, this);
}

void TForm1::Label4Click() {
    OpenManualPage(RankingPage, this);
}

void TForm1::StoreSetting() {
    Setting.UsKey = FlagOf(CheckBox1);
    Setting.JisKana = FlagOf(CheckBox2);
    Setting.Window = FlagOf(CheckBox3);
    Setting.AutoSave = FlagOf(CheckBox4);
    Setting.Effect = RadioButton3->isChecked() ? 2 : RadioButton2->isChecked() ? 1 : 0;
    Setting.Rate = SettingRates[RadioButton6->isChecked() ? 2 : RadioButton5->isChecked() ? 1 : 0];
}

void TForm1::Button4Click() {
    // A second OK while the first one's save waits (its window goes on) starts nothing.
    if (File.Busy() || !FileSeenBeforeSave(this))
        return;
    const SettingRecord before = Setting;
    StoreSetting();
    const QByteArray address = MailField->bytes();
    const QByteArray mail = CheckBox5->isChecked() ? address : "$" + address;
    if (mail != address)
        MailField->show(mail); // the edit, too, now shows the marker
    StoreFileText(Setting.Mail, mail);
    if (!SaveSettingAsAgreed(File, this)) {
        // Nothing was saved, so nothing was stored: the player fixes the cause and presses OK
        // again (no second marker then), or goes on in the other windows.
        Setting = before;
        MailField->show(address);
        return;
    }
    ShowChangeNotice(QStringLiteral("標準設定"), this);
    EndProgram(0);
}

void TForm1::Button5Click() {
    EndProgram(-1);
}

void TForm1::reject() {
    Button5->click();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    EndProgram(0);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Label4Click();
    return QDialog::eventFilter(watched, event);
}
