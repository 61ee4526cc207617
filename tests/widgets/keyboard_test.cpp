// The keyboard as on the native platform, texts with bytes that do not decode, pastes against
// the typing limits, and what assistive technology reads.
#include "WidgetTest.h"

#include "GameList.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QToolTip>
#include <QtTest>

namespace {

// The window states the tests can ask InWindow for. Dangerous and DangerousTicked both open Form2
// and differ only in whether CheckBox5 is ticked beforehand. Data rows carry the value as an int
// and the tests cast it back; focusIsSeenFromTheFirstMoment also uses -1 for a window outside this
// list.
enum Window { Main, Dangerous, DangerousTicked, Mysterious, Notice };

// Gives "(none)" while no widget has the focus, so a lost focus shows up as a readable entry in a
// failed comparison.
QString Focused() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// The focus on opening, then after each press of the key, until it comes round again.
QStringList FocusPath(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QStringList path{Focused()};
    // Only the first entry ends the walk early. If Tab never comes back to it, the bound stops the
    // loop after 20 presses with 21 entries, and the comparison fails instead of the test hanging.
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        if (Focused() == path.first())
            break;
        path << Focused();
    }
    return path;
}

// Shows the window as the player reaches it and acts while it is open. With typing, first waits
// for the keyboard to reach the window.
void InWindow(Window window, const std::function<void()>& act, bool typing = true) {
    Form1->show();
    // A failed check here returns from InWindow alone and act never runs. Callers therefore
    // collect results in variables that start out empty and compare them afterwards.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    if (window == Main) {
        act();
        return;
    }
    // The forms are pointers to different classes, so each branch is cast to QDialog* to give the
    // conditional one type.
    QDialog* dialog = window == Mysterious ? static_cast<QDialog*>(Form3)
                      : window == Notice   ? static_cast<QDialog*>(OKBottomDlg)
                                           : static_cast<QDialog*>(Form2);
    // The tick has to be set before the window opens, because it decides which control gets the
    // first focus: CheckBox1 with it, CheckBox5 without.
    if (window == DangerousTicked)
        Form2->CheckBox5->setChecked(true);
    // Without typing this starts as true, which skips the wait below and lets the last check pass.
    bool reached = !typing;
    // Set up before the window opens, because exec() does not return until the window closes;
    // everything done to the open window has to happen in this callback.
    ModalAnswer answer(dialog->objectName(), [&](QWidget*) {
        // Activation reaches the focus a moment later on a loaded machine.
        reached = reached || QTest::qWaitFor([&] {
                      return QApplication::focusWidget() &&
                             QApplication::focusWidget()->window() == dialog;
                  });
        if (reached)
            act();
        // Hiding a dialog ends its exec(). This also runs when the keyboard never arrived, so that
        // the failure is reported below rather than blocking the run.
        dialog->hide();
    });
    RunInEventLoop([&] {
        if (window == Notice)
            ShowChangeNotice(QStringLiteral("標準設定"), Form1);
        else
            dialog->exec();
    });
    // Checked before reached, so that a window that never appeared is told apart from one that
    // appeared without the keyboard.
    QVERIFY(answer.answered());
    QVERIFY2(reached, "the keyboard did not reach the window");
}

// Adds only the heading line. Each line passed in must bring its own CR LF, since LineOf looks for
// line ends in that form.
std::string FileWith(const std::string& lines) {
    return "YPL20XP:Setting\r\n" + lines;
}

// The line of the saved file that starts with the key, without its line end.
std::string LineOf(const std::string& key) {
    const std::string file = Program::File();
    // Searching for the line end together with the key matches the key only at the start of a
    // line. The heading has no line end before it, so it is never found.
    const std::size_t start = file.find("\r\n" + key);
    if (start == std::string::npos)
        return {};
    // The 2 steps over the CR LF in front of the key. With "SCRFONT[a]" after the heading, start
    // is 15, the text runs from 17 to the line end at 27, and 27 - 15 - 2 gives its 10 characters.
    // Without a closing line end, substr stops at the end of the file.
    const std::size_t end = file.find("\r\n", start + 2);
    return file.substr(start + 2, end - start - 2);
}

