// The main window: what it shows for a file, how its controls react, what OK writes, how the
// program ends, what the player may type, and what a failed save does.
#include "RecordText.h"
#include "WidgetTest.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace {

// Builds the whole file that OK is expected to write: header, flag lines, EFFECT, RATE, then
// optional text lines. The flags and texts arguments must bring their own CRLF endings, while
// effect and rate are bare digits that get theirs here, so "0" and "1" without texts end the file
// in "EFFECT:0\r\nRATE:1\r\n".
std::string SettingFileText(const std::string& flags, const std::string& effect,
                            const std::string& rate, const std::string& texts = {}) {
    return "YPL20XP:Setting\r\n" + flags + "EFFECT:" + effect + "\r\nRATE:" + rate + "\r\n" + texts;
}

// The flag lines expected when no file was loaded, with WINDOW as the only one enabled. Tests
// compare whole files byte for byte, so the order of the lines matters as much as their values.
const std::string DefaultFlags = "AUTOSAVE:Disable\r\nUSKEY:Disable\r\nJISKANA:Disable\r\n"
                                 "WINDOW:Enable\r\nFILTER:Disable\r\nNOWAIT:Disable\r\n"
                                 "HIGHPROC:Disable\r\nVMEMSYS:Disable\r\n";

// Reads the Disabled colour group whatever state the edit is in. constructionShowsTheFile expects
// the Editable colour from it even while the edit is enabled, so the form has to set this group in
// both states.
QColor EditColour() {
    return Form1->Edit1->palette().color(QPalette::Disabled, QPalette::Base);
}

// The number in the name of the checked radio button of a group, 0 for none.
int CheckedNumber(std::initializer_list<const QRadioButton*> group) {
    // The first checked button wins. Its number is what follows the 11 characters of "RadioButton"
    // in the object name, so "RadioButton5" gives 5; renaming a button in the form breaks this.
    for (const QRadioButton* button : group)
        if (button->isChecked())
            return button->objectName().mid(QStringLiteral("RadioButton").size()).toInt();
    return 0;
}

// The result is one more than the number in the file: RadioButton1 to 3 stand for EFFECT:0 to
// EFFECT:2.
int CheckedEffect() {
    return CheckedNumber({Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3});
}

// The result is four more than the number in the file: RadioButton4 to 6 stand for RATE:0 to
// RATE:2, so the start value RATE:1 shows as 5.
int CheckedRate() {
    return CheckedNumber({Form1->RadioButton4, Form1->RadioButton5, Form1->RadioButton6});
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data". Each test builds its own Program before it touches Form1, so no test depends on
// the controls another one left behind. Where the way the program ends matters, the input goes
// through RunInEventLoop, which gives the exit status, or StillRunning if the input did not end
// the program.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void constructionShowsTheFile_data();
    void constructionShowsTheFile();
    void layoutNamesTextsAndGeometry();
    void keyboardFlagsExcludeEachOther();
    void rankingTickEnablesTheAddress();
    void okWritesTheShownSettings_data();
    void okWritesTheShownSettings();
    void okWritesChangedControls();
    void endingsAndTheirStatus_data();
    void endingsAndTheirStatus();
    void enterPressesOkUnlessAButtonHasFocus();
    void acceleratorsPressTheirButtons();
    void helpOpensTheManualPage();
    void addressRefusesWhatTheFileCannotCarry_data();
    void addressRefusesWhatTheFileCannotCarry();
    void aLongerLoadedAddressKeepsItsLength();
    void failedSaveKeepsTheWindowOpen();
    void deletingNeverLeavesALeadingMarker();
    void declinedOrFailedOkStoresNothing_data();
    void declinedOrFailedOkStoresNothing();
    void picturesShowTheCoveredBandEmpty();
};

