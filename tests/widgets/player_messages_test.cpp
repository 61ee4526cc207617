// What the player is told, and what happens to the file then: a file that could not be read, a
// file another program changed, a save that failed, and help that could not open.
#include "Messages.h"
#include "WidgetTest.h"

#include "Messages.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string StartFile = "YPL20XP:Setting\r\nAUTOSAVE:Disable\r\nUSKEY:Disable\r\n"
                              "JISKANA:Disable\r\nWINDOW:Enable\r\nFILTER:Disable\r\n"
                              "NOWAIT:Disable\r\nHIGHPROC:Disable\r\nVMEMSYS:Disable\r\n"
                              "EFFECT:0\r\nRATE:1\r\n";
const std::string OtherProgramsSave = "YPL20XP:Setting\r\nWINDOW:Disable\r\nEFFECT:1\r\n";

QString TextOf(QWidget* box) {
    return Unbroken(static_cast<QMessageBox*>(box)->text());
}

// The text's own line breaks are the only ones: no line is wrapped again by the box.
bool LinesFit(QWidget* box) {
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label->font());
    for (const QString& line : label->text().split(u'\n')) {
        if (metrics.horizontalAdvance(line) > label->contentsRect().width()) {
            qWarning() << "wrapped:" << line;
            return false;
        }
    }
    return true;
}

// Answers a message box: records its text and whether its lines fit, keeps a picture of it,
// then acts.
struct Told {
    QString text;
    bool fits = false;
    QWidget* owner = nullptr;
    bool ownWindow = false; // a window of its own, not a dialog of a hidden one
    QAccessible::Role role = QAccessible::NoRole;
    QString spokenName;
    qsizetype textSaid = 0; // how often a screen reader says the text as the box opens
    std::unique_ptr<ModalAnswer> answer;
    Told(const char* name, std::function<void(QMessageBox*)> act = {}) {
        answer =
            std::make_unique<ModalAnswer>(QString::fromLatin1(name), [this, act](QWidget* box) {
                text = TextOf(box);
                fits = LinesFit(box);
                owner = box->parentWidget();
                ownWindow = box->windowType() == Qt::Window;
                role = QAccessible::queryAccessibleInterface(box)->role();
                spokenName = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
                textSaid = TimesSaid(box, static_cast<QMessageBox*>(box)->text());
                // The picture is written whatever file-size limit the test set for the save (a
                // failed write of it leaks inside Qt's PNG writer).
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                const rlimit open{limit.rlim_max, limit.rlim_max};
                ::setrlimit(RLIMIT_FSIZE, &open);
                SaveScreenshot(box, box->objectName());
                ::setrlimit(RLIMIT_FSIZE, &limit);
                if (act)
                    act(static_cast<QMessageBox*>(box));
                else
                    static_cast<QMessageBox*>(box)->accept();
            });
    }
    bool shown() const { return answer->answered(); }
};

void PressDangerousOk() {
    ModalAnswer form2(QStringLiteral("Form2"),
                      [](QWidget*) { QTest::mouseClick(Form2->Button2, Qt::LeftButton); });
    RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
}

} // namespace

class PlayerMessagesTest : public QObject {
    Q_OBJECT
  private slots:
    void unreadFileIsToldOfAndKeptAsBackup_data();
    void unreadFileIsToldOfAndKeptAsBackup();
    void fifoIsToldOfAndNeverReplaced();
    void linkToAnotherFileIsToldOfAndNeverWritten();
    void changedFileIsReplacedOnlyWhenAgreed_data();
    void changedFileIsReplacedOnlyWhenAgreed();
    void dangerousOkAsksToo();
    void ownSavesAreNoChange();
    void saveFailureNamesItsCause_data();
    void saveFailureNamesItsCause();
    void plantedLockFileIsNamedAfterTheSave();
    void helpTellsWhenThereIsNoPageOrViewer();
    void helpFindsPagesInAnyCase();
    void boxesBelongToTheirWindowAndAreSpokenAsWhatTheyAre_data();
    void boxesBelongToTheirWindowAndAreSpokenAsWhatTheyAre();
    void noticesAreHeardOnceAsTheyOpen();
};

void PlayerMessagesTest::unreadFileIsToldOfAndKeptAsBackup_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("wrong header") << QByteArray::fromStdString(
                                         Program::FixtureBytes(QStringLiteral("wrong-header.cfg")))
                                  << "1行目が「YPL20XP:Setting」ではない";
    QTest::newRow("byte-order mark")
        << QByteArray("\xef\xbb\xbfYPL20XP:Setting\r\nWINDOW:Disable\r\n") << "1行目が";
    QTest::newRow("another program's file")
        << QByteArray("[Game]\r\nvolume=3\r\n") << "設定ファイルとして読めません";
}