// Both edits are called Edit1: the font name sits in Form2, the address in Form1.
QLineEdit* EditOf(bool fontName) {
    return fontName ? Form2->Edit1 : Form1->Edit1;
}

// Saves from the window that owns the edit.
void SaveFrom(bool fontName) {
    if (!fontName) {
        PressOk();
        return;
    }
    // Held in a local so that it is in place before the click and stays alive until the click has
    // returned.
    auto notice = ConfirmNotice();
    Form2->Button2->click();
}

// The interface belongs to Qt's accessibility cache, so callers must not delete it. It is null for
// an object Qt has no interface for.
QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// test of the same name. Each test builds its own Program, so none relies on settings left by
// another.
class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void firstFocusAndTabPath_data();
    void firstFocusAndTabPath();
    void shiftTabEntersGroupsAtTheirCheckedButton();
    void arrowsMoveWithinARadioGroup();
    void everyOpeningStartsAtTheFirstControl();
    void focusedButtonTakesEnterWithoutADefaultButton();
    void focusIsSeenFromTheFirstMoment_data();
    void focusIsSeenFromTheFirstMoment();
    void enterOnACheckableControlPressesTheDefault_data();
    void enterOnACheckableControlPressesTheDefault();
    void undecodedBytesSurviveEditing_data();
    void undecodedBytesSurviveEditing();
    void pasteIsCutToWhatFits_data();
    void pasteIsCutToWhatFits();
    void refusedPasteLeavesTheFieldAsItWas_data();
    void refusedPasteLeavesTheFieldAsItWas();
    void screenReaderNames();
};

// The expected paths hold one entry per radio group, its checked button: with the start values
// RadioButton1 stands for the first group and RadioButton5 for the second. A change to a fixture's
// settings therefore changes its path here.
void KeyboardTest::firstFocusAndTabPath_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("window");
    QTest::addColumn<QStringList>("path");
    QTest::newRow("main window, start values")
        << "" << int(Main)
        << QStringList{"CheckBox1",    "CheckBox2", "CheckBox3", "CheckBox4", "RadioButton1",
                       "RadioButton5", "Button1",   "Button3",   "Button4",   "Button5"};
    // CheckBox1 is missing because it is locked with these settings, so the first focus moves on
    // to CheckBox2.
    QTest::newRow("main window, kana on: US keyboard locked, maximum, 11,025 Hz")
        << "full.cfg" << int(Main)
        << QStringList{"CheckBox2", "CheckBox3", "CheckBox4", "RadioButton3", "RadioButton4",
                       "Button1",   "Button3",   "Button4",   "Button5"};
    QTest::newRow("main window, standard, 44,100 Hz")
        << "taking-part.cfg" << int(Main)
        << QStringList{"CheckBox1",    "CheckBox2", "CheckBox3", "CheckBox4", "RadioButton3",
                       "RadioButton6", "Button1",   "Button3",   "Button4",   "Button5"};
    QTest::newRow("dangerous, not ticked")
        << "" << int(Dangerous) << QStringList{"CheckBox5", "Button1", "Button2", "Button3"};
    // The tick adds four check boxes and Edit1 ahead of CheckBox5, which moves the first focus
    // from CheckBox5 to CheckBox1.
    QTest::newRow("dangerous, ticked")
        << "" << int(DangerousTicked)
        << QStringList{"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "Edit1",
                       "CheckBox5", "Button1",   "Button2",   "Button3"};
    QTest::newRow("mysterious") << "" << int(Mysterious)
                                << QStringList{"MaskEdit1", "MaskEdit2", "MaskEdit3",
                                               "Button1",   "Button2",   "Button3"};
    // With a single control the first Tab comes straight back to it, so the path has one entry.
    QTest::newRow("notice") << "" << int(Notice) << QStringList{"OKBtn"};
}

void KeyboardTest::firstFocusAndTabPath() {
    QFETCH(QString, fixture);
    QFETCH(int, window);
    QFETCH(QStringList, path);
    Program program(fixture);
    QStringList walked;
    InWindow(Window(window), [&] { walked = FocusPath(); });
    QCOMPARE(walked, path);
}