void MainWindowTest::constructionShowsTheFile_data() {
    // An empty fixture name means that the program starts without a settings file.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("keyboards"); // CheckBox1 and CheckBox2: checked / enabled
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("autoSave");
    QTest::addColumn<int>("effect"); // the checked RadioButton1..3
    QTest::addColumn<int>("rate");   // the checked RadioButton4..6
    QTest::addColumn<bool>("takingPart");
    QTest::addColumn<QString>("address");

    QTest::newRow("no file") << ""
                             << "-+ -+" << true << false << 1 << 5 << true << "";
    // A file with the wrong header counts for nothing: the row expects the same values as the one
    // without a file.
    QTest::newRow("wrong header") << "wrong-header.cfg"
                                  << "-+ -+" << true << false << 1 << 5 << true << "";
    // When the file enables both keyboards, CheckBox1 wins: "++ --" means that it is checked and
    // enabled while CheckBox2 is unchecked and disabled.
    QTest::newRow("both keyboards") << "both-keyboards.cfg"
                                    << "++ --" << true << false << 1 << 5 << true << "";
    QTest::newRow("kana") << "kana.cfg"
                          << "-- ++" << false << true << 1 << 5 << true << "";
    QTest::newRow("taking part") << "taking-part.cfg"
                                 << "-+ -+" << true << false << 3 << 6 << true
                                 << "player@example.jp";
    // The file holds the address with a "$" in front. The edit must show it without that marker,
    // which appears only as the unticked CheckBox5.
    QTest::newRow("not taking part")
        << "not-taking-part.cfg"
        << "-+ -+" << true << false << 2 << 4 << false << "player@example.jp";
    // A "$" with nothing behind it still means "not taking part". A file with no address line also
    // shows an empty edit, but with the box ticked.
    QTest::newRow("lone marker") << "lone-marker.cfg"
                                 << "-+ -+" << true << false << 1 << 5 << false << "";
    QTest::newRow("full, Shift-JIS address")
        << "full.cfg"
        << "-- ++" << false << true << 3 << 4 << false << "ユラ@example.jp";
}

void MainWindowTest::constructionShowsTheFile() {
    QFETCH(QString, fixture);
    QFETCH(QString, keyboards);
    QFETCH(bool, window);
    QFETCH(bool, autoSave);
    QFETCH(int, effect);
    QFETCH(int, rate);
    QFETCH(bool, takingPart);
    QFETCH(QString, address);
    Program program(fixture);

    // Wrapping the first sign in a QString makes the + join text; two bare char16_t values would
    // be added as numbers.
    auto state = [](const QCheckBox* box) {
        return QString(box->isChecked() ? u'+' : u'-') + (box->isEnabled() ? u'+' : u'-');
    };
    QCOMPARE(state(Form1->CheckBox1) + u' ' + state(Form1->CheckBox2), keyboards);
    QCOMPARE(Form1->CheckBox3->isChecked(), window);
    QCOMPARE(Form1->CheckBox4->isChecked(), autoSave);
    QCOMPARE(CheckedEffect(), effect);
    QCOMPARE(CheckedRate(), rate);
    QCOMPARE(Form1->CheckBox5->isChecked(), takingPart);
    QCOMPARE(Form1->Edit1->text(), address);
    QCOMPARE(Form1->Edit1->isEnabled(), takingPart);
    QCOMPARE(Form1->Label2->isEnabled(), takingPart);
    QCOMPARE(EditColour(), ColourOf(takingPart ? FieldColour::Editable : FieldColour::Locked));
}