void PlayerMessagesTest::unreadFileIsToldOfAndKeptAsBackup() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    Program program({}, true, [&] { ScratchFolder::write(SettingFilePath, bytes.toStdString()); });
    QVERIFY2(program.loadWarning.contains(reason), qPrintable(program.loadWarning));
    QVERIFY(program.loadWarning.contains(QStringLiteral("「rec/ypl.cfg.bak」として残ります")));
    QVERIFY(Form1->CheckBox3->isChecked() && Form1->RadioButton1->isChecked()); // start values

    QCOMPARE(PressOk(), 0);
    QCOMPARE(ScratchFolder::read("rec/ypl.cfg.bak"), bytes.toStdString());
    QCOMPARE(Program::File(), StartFile);
}

void PlayerMessagesTest::fifoIsToldOfAndNeverReplaced() {
    Program program({}, true, [] { QCOMPARE(::mkfifo(SettingFilePath, 0644), 0); });
    QVERIFY(program.loadWarning.contains(QStringLiteral("通常のファイルではありません")));
    QVERIFY(program.loadWarning.contains(QStringLiteral("このファイルには保存できません")));

    Told failure("SaveFailure");
    QCOMPARE(RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); }),
             StillRunning);
    QVERIFY(failure.text.contains(QStringLiteral("通常のファイルではないため")));
    QVERIFY(QFileInfo(QStringLiteral("rec/ypl.cfg")).isFile() == false);
    struct stat info;
    QCOMPARE(::lstat(SettingFilePath, &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

void PlayerMessagesTest::linkToAnotherFileIsToldOfAndNeverWritten() {
    const std::string profile = "export PATH=$HOME/bin:$PATH\n";
    Program program({}, true, [&] {
        ScratchFolder::write("profile", profile);
        QVERIFY(QFile::link(QStringLiteral("../profile"), QStringLiteral("rec/ypl.cfg")));
    });
    QVERIFY2(program.loadWarning.contains(QStringLiteral("「profile」を指すリンクです")),
             qPrintable(program.loadWarning));
    QVERIFY(!program.loadWarning.contains(QStringLiteral(".bak")));

    Told failure("SaveFailure");
    QCOMPARE(RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); }),
             StillRunning);
    QVERIFY2(failure.text.contains(QStringLiteral("「profile」は、設定ファイルではないため")),
             qPrintable(failure.text));
    QVERIFY(failure.text.contains(QStringLiteral("元のファイルは変わっていません。")));
    QCOMPARE(ScratchFolder::read("profile"), profile);
}

void PlayerMessagesTest::changedFileIsReplacedOnlyWhenAgreed_data() {
    QTest::addColumn<int>("answer"); // 0 Enter, 1 Esc, 2 the replace button
    QTest::addColumn<bool>("replaced");
    QTest::newRow("Enter keeps the other program's file") << 0 << false;
    QTest::newRow("Esc keeps it") << 1 << false;
    QTest::newRow("replace saves the shown settings") << 2 << true;
}

void PlayerMessagesTest::changedFileIsReplacedOnlyWhenAgreed() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    Program program(QStringLiteral("not-taking-part.cfg"));
    ScratchFolder::write(SettingFilePath, OtherProgramsSave); // the game saves meanwhile

    Told question("ReplaceQuestion", [answer](QMessageBox* box) {
        if (answer == 0)
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == 1)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->findChild<QPushButton*>(QStringLiteral("Replace"))->click();
    });
    auto notice = ConfirmNotice();
    const int status = RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
    QVERIFY(question.shown());
    QVERIFY(question.fits);
    QVERIFY(question.text.contains(QStringLiteral("「rec/ypl.cfg」")));
    QCOMPARE(status, replaced ? 0 : StillRunning);
    const std::string shown = StartFile.substr(0, StartFile.find("EFFECT")) +
                              "EFFECT:1\r\nRATE:0\r\nM@IL[$player@example.jp]\r\n";
    QCOMPARE(Program::File(), replaced ? shown : OtherProgramsSave);
    if (!replaced) { // the window stays as it was, without a second marker
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->Edit1->text(), QStringLiteral("player@example.jp"));
    }
}