void KeyboardTest::shiftTabEntersGroupsAtTheirCheckedButton() {
    Program program(QStringLiteral("taking-part.cfg"));
    InWindow(Main, [] {
        // Button1 is the stop right after the radio groups, so one step back enters the second
        // group and the next step the first.
        Form1->Button1->setFocus();
        QTest::keyClick(Form1->Button1, Qt::Key_Backtab);
        QCOMPARE(Focused(), QStringLiteral("RadioButton6"));
        QTest::keyClick(Form1->RadioButton6, Qt::Key_Backtab);
        QCOMPARE(Focused(), QStringLiteral("RadioButton3"));
        QTest::keyClick(Form1->RadioButton3, Qt::Key_Space); // no change of setting
        QVERIFY(Form1->RadioButton3->isChecked());
    });
}

void KeyboardTest::arrowsMoveWithinARadioGroup() {
    Program program;
    InWindow(Main, [] {
        // The start values have RadioButton1 checked, so the arrow has to move both the focus and
        // the check to RadioButton2.
        Form1->RadioButton1->setFocus();
        QTest::keyClick(Form1->RadioButton1, Qt::Key_Right);
        QCOMPARE(Focused(), QStringLiteral("RadioButton2"));
        QVERIFY(Form1->RadioButton2->isChecked());
        // The group's tab stop moved with the check.
        QTest::keyClick(Form1->RadioButton2, Qt::Key_Tab);
        // Leaving the group and coming back shows where its tab stop is now. If it had stayed
        // behind, the focus would return to RadioButton1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(Focused(), QStringLiteral("RadioButton2"));
    });
}

void KeyboardTest::everyOpeningStartsAtTheFirstControl() {
    Program program;
    // The first opening leaves the focus on the last button and the tick on. The second then shows
    // whether the window starts afresh or resumes at Button3.
    InWindow(Dangerous, [] {
        Form2->Button3->setFocus();
        Form2->CheckBox5->setChecked(true);
    });
    QString second;
    // The tick is still on after the close button. Qt's offscreen platform does not activate a
    // window shown again, so what is read is the focus the window gives on activation.
    InWindow(
        Dangerous, [&] { second = Form2->focusWidget()->objectName(); }, /*typing=*/false);
    // CheckBox1 rather than CheckBox5, because the tick is still on and the guarded check boxes
    // come first in the path.
    QCOMPARE(second, QStringLiteral("CheckBox1"));
}

void KeyboardTest::focusedButtonTakesEnterWithoutADefaultButton() {
    Program program;
    PageRecorder recorder;
    // The outcomes are noted in the callback and checked after the window has closed. A failed
    // check inside it would return from the callback early and leave the remaining keys unsent.
    bool closedByOk = false;
    bool openAfterEditEnter = false;
    Form1->show();
    ModalAnswer answer(QStringLiteral("Form3"), [&](QWidget*) {
        QTest::keyClick(Form3->MaskEdit1, Qt::Key_Return); // an edit: nothing
        openAfterEditEnter = Form3->isVisible();
        Form3->Button1->setFocus();
        QTest::keyClick(Form3->Button1, Qt::Key_Return); // help
        Form3->Button2->setFocus();
        // The keypad's Enter is a key of its own and arrives with the keypad modifier, so this
        // covers a different key from the Return sent before.
        QTest::keyClick(Form3->Button2, Qt::Key_Enter, Qt::KeypadModifier); // OK closes
        closedByOk = !Form3->isVisible();
    });
    RunInEventLoop([] { Form3->exec(); });
    QVERIFY(answer.answered());
    QVERIFY(openAfterEditEnter);
    // Exactly one page is expected: neither Enter in the edit nor Enter on OK may open help.
    QCOMPARE(recorder.pages, QStringList{QStringLiteral("manual/config3.html")});
    QVERIFY(closedByOk);
    // Accepted shows that the window closed through OK and was not merely hidden.
    QCOMPARE(Form3->result(), int(QDialog::Accepted));
}