void MainWindowTest::layoutNamesTextsAndGeometry() {
    Program program;
    QCOMPARE(Form1->objectName(), QStringLiteral("Form1"));
    QCOMPARE(Form1->windowTitle(), QStringLiteral("ゆらぽんLu　動作設定ツール"));
    QCOMPARE(Form1->size(), QSize(313, 354));
    // Equal minimum and maximum sizes are what keep the player from resizing the window.
    QCOMPARE(Form1->minimumSize(), Form1->maximumSize());
    QVERIFY(
        !(Form1->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Geometry is relative to the named parent, not to the window, so a control moved to another
    // panel needs new numbers as well as a new parent name.
    struct Expected {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* text;
    };
    const Expected controls[] = {
        {"Label2", "Form1", {16, 256, 97, 12}, "登録メールアドレス"},
        {"Label4",
         "Form1",
         {16, 296, 279, 12},
         "ランキングについての詳細はマニュアルをご覧ください。"},
        {"GroupBox1", "Form1", {8, 8, 297, 217}, "基本設定"},
        {"Button1", "GroupBox1", {16, 176, 123, 25}, "危険な設定(&D)"},
        {"Button2", "GroupBox1", {158, 176, 123, 25}, "謎の設定(&N)"},
        {"CheckBox3", "GroupBox1", {144, 24, 145, 17}, "ウィンドウ画面で動作"},
        {"RadioButton2", "Panel1", {112, 24, 49, 17}, "標準"},
        {"RadioButton6", "Panel2", {184, 24, 65, 17}, "44,100Hz"},
        {"Label1", "Panel1", {36, 5, 181, 12}, "エフェクトの量(主に背景・画面効果)"},
        {"Button4", "Form1", {112, 320, 91, 25}, "OK(&O)"},
        {"Button5", "Form1", {216, 320, 91, 25}, "キャンセル(&C)"},
        {"CheckBox5",
         "Form1",
         {16, 232, 289, 17},
         "インターネットランキングに参加(メールアドレス必須)"},
        {"Panel3", "Form1", {8, 232, 297, 81}, ""},
    };
    for (const Expected& e : controls) {
        // findChild searches all levels below Form1, so finding a control says nothing about where
        // it sits; the parent is compared separately.
        auto* control = Form1->findChild<QWidget*>(QString::fromLatin1(e.name));
        QVERIFY2(control, e.name);
        QCOMPARE(control->parentWidget()->objectName(), QString::fromLatin1(e.parent));
        // Only the vertical centre of a label is fixed. Label2, at y 256 and 12 high, has its
        // whole-number centre at 261 and keeps it when it grows to y 255 and 14 high.
        if (qobject_cast<QLabel*>(control)) { // grown about its centre to its font's ink
            QCOMPARE(control->x(), e.geometry.x());
            QCOMPARE(control->width(), e.geometry.width());
            QCOMPARE(control->geometry().center().y(), e.geometry.center().y());
            QVERIFY(control->height() >= e.geometry.height());
        } else {
            QCOMPARE(control->geometry(), e.geometry);
        }
        // Stays empty for a control that is neither button, label nor group box, which suits the
        // empty text expected for Panel3.
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            text = button->text();
        else if (auto* label = qobject_cast<QLabel*>(control))
            text = label->text();
        else if (auto* box = qobject_cast<QGroupBox*>(control))
            text = box->title();
        QCOMPARE(text, QString::fromUtf8(e.text));
    }
    // isHidden tells whether the button itself was hidden, so it means something before the window
    // is shown; isVisible would be false for every control at this point.
    QVERIFY(Form1->Button2->isHidden());
    QVERIFY(Form1->Button4->isDefault());
    QCOMPARE(Form1->Button3->cursor().shape(), Qt::WhatsThisCursor);
    QCOMPARE(Form1->Button3->toolTip(), QStringLiteral("manual/config1.html"));
    QCOMPARE(Form1->Label4->toolTip(), QStringLiteral("manual/ranking.html"));
    // A colour without hue, such as black or grey, gives -1 here, so the default text colour would
    // fail the check.
    QCOMPARE(Form1->Label4->palette().color(QPalette::WindowText).hslHue(), 0); // red
    QVERIFY(!Form1->Edit1->testAttribute(Qt::WA_InputMethodEnabled));

    // The panel lies over the whole ranking section: a click there reaches the panel only.
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    for (QWidget* covered :
         {static_cast<QWidget*>(Form1->CheckBox5), static_cast<QWidget*>(Form1->Edit1),
          static_cast<QWidget*>(Form1->Label4)}) {
        // childAt takes window coordinates, and a covered control may have another parent than
        // Form1, hence the mapping.
        const QPoint centre = covered->mapTo(Form1, covered->rect().center());
        QCOMPARE(Form1->childAt(centre), Form1->Panel3);
    }
    // The click lands where the tick box lies, but is sent to the panel in the panel's own
    // coordinates. CheckBox5 has its centre at (160, 240) in the window and Panel3 starts at (8,
    // 232), which gives (152, 8).
    QTest::mouseClick(Form1->Panel3, Qt::LeftButton, {},
                      Form1->Panel3->mapFrom(Form1, Form1->CheckBox5->geometry().center()));
    // The box starts ticked because no file was loaded; a click that got through to it would have
    // cleared it.
    QVERIFY(Form1->CheckBox5->isChecked());
    // Nor does the keyboard or a screen reader: the covered controls are hidden, not only
    // covered, and still hold their state.
    for (QWidget* covered : Form1->CoveredRankingSection())
        QVERIFY2(!covered->isVisible(), qPrintable(covered->objectName()));
}

void MainWindowTest::keyboardFlagsExcludeEachOther() {
    Program program;
    // The first half changes the box from code and the second half by mouse, so the exclusion has
    // to follow from the change of state and not from the click alone.
    Form1->CheckBox1->setChecked(true);
    QVERIFY(!Form1->CheckBox2->isChecked());
    QVERIFY(!Form1->CheckBox2->isEnabled());
    Form1->CheckBox1->setChecked(false);
    QVERIFY(Form1->CheckBox2->isEnabled());
    QVERIFY(!Form1->CheckBox2->isChecked()); // re-enabled, not checked

    QTest::mouseClick(Form1->CheckBox2, Qt::LeftButton);
    QVERIFY(Form1->CheckBox2->isChecked());
    QVERIFY(!Form1->CheckBox1->isEnabled());
    QTest::mouseClick(Form1->CheckBox2, Qt::LeftButton);
    QVERIFY(Form1->CheckBox1->isEnabled());
    QVERIFY(!Form1->CheckBox1->isChecked());
}

void MainWindowTest::rankingTickEnablesTheAddress() {
    Program program(QStringLiteral("not-taking-part.cfg"));
    Form1->CheckBox5->setChecked(true);
    QVERIFY(Form1->Edit1->isEnabled());
    QVERIFY(Form1->Label2->isEnabled());
    // Asked without a colour group, the palette answers for the present state of the edit, which
    // is enabled here. Once it is disabled, EditColour reads the matching group.
    QCOMPARE(Form1->Edit1->palette().color(QPalette::Base), ColourOf(FieldColour::Editable));
    Form1->CheckBox5->setChecked(false);
    QVERIFY(!Form1->Edit1->isEnabled());
    QVERIFY(!Form1->Label2->isEnabled());
    QCOMPARE(EditColour(), ColourOf(FieldColour::Locked));
    // Leaving the ranking locks the address but does not clear it, so ticking the box again brings
    // it back into use.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("player@example.jp"));
}

void MainWindowTest::okWritesTheShownSettings_data() {
    QTest::addColumn<QString>("fixture");
    // A byte array and not a QString, because some rows expect bytes that no text decoding would
    // carry unchanged.
    QTest::addColumn<QByteArray>("file");
    auto row = [](const char* name, const char* fixture, const std::string& file) {
        QTest::newRow(name) << QString::fromLatin1(fixture) << QByteArray::fromStdString(file);
    };
    // The ranking box is ticked here and the address is empty, and then no M@IL line is written at
    // all. The lone marker row has an empty address too, but must keep its line.
    row("no file: start values, no address line", "", SettingFileText(DefaultFlags, "0", "1"));
    // The file enables both keyboards, but the window shows CheckBox2 unchecked, and OK writes
    // what is shown: JISKANA turns to Disable.
    row("both keyboards: kana saved off", "both-keyboards.cfg",
        SettingFileText(
            "AUTOSAVE:Disable\r\nUSKEY:Enable\r\nJISKANA:Disable\r\nWINDOW:Enable\r\n"
            "FILTER:Disable\r\nNOWAIT:Disable\r\nHIGHPROC:Disable\r\nVMEMSYS:Disable\r\n",
            "0", "1"));
    row("not taking part: marker kept", "not-taking-part.cfg",
        SettingFileText(DefaultFlags, "1", "0", "M@IL[$player@example.jp]\r\n"));
    row("lone marker kept", "lone-marker.cfg",
        SettingFileText(DefaultFlags, "0", "1", "M@IL[$]\r\n"));
    row("full file unchanged", "full.cfg", Program::FixtureBytes(QStringLiteral("full.cfg")));
    // 0x83 stands right before the closing bracket, and 0x83 0x5D together are one Shift-JIS
    // character. Reading the line as text before looking for the bracket would swallow the end of
    // the address.
    row("bytes that are not Shift-JIS pass through", "broken-shift-jis.cfg",
        SettingFileText(DefaultFlags, "0", "1", "M@IL[\xff\x80\x83]\r\nSCRFONT[\x81\xff]\r\n"));
    row("control bytes the code page would swap pass through", "control-bytes.cfg",
        SettingFileText(DefaultFlags, "0", "1",
                        "M@IL[a\x1a\x1c\x7f\x81\x7f@b]\r\nSCRFONT[\x1a\x7f\x1c\x81\x1a]\r\n"));
}

void MainWindowTest::okWritesTheShownSettings() {
    QFETCH(QString, fixture);
    QFETCH(QByteArray, file);
    Program program(fixture);
    // Must exist before the click: OK opens the notice as a modal dialog, and the click does not
    // return until something has answered it.
    auto notice = ConfirmNotice();

    const int status = RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
    QCOMPARE(status, 0);
    QVERIFY(notice->answered());
    QCOMPARE(notice->caption(), QStringLiteral("標準設定"));
    QCOMPARE(QByteArray::fromStdString(Program::File()), file);
}

void MainWindowTest::okWritesChangedControls() {
    Program program(QStringLiteral("taking-part.cfg"));
    QTest::mouseClick(Form1->CheckBox3, Qt::LeftButton); // windowed off
    QTest::mouseClick(Form1->CheckBox2, Qt::LeftButton); // kana on
    QTest::mouseClick(Form1->CheckBox4, Qt::LeftButton); // auto-save on
    Form1->RadioButton1->setChecked(true);
    Form1->RadioButton4->setChecked(true);
    Form1->Edit1->setFocus();
    // With everything selected, the typed text replaces the loaded address instead of being added
    // to it.
    Form1->Edit1->selectAll();
    TypeText(Form1->Edit1, QStringLiteral("ゆらぽん@example.jp"));
    // Has to come after the typing, since clearing this box disables the edit, which would then
    // take no keys.
    Form1->CheckBox5->setChecked(false); // and then leaves the ranking

    QCOMPARE(PressOk(), 0);
    // The expected address is the typed one in Shift-JIS, two bytes for each kana, behind the "$"
    // that stands for leaving the ranking.
    QCOMPARE(Program::File(),
             SettingFileText(
                 "AUTOSAVE:Enable\r\nUSKEY:Disable\r\nJISKANA:Enable\r\nWINDOW:Disable\r\n"
                 "FILTER:Disable\r\nNOWAIT:Disable\r\nHIGHPROC:Disable\r\nVMEMSYS:Disable\r\n",
                 "0", "0", "M@IL[$\x82\xe4\x82\xe7\x82\xdb\x82\xf1@example.jp]\r\n"));
    // After a successful OK the marker is in the edit as well as in the file. After a failed one
    // it has to be gone again, which failedSaveKeepsTheWindowOpen checks.
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("$ゆらぽん@example.jp"));
}

void MainWindowTest::endingsAndTheirStatus_data() {
    // Selects the branch of the switch in endingsAndTheirStatus; 3 falls to its default branch.
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("status");
    QTest::newRow("Cancel") << 0 << -1;
    QTest::newRow("Esc") << 1 << -1;
    QTest::newRow("Esc in the address") << 2 << -1;
    // Closing the window saves nothing, just like Cancel, and yet ends with status 0 instead of
    // -1.
    QTest::newRow("close button") << 3 << 0;
}

void MainWindowTest::endingsAndTheirStatus() {
    QFETCH(int, ending);
    QFETCH(int, status);
    Program program(QStringLiteral("taking-part.cfg"));
    const std::string before = Program::File();
    // An unsaved change, so that an ending which wrongly saved would show as a difference in the
    // file.
    Form1->CheckBox3->setChecked(false);
    Form1->show();
    // Key presses and focus need the active window, so the test waits for that and not just for
    // the window to appear.
    QVERIFY(QTest::qWaitForWindowActive(Form1));

    const int ended = RunInEventLoop([ending] {
        switch (ending) {
        case 0:
            QTest::mouseClick(Form1->Button5, Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(Form1->CheckBox1, Qt::Key_Escape);
            break;
        case 2:
            Form1->Edit1->setFocus();
            QTest::keyClick(Form1->Edit1, Qt::Key_Escape);
            break;
        default:
            Form1->close();
        }
    });
    QCOMPARE(ended, status);
    QCOMPARE(Program::File(), before);
}

void MainWindowTest::enterPressesOkUnlessAButtonHasFocus() {
    {
        // The inner scope ends this Program before the second one starts, so the second half
        // begins with a fresh window and no file.
        Program program;
        PageRecorder recorder;
        Form1->show();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        Form1->Button3->setFocus();
        // Button4 is the default button, but Enter goes to the push button that has the focus. The
        // help page opens, the program goes on and nothing is saved.
        QCOMPARE(RunInEventLoop([] { QTest::keyClick(Form1->Button3, Qt::Key_Return); }),
                 StillRunning);
        QCOMPARE(recorder.pages, QStringList{QStringLiteral("manual/config1.html")});
        QVERIFY(!Program::FileExists());
    }
    Program program;
    Form1->show();
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // A check box is not a push button, so Enter passes on to the default button, which is OK.
    Form1->CheckBox4->setFocus();
    auto notice = ConfirmNotice();
    QCOMPARE(RunInEventLoop([] { QTest::keyClick(Form1->CheckBox4, Qt::Key_Return); }), 0);
    QVERIFY(Program::FileExists());
}

void MainWindowTest::acceleratorsPressTheirButtons() {
    struct Case {
        Qt::Key key;
        int status;
        bool saved;
        const char* page;
    };
    const Case cases[] = {{Qt::Key_O, 0, true, nullptr},
                          {Qt::Key_C, -1, false, nullptr},
                          {Qt::Key_H, StillRunning, false, "manual/config1.html"}};
    // Each key gets a new Program, because OK and Cancel end the run they are pressed in.
    for (const Case& c : cases) {
        Program program;
        PageRecorder recorder;
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        // Armed for each key, though only Alt+O is expected to save; nothing here requires it to
        // be answered.
        auto notice = ConfirmNotice();
        // A mnemonic presses its button after a short animation: wait for that click.
        QPushButton* const button = c.key == Qt::Key_O   ? Form1->Button4
                                    : c.key == Qt::Key_C ? Form1->Button5
                                                         : Form1->Button3;
        bool clicked = false;
        QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
        const int status = RunInEventLoop([&] {
            QTest::keyClick(Form1, c.key, Qt::AltModifier);
            // Keeps the event loop turning until the click arrives. On a timeout the macro returns
            // from the lambda only, so the checks after RunInEventLoop still run.
            QTRY_VERIFY(clicked);
        });
        QCOMPARE(status, c.status);
        QCOMPARE(Program::FileExists(), c.saved);
        // value(0) gives an empty string when no page was opened, which equals the QString()
        // expected for keys without a page.
        QCOMPARE(recorder.pages.value(0), c.page ? QString::fromLatin1(c.page) : QString());
    }
}

void MainWindowTest::helpOpensTheManualPage() {
    Program program;
    PageRecorder recorder;
    QTest::mouseClick(Form1->Button3, Qt::LeftButton);
    // Label4 lies in the covered section and is hidden, so no click can reach it; its handler is
    // called directly.
    Form1->Label4Click();
    QCOMPARE(recorder.pages, (QStringList{QStringLiteral("manual/config1.html"),
                                          QStringLiteral("manual/ranking.html")}));
}

void MainWindowTest::addressRefusesWhatTheFileCannotCarry_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("plain address") << "a.b@example.jp"
                                   << "a.b@example.jp";
    // A "]" ends the text in the file, so an address that contained one would be cut short when
    // read back. Only that character is dropped, the rest stays.
    QTest::newRow("closing bracket") << "ab]cd"
                                     << "abcd";
    // This kana is 0x83 0x5D in Shift-JIS, and its second byte is the same as "]", so it is
    // refused for the same reason as the bracket.
    QTest::newRow("Shift-JIS trail byte 0x5D") << "ゾ@x"
                                               << "@x";
    QTest::newRow("not in Shift-JIS") << "a😀é€b"
                                      << "ab";
    // Only a "$" in front carries a meaning in the file, so it is refused there and allowed
    // further in, as the next row shows.
    QTest::newRow("leading marker") << "$x"
                                    << "x";
    QTest::newRow("marker inside") << "x$y"
                                   << "x$y";
    QTest::newRow("kana and kanji") << "ゆら漢字"
                                    << "ゆら漢字";
    QTest::newRow("120 characters at most") << QString(130, u'm') << QString(120, u'm');
}

void MainWindowTest::addressRefusesWhatTheFileCannotCarry() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    Program program;
    Form1->Edit1->setFocus();
    TypeText(Form1->Edit1, typed);
    QCOMPARE(Form1->Edit1->text(), kept);
}

