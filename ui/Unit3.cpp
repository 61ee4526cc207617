#include "Unit3.h"

#include "Accessibility.h"
#include "CaptionFit.h"
#include "Frame.h"
#include "Keyboard.h"
#include "Messages.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm3* Form3 = nullptr;

namespace {

const QString HelpPage = QStringLiteral("manual/config3.html");

} // namespace

TForm3::TForm3(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("ゆらぽんLu　設定変更ツール"));
    UseFrame(this, Qt::Tool, 321, 297);

    Button1 = Place<QPushButton>(this, "Button1", {8, 264, 75, 25}, QStringLiteral("ヘルプ(&H)"));
    MarkAsHelp(Button1, HelpPage);
    Button2 = Place<QPushButton>(this, "Button2", {120, 264, 89, 25}, QStringLiteral("OK(&O)"));
    Button3 =
        Place<QPushButton>(this, "Button3", {224, 264, 89, 25}, QStringLiteral("キャンセル(&C)"));
    // No default button: Enter presses only the push button that has the focus
    // (TakeEnterAsNative). A focused auto-default button would stay the default after it.
    for (QPushButton* button : {Button1, Button2, Button3})
        button->setAutoDefault(false);

    GroupBox1 = Place<QGroupBox>(this, "GroupBox1", {8, 8, 305, 241}, QStringLiteral("謎の設定"));
    Label1 = Place<QLabel>(GroupBox1, "Label1", {24, 104, 122, 12},
                           QStringLiteral("1行目の文字列(確認用)"));
    Label2 = Place<QLabel>(GroupBox1, "Label2", {24, 144, 110, 12},
                           QStringLiteral("2行目の文字列(新規)"));
    Label3 = Place<QLabel>(GroupBox1, "Label3", {24, 176, 122, 12},
                           QStringLiteral("3行目の文字列(確認用)"));
    Bevel1 = Place<QFrame>(GroupBox1, "Bevel1", {8, 131, 289, 5});
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    CheckBox1 =
        Place<QCheckBox>(GroupBox1, "CheckBox1", {16, 208, 281, 17},
                         QStringLiteral("許可のためのチェック(通常時はチェックできません)"));
    CheckBox1->setEnabled(false);
    MaskEdit1 =
        Place<QLineEdit>(GroupBox1, "MaskEdit1", {168, 104, 121, 20}, QStringLiteral("ひみつ"));
    MaskEdit2 =
        Place<QLineEdit>(GroupBox1, "MaskEdit2", {168, 144, 121, 20}, QStringLiteral("なぞ"));
    MaskEdit3 =
        Place<QLineEdit>(GroupBox1, "MaskEdit3", {168, 176, 121, 20}, QStringLiteral("なんだろ"));
    StaticText1 = PlaceStaticText(
        GroupBox1, {16, 16, 273, 81},
        QStringLiteral("　謎の設定を行います。これに関しては現状まだまだパス部を作っていないので、"
                       "ただ表示できるだけって感じでひとつ。ここにはForm2と同じような注意書が入り"
                       "ます。基本的にはズィモと同様の仕様にする予定。"));

    FitCaptionsWhenShown(this);
    Label1->setBuddy(MaskEdit1);
    Label2->setBuddy(MaskEdit2);
    Label3->setBuddy(MaskEdit3);
    SetTabOrder(this, {MaskEdit1, MaskEdit2, MaskEdit3, CheckBox1, Button1, Button2, Button3});
    TakeEnterAsNative(this);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
}

void TForm3::Button1Click() {
    OpenManualPage(HelpPage, this);
}

void TForm3::Button2Click() {
    done(Accepted);
}

void TForm3::Button3Click() {
    done(Rejected);
}

void TForm3::reject() {
    Button3->click();
}