void KeyboardTest::focusIsSeenFromTheFirstMoment_data() {
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("control"); // given the focus from code; else where it starts
    QTest::newRow("main window: a check box") << int(Main) << "";
    QTest::newRow("main window: a radio button") << int(Main) << "RadioButton5";
    QTest::newRow("main window: a push button") << int(Main) << "Button1";
    QTest::newRow("dangerous settings: the confirmation") << int(Dangerous) << "";
    QTest::newRow("mysterious settings: an edit") << int(Mysterious) << "";
    QTest::newRow("notice: its button") << int(Notice) << "";
    // -1 makes the test build the list itself, since InWindow has no value for it.
    QTest::newRow("list of games: the list") << -1 << "";
}

// The control that has the focus shows it as the window opens, before any key was pressed, at
// 3:1 against how it looks without the focus.
void KeyboardTest::focusIsSeenFromTheFirstMoment() {
    QFETCH(int, window);
    QFETCH(QString, control);
    Program program;
    FocusMark mark;
    QString where;
    // Has to run while the window is open and has the focus, because a named control is looked up
    // in the focused widget's window. An empty name leaves the focus where the window put it.
    const auto measure = [&] {
        if (!control.isEmpty())
            QApplication::focusWidget()->window()->findChild<QWidget*>(control)->setFocus();
        where = Focused();
        mark = FocusMarkOf(QApplication::focusWidget());
    };
    if (window < 0) {
        // The list lives only to the end of this block, so it is measured here; where and mark are
        // declared outside and outlive it for the check below.
        TGameList list({{"/games/One", "Wine"}, {"/games/Two", "Steam"}});
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        measure();
    } else {
        InWindow(Window(window), measure);
    }
    QVERIFY2(FocusSeen(mark), qPrintable(QStringLiteral("%1: %2 pixels at 3:1 over %3 of %4 px")
                                             .arg(where)
                                             .arg(mark.pixels)
                                             .arg(mark.reach.width())
                                             .arg(mark.control.width())));
}

// Whatever the platform theme (the test also runs under GTK's, where Qt itself would click the
// focused control): Enter on a check box or radio button presses OK and leaves the control as it
// was. Keys go to the control directly, so that no window manager is needed to activate it.
void KeyboardTest::enterOnACheckableControlPressesTheDefault_data() {
    QTest::addColumn<bool>("dangerous");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("main window, check box") << false << "CheckBox3" << int(Qt::Key_Return);
    QTest::newRow("main window, checked radio button")
        << false << "RadioButton3" << int(Qt::Key_Return);
    QTest::newRow("main window, keypad Enter") << false << "CheckBox4" << int(Qt::Key_Enter);
    QTest::newRow("dangerous window, the confirmation")
        << true << "CheckBox5" << int(Qt::Key_Return);
    QTest::newRow("dangerous window, a guarded switch")
        << true << "CheckBox2" << int(Qt::Key_Return);
}

void KeyboardTest::enterOnACheckableControlPressesTheDefault() {
    QFETCH(bool, dangerous);
    QFETCH(QString, control);
    QFETCH(int, key);
    Program program(QStringLiteral("full.cfg"));
    QWidget* window = dangerous ? static_cast<QWidget*>(Form2) : static_cast<QWidget*>(Form1);
    auto* pressed = window->findChild<QAbstractButton*>(control);
    QVERIFY(pressed);
    bool checked = false;
    const auto press = [&] {
        pressed->setFocus();
        // Read just before the key is sent, after the test's own ticking, so that a later
        // difference can only come from the key or from what it set off.
        checked = pressed->isChecked();
        const Qt::KeyboardModifiers keypad =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(pressed, Qt::Key(key), keypad);
    };
    // In place before any key is sent, because OK in either window brings up the change notice.
    // That the notice was answered is the proof further down that OK was pressed.
    auto notice = ConfirmNotice();
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1));
    if (!dangerous) {
        // OK in the main window ends the program with code 0, while OK in the dangerous window
        // closes only that window, hence StillRunning in the other branch.
        QCOMPARE(RunInEventLoop(press), 0);
    } else {
        bool closed = false;
        ModalAnswer answer(QStringLiteral("Form2"), [&](QWidget*) {
            // The guarded switch needs the confirmation ticked to take the focus. When the
            // confirmation itself is tested it starts unticked.
            Form2->CheckBox5->setChecked(control != u"CheckBox5");
            press();
            closed = !Form2->isVisible();
            // Comes after closed is noted. If Enter did not close the window, this does, so that
            // exec() returns and the check can report it.
            Form2->hide();
        });
        QCOMPARE(RunInEventLoop([] { Form2->exec(); }), StillRunning);
        QVERIFY(answer.answered());
        QVERIFY2(closed, "Enter did not press OK");
    }
    QVERIFY2(notice->answered(), "no change notice: OK was not pressed");
    QVERIFY(Program::FileExists());
    if (control != u"CheckBox5") // OK itself unticks the confirmation
        QCOMPARE(pressed->isChecked(), checked);
}