// An address loaded longer than the edit takes may stay as long as it is: a part of it that the
// player selects takes a paste of as many characters, and no more.
void MainWindowTest::aLongerLoadedAddressKeepsItsLength() {
    // Five characters more than the 120 that the edit accepts from typing.
    const std::string loaded(125, 'm');
    // The third argument writes the file early enough for the program to load it at its start, as
    // the check of the edit's text confirms.
    Program program({}, true, [&] {
        ScratchFolder::write(SettingFilePath, "YPL20XP:Setting\r\nM@IL[" + loaded + "]\r\n");
    });
    QCOMPARE(Form1->Edit1->text(), QString::fromStdString(loaded));
    Form1->Edit1->setFocus();
    // Selects the last five of the 125 characters. Pasting seven over them would make 127, so only
    // "abcde" fits and the length stays at 125.
    Form1->Edit1->setSelection(120, 5);
    QGuiApplication::clipboard()->setText(QStringLiteral("abcdefg"));
    QTest::keyClick(Form1->Edit1, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Form1->Edit1->text(), QString(120, u'm') + QStringLiteral("abcde"));
}

void MainWindowTest::failedSaveKeepsTheWindowOpen() {
    // Without the rec folder there is no place to create rec/ypl.cfg, which makes the save fail on
    // every platform.
    Program program(QString(), /*withRec=*/false);
    Form1->CheckBox5->setChecked(false); // leave the ranking: OK adds the marker
    Form1->show();
    QString message;
    ModalAnswer failure(QStringLiteral("SaveFailure"), [&](QWidget* box) {
        message = Unbroken(static_cast<QMessageBox*>(box)->text());
        static_cast<QMessageBox*>(box)->accept();
    });
    // Armed only to prove that the notice about saved settings does not appear after a failure.
    ModalAnswer notice(QStringLiteral("OKBottomDlg"), [](QWidget*) { OKBottomDlg->accept(); });

    QCOMPARE(RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); }),
             StillRunning);
    QVERIFY(failure.answered());
    QVERIFY(!notice.answered());
    QVERIFY(message.contains(QDir::toNativeSeparators(QStringLiteral("rec/ypl.cfg"))));
    QVERIFY(Form1->isVisible());
    // The save reports the missing folder and does not create it.
    QVERIFY(!QFile::exists(QStringLiteral("rec")));
    QCOMPARE(Form1->Edit1->text(), QString()); // no marker left behind for the next try
    QCOMPARE(Setting.Mail[0], '\0');           // nor in the record

    // The player fixes the cause and presses OK again.
    QDir().mkdir(QStringLiteral("rec"));
    QCOMPARE(PressOk(), 0);
    // The second try writes exactly one marker; one left over from the failed try would have shown
    // up here as a second "$".
    QCOMPARE(Program::File(), SettingFileText(DefaultFlags, "0", "1", "M@IL[$]\r\n"));
}