void PlayerMessagesTest::dangerousOkAsksToo() {
    Program program(QStringLiteral("full.cfg"));
    Form1->show();
    ScratchFolder::write(SettingFilePath, OtherProgramsSave);
    bool stillShown = false;
    ModalAnswer form2(QStringLiteral("Form2"), [&](QWidget*) {
        Told question("ReplaceQuestion",
                      [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QTest::mouseClick(Form2->Button2, Qt::LeftButton);
        stillShown = question.shown() && Form2->isVisible();
        Form2->close();
    });
    RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
    QVERIFY(stillShown);
    QCOMPARE(Program::File(), OtherProgramsSave);
}

void PlayerMessagesTest::ownSavesAreNoChange() {
    Program program(QStringLiteral("taking-part.cfg"));
    Form1->show();
    Told question("ReplaceQuestion");
    auto notice = ConfirmNotice();
    PressDangerousOk();
    QCOMPARE(PressOk(), 0);
    QVERIFY(!question.shown());
}

void PlayerMessagesTest::saveFailureNamesItsCause_data() {
    QTest::addColumn<int>("fault"); // 0 no rec folder, 1 size limit, 2 a folder at the name
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("detail"); // the system's own word, for a bug report; "" for none
    QTest::newRow("folder missing") << 0 << "フォルダー「rec」がありません。"
                                    << "(システムのエラー: ENOENT 2)";
    QTest::newRow("file-size limit") << 1 << "ファイルの大きさの上限"
                                     << "(システムのエラー: EFBIG 27)";
    QTest::newRow("not a regular file") << 2 << "通常のファイルではないため、置き換えません。"
                                        << "";
}

void PlayerMessagesTest::saveFailureNamesItsCause() {
    QFETCH(int, fault);
    QFETCH(QString, cause);
    QFETCH(QString, detail);
    Program program({}, fault != 0, [fault] {
        if (fault == 2)
            QDir().mkdir(QStringLiteral("rec/ypl.cfg"));
    });
    Told failure("SaveFailure");
    rlimit unlimited{};
    ::getrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, SIG_IGN); // the save reports a write over the limit, it is not killed
    const int status = RunInEventLoop([&] {
        const rlimit tight{16, unlimited.rlim_max}; // less than any settings text
        if (fault == 1)
            ::setrlimit(RLIMIT_FSIZE, &tight);
        QTest::mouseClick(Form1->Button4, Qt::LeftButton);
        ::setrlimit(RLIMIT_FSIZE, &unlimited);
    });
    QCOMPARE(status, StillRunning);
    QVERIFY2(failure.text.contains(cause), qPrintable(failure.text));
    QVERIFY(failure.text.contains(QStringLiteral("元のファイルは変わっていません。")));
    if (detail.isEmpty())
        QVERIFY(!failure.text.contains(QStringLiteral("システムのエラー")));
    else
        QVERIFY2(failure.text.endsWith(detail), qPrintable(failure.text));
    QVERIFY(failure.fits);
    QVERIFY(Form1->isVisible());
}

// Another account's files at every name of the lock: the save goes on, and the player is told
// which file and whose it is before the notice.
void PlayerMessagesTest::plantedLockFileIsNamedAfterTheSave() {
    Program program(QStringLiteral("taking-part.cfg"));
    const std::string lock = LockFileBeside(SettingFilePath);
    constexpr uid_t stranger = 65533; // no account: a name only root can give
    for (int number = 0; number < MostLockNames; ++number) {
        const std::string planted = LockFileBeside(SettingFilePath, number);
        ScratchFolder::write(planted, "");
        if (::chown(planted.c_str(), stranger, stranger) != 0 ||
            ::chmod(planted.c_str(), 0666) != 0)
            QSKIP("cannot give a file to another account here");
    }
    Told told("ForeignLock");
    QCOMPARE(PressOk(), 0);
    QVERIFY(told.shown());
    QVERIFY2(told.text.contains(PathForPlayer(lock)), qPrintable(told.text));
    QVERIFY(told.text.contains(QStringLiteral("65533 が置いたファイル")));
    QVERIFY(told.fits);
}

void PlayerMessagesTest::helpTellsWhenThereIsNoPageOrViewer() {
    Program program;
    const QString page = QDir::current().absoluteFilePath(QStringLiteral("manual/config1.html"));
    {
        // Qt's offscreen platform has no viewer to start.
        Told failure("HelpFailure");
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        QVERIFY(failure.text.contains(QStringLiteral("開けませんでした")));
        QVERIFY(failure.text.contains(page));
        QVERIFY(failure.fits);
    }
    QFile::remove(page);
    PageRecorder recorder; // a viewer now, but no page
    Told failure("HelpFailure");
    QTest::mouseClick(Form1->Button3, Qt::LeftButton);
    QVERIFY(failure.text.contains(QStringLiteral("見つかりません")));
    QVERIFY(failure.text.contains(page));
    QVERIFY(recorder.pages.isEmpty());
}

void PlayerMessagesTest::helpFindsPagesInAnyCase() {
    Program program({}, true, [] {
        QDir().rename(QStringLiteral("manual"), QStringLiteral("Manual"));
        QDir().rename(QStringLiteral("Manual/config2.html"), QStringLiteral("Manual/Config2.HTML"));
    });
    PageRecorder recorder;
    QTest::mouseClick(Form1->Button3, Qt::LeftButton);
    QTest::mouseClick(Form2->Button1, Qt::LeftButton);
    QCOMPARE(recorder.pages, (QStringList{QStringLiteral("Manual/config1.html"),
                                          QStringLiteral("Manual/Config2.HTML")}));
}

enum class Box { HelpInMain, HelpInDangerous, Question, SaveFailure, LoadWarning };

void PlayerMessagesTest::boxesBelongToTheirWindowAndAreSpokenAsWhatTheyAre_data() {
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("kind"); // how the name starts
    QTest::newRow("help from the main window, information")
        << int(Box::HelpInMain) << int(QAccessible::Dialog) << "情報: ";
    QTest::newRow("help from the dangerous window, information")
        << int(Box::HelpInDangerous) << int(QAccessible::Dialog) << "情報: ";
    QTest::newRow("replace or not, a question")
        << int(Box::Question) << int(QAccessible::Dialog) << "質問: ";
    QTest::newRow("a failed save, a warning")
        << int(Box::SaveFailure) << int(QAccessible::AlertMessage) << "";
    QTest::newRow("a file not read, a warning before any window")
        << int(Box::LoadWarning) << int(QAccessible::AlertMessage) << "";
}

// A box belongs to the window it speaks about (before the main window opens, it is a window of
// its own); a screen reader hears a warning as an alert and information or a question as a
// dialog named for its kind, and the box's text once.
void PlayerMessagesTest::boxesBelongToTheirWindowAndAreSpokenAsWhatTheyAre() {
    QFETCH(int, box);
    QFETCH(int, role);
    QFETCH(QString, kind);
    const bool fifo = Box(box) == Box::SaveFailure || Box(box) == Box::LoadWarning;
    Program program({}, true, [fifo] {
        if (fifo)
            QCOMPARE(::mkfifo(SettingFilePath, 0644), 0);
    });
    QFile::remove(QStringLiteral("manual/config1.html"));
    QFile::remove(QStringLiteral("manual/config2.html"));
    if (Box(box) == Box::Question)
        ScratchFolder::write(SettingFilePath, OtherProgramsSave);
    const char* const names[] = {"HelpFailure", "HelpFailure", "ReplaceQuestion", "SaveFailure",
                                 "LoadWarning"};
    Told told(names[box], [](QMessageBox* shown) { shown->reject(); });
    QWidget* owner = Form1;
    Form1->show();
    switch (Box(box)) {
    case Box::HelpInDangerous: {
        owner = Form2;
        ModalAnswer form2(QStringLiteral("Form2"), [](QWidget*) {
            QTest::mouseClick(Form2->Button1, Qt::LeftButton);
            Form2->hide();
        });
        RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
        break;
    }
    case Box::LoadWarning:
        owner = nullptr;
        WarnIfSettingUnread(Form1->File);
        break;
    case Box::HelpInMain:
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
        break;
    default:
        RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
    }
    QVERIFY(told.shown());
    QCOMPARE(told.owner, owner);
    QCOMPARE(told.ownWindow, owner == nullptr);
    QCOMPARE(int(told.role), role);
    const QString title = owner ? owner->windowTitle() : MainWindowTitle;
    QCOMPARE(told.spokenName, kind + title);
    QCOMPARE(told.textSaid, 1);
}

// The change notice, the dangerous window's warning and the notices that say what the program
// waits for are read once as they open: as the window's description, and not once more as a
// label of the window.
void PlayerMessagesTest::noticesAreHeardOnceAsTheyOpen() {
    Program program;
    const QString searching =
        QStringLiteral("Wine などのプレフィックスから\nゲームのフォルダーを探しています...");
    const QString locked = QStringLiteral("ほかのプログラムがこの設定ファイルを保存しています。\n"
                                          "終わるのを待っています...");
    for (const auto& [owner, text] : {std::pair<QWidget*, QString>{nullptr, searching},
                                      std::pair<QWidget*, QString>{Form1, locked}}) {
        const std::unique_ptr<QDialog> notice = MakeWaitNotice(owner, "Waiting", text);
        notice->show();
        QVERIFY(QTest::qWaitForWindowExposed(notice.get()));
        QCOMPARE(TimesSaid(notice.get(), text), 1);
    }
    for (QWidget* window : {static_cast<QWidget*>(OKBottomDlg), static_cast<QWidget*>(Form2)}) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QString text =
            window == Form2 ? Form2->StaticText1->accessibleName() : OKBottomDlg->Label1->text();
        QCOMPARE(TimesSaid(window, text), 1);
        window->hide();
    }
}

QTEST_MAIN(PlayerMessagesTest)
#include "player_messages_test.moc"