// Each row loads bytes, presses the keys in order, then types the text, and gives the exact bytes
// expected in the file. Each undecodable byte stands in the edit as one mark that the cursor can
// pass and that can be deleted singly.
void KeyboardTest::undecodedBytesSurviveEditing_data() {
    QTest::addColumn<bool>("fontName");
    QTest::addColumn<QByteArray>("loaded");
    // H home, E end, < left, > right, B backspace, D delete, U undo, R redo
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");
    // The literal is split before the "a" because a hex escape takes in every hex digit that
    // follows, and "\xffa" would not be two bytes.
    QTest::newRow("font name: typed after") << true << QByteArray("\x81\xff") << "E"
                                            << "a"
                                            << QByteArray("\x81\xff"
                                                          "a");
    QTest::newRow("font name: typed before") << true << QByteArray("\x81\xff") << "H"
                                             << "ab" << QByteArray("ab\x81\xff");
    // Home and one step right put the cursor between the two marks, so x lands between bytes 81
    // and FF.
    QTest::newRow("font name: typed between") << true << QByteArray("\x81\xff") << "H>"
                                              << "x" << QByteArray("\x81x\xff");
    QTest::newRow("font name: one mark deleted") << true << QByteArray("a\x81\xff") << "EB"
                                                 << "" << QByteArray("a\x81");
    QTest::newRow("font name: a good character deleted") << true << QByteArray("a\x81\xff") << "HD"
                                                         << "" << QByteArray("\x81\xff");
    // A space cannot complete a double-byte character, so 81 becomes a mark of its own and the
    // space stays a space.
    QTest::newRow("address: lead byte without its trail") << false << QByteArray("\x81 z") << "E"
                                                          << "a" << QByteArray("\x81 za");
    QTest::newRow("address: marks among kana")
        << false << QByteArray("\x82\xa0\xff\x82\xa2") << "E"
        << "う" << QByteArray("\x82\xa0\xff\x82\xa2\x82\xa4");
    QTest::newRow("address: controls the code page would swap, alone and as a trail byte")
        << false << QByteArray("a\x1a\x1c\x7f\x81\x7f") << "E"
        << "z" << QByteArray("a\x1a\x1c\x7f\x81\x7fz");
    // Undo and redo bring back what the edit held, even what typing could not add.
    QTest::newRow("font name: undo brings a deleted mark back")
        << true << QByteArray("a\x81\xff") << "EBU"
        << "" << QByteArray("a\x81\xff");
    // Ten backspaces take 130 characters down to 120, the typing limit. A single undo has to
    // restore all 130, although typing could never reach that length.
    QTest::newRow("address: undo brings back a loaded address longer than typing allows")
        << false << QByteArray(130, 'm') << "E" + QString(10, u'B') + "U"
        << "" << QByteArray(130, 'm');
    QTest::newRow("address: redo cuts it again")
        << false << QByteArray(130, 'm') << "E" + QString(10, u'B') + "UR"
        << "" << QByteArray(120, 'm');
    QTest::newRow("font name: controls, typed before") << true << QByteArray("\x1a\x7f\x1c") << "H"
                                                       << "x" << QByteArray("x\x1a\x7f\x1c");
}