// The pictures show what the player sees: the ranking section is covered by an empty band (the
// same band shows the section once the cover is taken away), and the notice shows its text.
void MainWindowTest::picturesShowTheCoveredBandEmpty() {
    Program program(QStringLiteral("full.cfg"));
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    // Taking one pixel off each side leaves the panel's edge out of the count: (8, 232, 297, 81)
    // becomes (9, 233, 295, 79).
    const QRect band = Form1->Panel3->geometry().adjusted(1, 1, -1, -1);
    QCOMPARE(InkIn(Form1->grab().toImage(), band), 0);
    SaveScreenshot(Form1, QStringLiteral("main-window"));
    Uncover();
    // Also guards the check for 0 above, which would prove little if InkIn found nothing in this
    // band even with the controls in view.
    QVERIFY(InkIn(Form1->grab().toImage(), band) > 200);

    // The dialog is shown directly and not through OK, so the test has to supply the title itself.
    OKBottomDlg->setWindowTitle(QStringLiteral("標準設定"));
    OKBottomDlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(OKBottomDlg));
    QVERIFY(InkIn(OKBottomDlg->grab().toImage(), OKBottomDlg->Label1->geometry()) > 200);
    SaveScreenshot(OKBottomDlg, QStringLiteral("change-notice"));
    OKBottomDlg->hide();
}

// A deletion that would leave a "$" in front would turn the address into "not taking part".
void MainWindowTest::deletingNeverLeavesALeadingMarker() {
    // The marker sits second, so the "a" in front is the one character whose deletion would bring
    // it to the start.
    Program program({}, true, [] {
        ScratchFolder::write(SettingFilePath, "YPL20XP:Setting\r\nM@IL[a$b]\r\n");
    });
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("a$b"));
    Form1->Edit1->setFocus();
    QTest::keyClick(Form1->Edit1, Qt::Key_Home);
    QTest::keyClick(Form1->Edit1, Qt::Key_Delete);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("a$b"));
    // The refused Delete left the cursor at the start. One step to the right, Backspace aims at
    // the same "a" from its other side and has to be refused too.
    QTest::keyClick(Form1->Edit1, Qt::Key_Right);
    QTest::keyClick(Form1->Edit1, Qt::Key_Backspace);
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("a$b"));
    QTest::keyClick(Form1->Edit1, Qt::Key_End);
    QTest::keyClick(Form1->Edit1, Qt::Key_Backspace); // elsewhere deleting works
    QCOMPARE(Form1->Edit1->text(), QStringLiteral("a$"));
}

// An OK that saves nothing stores nothing: the other window's OK afterwards saves the values
// as loaded, not the main window's unsaved ones.
void MainWindowTest::declinedOrFailedOkStoresNothing_data() {
    QTest::addColumn<bool>("declined"); // else the disk fails
    QTest::newRow("another program's file kept") << true;
    QTest::newRow("a full disk") << false;
}