void KeyboardTest::undecodedBytesSurviveEditing() {
    QFETCH(bool, fontName);
    QFETCH(QByteArray, loaded);
    QFETCH(QString, keys);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    const std::string key = fontName ? "SCRFONT[" : "M@IL[";
    // The bytes come in through a setting file holding just this one entry, so loading is tested
    // together with editing and saving.
    Program program({}, true, [&] {
        ScratchFolder::write(SettingFilePath, FileWith(key + loaded.toStdString() + "]\r\n"));
    });
    QLineEdit* edit = EditOf(fontName);
    // The font name's edit can be used only with this tick; the address rows do not depend on it.
    Form2->CheckBox5->setChecked(true);
    // Every byte shows: the marks take room in the edit.
    const QFontMetrics metrics(edit->font());
    for (QChar character : edit->text()) {
        if (IsUndecodedByteMark(character))
            QVERIFY(metrics.horizontalAdvance(character) > 0);
    }
    if (fontName) { // a picture of the marks, once the window's captions are fitted
        Form2->show();
        SaveScreenshot(Form2, QStringLiteral("undecoded-bytes"));
        Form2->hide();
    }
    edit->setFocus();
    // U and R are left out because undo and redo are platform key sequences, not single keys, and
    // are sent separately below. A new letter in the table needs an entry here.
    const QHash<QChar, Qt::Key> press = {{u'H', Qt::Key_Home},      {u'E', Qt::Key_End},
                                         {u'<', Qt::Key_Left},      {u'>', Qt::Key_Right},
                                         {u'B', Qt::Key_Backspace}, {u'D', Qt::Key_Delete}};
    for (QChar k : keys) {
        if (k == u'U' || k == u'R')
            QTest::keySequence(edit, k == u'U' ? QKeySequence::Undo : QKeySequence::Redo);
        else
            QTest::keyClick(edit, press.value(k));
    }
    TypeText(edit, typed);
    SaveFrom(fontName);
    // Compared as bytes, not as decoded text, since decoding could make different undecodable
    // bytes look alike. The expected line is rebuilt from key, bytes and bracket, without the line
    // end that LineOf leaves off.
    QCOMPARE(QByteArray::fromStdString(LineOf(key)), key.c_str() + saved + "]");
}

// The two limits count differently: a font name may take 7 bytes as written to the file, an
// address 120 characters.
void KeyboardTest::pasteIsCutToWhatFits_data() {
    QTest::addColumn<bool>("fontName");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");
    QTest::newRow("font name: cut at 7 bytes") << true << ""
                                               << "longfontname123"
                                               << "longfon";
    // "ab" takes 2 bytes and each kana 2 more, so two kana make 6. A third would make 8, so the
    // text ends one byte short of the limit.
    QTest::newRow("font name: a double-byte character does not split") << true << "ab"
                                                                       << "ゆらぽん"
                                                                       << "abゆら";
    // Characters that are dropped use up no room: the bracket, the euro sign and the emoji go, and
    // the first 7 of the remaining 9 letters stay.
    QTest::newRow("font name: what the file cannot carry is dropped") << true << ""
                                                                      << "a]b€c😀defghi"
                                                                      << "abcdefg";
    QTest::newRow("address: cut at 120 characters")
        << false << "" << QString(130, u'm') << QString(120, u'm');
    // 118 characters leave two places, and two kana fill them although each takes two bytes in the
    // file.
    QTest::newRow("address: the rest of a long paste after what fits")
        << false << QString(118, u'x') << "ゆらぽん" << QString(118, u'x') + "ゆら";
    QTest::newRow("address: no new leading marker") << false << ""
                                                    << "$player@example.jp"
                                                    << "player@example.jp";
    QTest::newRow("address: control characters dropped") << false << "a"
                                                         << "b\tc"
                                                         << "abc";
}

void KeyboardTest::pasteIsCutToWhatFits() {
    QFETCH(bool, fontName);
    QFETCH(QString, before);
    QFETCH(QString, pasted);
    QFETCH(QString, after);
    Program program;
    QLineEdit* edit = EditOf(fontName);
    Form2->CheckBox5->setChecked(true);
    edit->setFocus();
    TypeText(edit, before);
    QGuiApplication::clipboard()->setText(pasted);
    // Sent as a key press so that the paste takes the same way into the edit as the player's;
    // setting the text from code would not test that.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), after);
    // The cursor has to follow the text that went in, not the length of the clipboard; here that
    // is the end of the field.
    QCOMPARE(edit->cursorPosition(), int(after.size()));
}