void MainWindowTest::declinedOrFailedOkStoresNothing() {
    QFETCH(bool, declined);
    Program program(QStringLiteral("taking-part.cfg"));
    // A copy of the record as loaded, to compare with once OK has come to nothing.
    const SettingRecord loaded = Setting;
    Form1->show();
    Form1->CheckBox3->setChecked(!Form1->CheckBox3->isChecked());
    Form1->CheckBox5->setChecked(false); // would add the marker
    // Written after the program has loaded its settings, so OK finds a different file from the one
    // it read and asks before replacing it.
    if (declined)
        ScratchFolder::write(SettingFilePath, "YPL20XP:Setting\r\nWINDOW:Disable\r\n");
    ModalAnswer question(QStringLiteral("ReplaceQuestion"), [](QWidget* box) {
        box->findChild<QPushButton*>(QStringLiteral("Keep"))->click();
    });
    QString told;
    ModalAnswer failure(QStringLiteral("SaveFailure"), [&told](QWidget* box) {
        told = Unbroken(static_cast<QMessageBox*>(box)->text());
        static_cast<QMessageBox*>(box)->accept();
    });
    // The failing save: a file marked read-only on Windows, a file-size limit elsewhere.
#ifdef _WIN32
    const auto fail = [] { ::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_READONLY); };
    const auto mend = [] { ::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_NORMAL); };