void KeyboardTest::refusedPasteLeavesTheFieldAsItWas_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("fontName");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("told"); // the tooltip at the edit, or "" for none
    // Code page 932 would write the yen sign as 5C, which reads back as a backslash: in a font
    // name, a folder's separator.
    QTest::newRow("font name: a yen sign alone") << "full.cfg" << true << "¥"
                                                 << "「¥」は設定ファイルでは「\\」と同じバイト";
    QTest::newRow("font name: a closing bracket") << "full.cfg" << true << "]]"
                                                  << "設定ファイルに書けない文字";
    // The marker is removed from the front of a paste and nothing is left, which counts as refused
    // but brings up no tooltip.
    QTest::newRow("address: only the marker") << "taking-part.cfg" << false << "$"
                                              << "";
}

// Nothing of the paste can go in: the field keeps its text and its selection, and a tooltip says
// why; OK then saves the name as it was.
void KeyboardTest::refusedPasteLeavesTheFieldAsItWas() {
    QFETCH(QString, fixture);
    QFETCH(bool, fontName);
    QFETCH(QString, pasted);
    QFETCH(QString, told);
    Program program(fixture);
    QLineEdit* edit = EditOf(fontName);
    Form2->CheckBox5->setChecked(true);
    Form1->CheckBox5->setChecked(true);
    const QString before = edit->text();
    // With an empty field an unchanged text would prove nothing, so the fixture must supply one.
    QVERIFY(!before.isEmpty());
    edit->setFocus();
    // With everything selected, an accepted paste would replace the whole text. A refusal that
    // removed the selection first would show as an empty field.
    edit->selectAll();
    // Clears a tooltip left from before, which would otherwise pass for the answer to this paste.
    QToolTip::hideText();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit->text(), before);
    QCOMPARE(edit->selectedText(), before);
    if (told.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        // Retried because the tooltip may take a moment to show. Its text only has to contain the
        // expected part, so the wording around it can change.
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(told), qPrintable(QToolTip::text()));
    }
    if (fontName) {
        QCOMPARE(PressOk(), 0);
        // The name from the fixture must still be in the file after OK.
        QVERIFY(Program::File().find("SCRFONT[msuigot]") != std::string::npos);
    }
}

void KeyboardTest::screenReaderNames() {
    Program program;
    struct Labelled {
        QWidget* edit;
        QLabel* label;
    };
    // The type is spelled out on each entry because a bare braced list in a range-for needs
    // elements that all have one type.
    for (const Labelled& pair :
         {Labelled{Form1->Edit1, Form1->Label2}, Labelled{Form2->Edit1, Form2->Label1},
          Labelled{Form3->MaskEdit1, Form3->Label1}, Labelled{Form3->MaskEdit2, Form3->Label2},
          Labelled{Form3->MaskEdit3, Form3->Label3}}) {
        QAccessibleInterface* edit = Accessible(pair.edit);
        QVERIFY(edit);
        QCOMPARE(edit->text(QAccessible::Name), pair.label->text());
        // Labelled by its label (and, inside a group box, by the box as well).
        const auto labels = edit->relations(QAccessible::Label);
        // Any one matching relation is enough, since a group box adds another and their order is
        // not fixed here.
        QVERIFY(std::any_of(labels.begin(), labels.end(), [&](const auto& relation) {
            return relation.first->object() == pair.label;
        }));
    }
    QCOMPARE(Accessible(Form1->Panel1)->text(QAccessible::Name),
             QStringLiteral("エフェクトの量(主に背景・画面効果)"));
    QCOMPARE(Accessible(Form1->Panel2)->text(QAccessible::Name), QStringLiteral("BGMの再生周波数"));
    for (QLabel* text : {Form2->StaticText1, Form3->StaticText1}) {
        const QString name = Accessible(text)->text(QAccessible::Name);
        QVERIFY(!name.contains(QChar(0x3000)));
        // remove() changes the string it is called on, hence the copy. The equality shows that the
        // wide spaces are all that the spoken name leaves out.
        QCOMPARE(name, QString(text->text()).remove(QChar(0x3000)));
        QVERIFY(text->text().startsWith(QChar(0x3000))); // the screen keeps its layout
    }
}

// Supplies main() with a QApplication and runs the tests. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