#else
    // Keeps the limits as they were, so that the mend step can put them back.
    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    const auto fail = [&] {
        // 16 bytes is less than the 17 of the header line with its CRLF, so the save cannot finish
        // even its first line. The hard limit stays untouched, because without it an ordinary
        // process could not raise the soft one again.
        const rlimit tight{16, unlimited.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &tight);
    };
    const auto mend = [&] { ::setrlimit(RLIMIT_FSIZE, &unlimited); };
#endif
    // The limit holds for the whole process, so it is set right before the click and lifted right
    // after it. By then the failure box has been answered, as the click returns only after that.
    QCOMPARE(RunInEventLoop([&] {
                 if (!declined)
                     fail();
                 QTest::mouseClick(Form1->Button4, Qt::LeftButton);
                 mend();
             }),
             StillRunning);
    QVERIFY(declined ? question.answered() : failure.answered());
    if (!declined) {
#ifdef _WIN32
        // The message has to name the cause, here that the file is read-only.
        QVERIFY2(told.contains(QStringLiteral("読み取り専用")), qPrintable(told));
#else
        // Here the cause to be named is the limit on the file size.
        QVERIFY2(told.contains(QStringLiteral("ファイルの大きさの上限")), qPrintable(told));
#endif
    }
    // The controls now differ from the file in the window mode and the ranking box, but the shared
    // record must still hold what was loaded.
    QCOMPARE(Setting, loaded);

    // The answers for Form2's own OK are armed inside this one, since they are needed while Form2
    // is open. The question about replacing the file may or may not come, so it is not checked.
    ModalAnswer form2(QStringLiteral("Form2"), [](QWidget*) {
        ModalAnswer agree(QStringLiteral("ReplaceQuestion"), [](QWidget* box) {
            box->findChild<QPushButton*>(QStringLiteral("Replace"))->click();
        });
        auto notice = ConfirmNotice();
        Form2->Button2->click();
    });
    RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
    // EFFECT:2 and RATE:2 come from the loaded file, and the address has no "$". Had the main
    // window's OK stored anything, the changed window flag and the marker would appear here.
    QCOMPARE(Program::File(),
             WithLine(WithLine(StartText, "EFFECT:2"), "RATE:2") + "M@IL[player@example.jp]\r\n");
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
