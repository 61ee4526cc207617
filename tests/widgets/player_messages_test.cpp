// What the player is told, and what happens to the file then: a file that could not be read, a
// file another program changed, a save that failed, and help that could not open.
#include "Messages.h"
#include "WatchedFileSystem.h"
#include "WidgetTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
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
    void loadWarningNamesItsCauseAndWhatOkDoes_data();
    void loadWarningNamesItsCauseAndWhatOkDoes();
    void heldFileIsShownOnceItCanBeRead_data();
    void heldFileIsShownOnceItCanBeRead();
    void okWhileTheFileIsUnreadSavesNothing_data();
    void okWhileTheFileIsUnreadSavesNothing();
    void anUnreadFileGoneByOkIsSavedAsShown();
    void fifoIsToldOfAndNeverReplaced();
    void linkToAnotherFileIsToldOfAndNeverWritten();
    void changedFileIsReplacedOnlyWhenAgreed_data();
    void changedFileIsReplacedOnlyWhenAgreed();
    void dangerousOkAsksToo();
    void ownSavesAreNoChange();
    void saveFailureNamesItsCause_data();
    void saveFailureNamesItsCause();
    void plantedLockFileIsNamedAfterTheSave();
    void damagedFileIsToldWithTheCopyOfItsOldBytes_data();
    void damagedFileIsToldWithTheCopyOfItsOldBytes();
    void secondOkWhileTheSaveWaitsStartsNothing_data();
    void secondOkWhileTheSaveWaitsStartsNothing();
    void theWaitsNoticeIsGoneBeforeTheQuestion();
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
    QTest::newRow("an empty file") << QByteArray() << "ファイルが空(0バイト)で";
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

// Causes that a test run as root brings about by a fault or by the folder's names.
enum class LoadFault { ReadDenied, FolderUnlistable, LinkLoop, EveryBackupNameTaken };

void PlayerMessagesTest::loadWarningNamesItsCauseAndWhatOkDoes_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason"); // the cause, with the file or folder it is about
    QTest::addColumn<QString>("next");   // what OK will do
    QTest::addColumn<QString>("detail"); // the system's own word, "" for none
    QTest::newRow("reading not permitted")
        << int(LoadFault::ReadDenied) << "読み取りが許可されていません"
        << "「rec/ypl.cfg.bak」として残ります"
        << "(システムのエラー: EACCES 13)";
    QTest::newRow("a folder that cannot be listed")
        << int(LoadFault::FolderUnlistable) << "フォルダー「rec」の中を見ることが許可されていない"
        << "このファイルには保存できません"
        << "(システムのエラー: EACCES 13)";
    QTest::newRow("links in a loop")
        << int(LoadFault::LinkLoop) << "「rec/ypl.cfg」はリンクが輪になっていて"
        << "このファイルには保存できません"
        << "(システムのエラー: ELOOP 40)";
    QTest::newRow("every backup name taken") << int(LoadFault::EveryBackupNameTaken) << "1行目が"
                                             << "フォルダー「rec」にはバックアップ"
                                             << "";
}

// The warning at start names the cause and the file or folder it is about, what OK will do with
// the file, and the system's word for the cause.
void PlayerMessagesTest::loadWarningNamesItsCauseAndWhatOkDoes() {
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QFETCH(QString, next);
    QFETCH(QString, detail);
    WatchedFileSystem watched;
    watched.Fault = [fault](const FsCall& call) {
        if (LoadFault(fault) == LoadFault::ReadDenied && call.Name == "OpenToRead" &&
            call.Path == SettingFilePath)
            return FsError(FsError::Denied, EACCES);
        if (LoadFault(fault) == LoadFault::FolderUnlistable && call.Name == "List" &&
            call.Path == "rec")
            return FsError(FsError::Denied, EACCES);
        return FsError();
    };
    SettingFile file(watched);
    Program program(
        {}, true,
        [fault] {
            switch (LoadFault(fault)) {
            case LoadFault::ReadDenied:
                ScratchFolder::write(SettingFilePath, StartFile);
                break;
            case LoadFault::FolderUnlistable:
                ScratchFolder::write("rec/YPL.CFG", StartFile); // found only by a listing
                break;
            case LoadFault::LinkLoop:
                QVERIFY(QFile::link(QStringLiteral("ypl.cfg"), QStringLiteral("rec/ypl.cfg")));
                break;
            case LoadFault::EveryBackupNameTaken:
                ScratchFolder::write(SettingFilePath, "[Game]\r\n");
                for (int number = 0; number < 1000; ++number)
                    ScratchFolder::write(std::string(SettingFilePath) + ".bak" +
                                             (number ? "." + std::to_string(number) : ""),
                                         "");
                break;
            }
        },
        file);
    const QString& told = program.loadWarning;
    QVERIFY2(told.contains(QStringLiteral("設定ファイル「rec/ypl.cfg」を読み込めませんでした")),
             qPrintable(told));
    QVERIFY2(told.contains(reason), qPrintable(told));
    QVERIFY2(told.contains(next), qPrintable(told));
    if (detail.isEmpty())
        QVERIFY(!told.contains(QStringLiteral("システムのエラー")));
    else
        QVERIFY2(told.endsWith(detail), qPrintable(told));
}

// The controls of both windows, the covered ones too, as one text to compare: the keyboards'
// ticks and locks, windowed, auto-save, the effect and rate, taking part, the address; the four
// switches and the font name.
QString Shown() {
    auto tick = [](const QAbstractButton* box) { return box->isChecked() ? u'+' : u'-'; };
    auto lock = [](const QWidget* box) { return box->isEnabled() ? u'+' : u'-'; };
    QString shown;
    for (const QCheckBox* box : {Form1->CheckBox1, Form1->CheckBox2})
        shown += QString(tick(box)) + lock(box);
    for (const QAbstractButton* box : {static_cast<QAbstractButton*>(Form1->CheckBox3),
                                       static_cast<QAbstractButton*>(Form1->CheckBox4),
                                       static_cast<QAbstractButton*>(Form1->RadioButton1),
                                       static_cast<QAbstractButton*>(Form1->RadioButton2),
                                       static_cast<QAbstractButton*>(Form1->RadioButton3),
                                       static_cast<QAbstractButton*>(Form1->RadioButton4),
                                       static_cast<QAbstractButton*>(Form1->RadioButton5),
                                       static_cast<QAbstractButton*>(Form1->RadioButton6),
                                       static_cast<QAbstractButton*>(Form1->CheckBox5)})
        shown += tick(box);
    shown += u' ' + Form1->Edit1->text() + u' ';
    for (const QCheckBox* box :
         {Form2->CheckBox1, Form2->CheckBox2, Form2->CheckBox3, Form2->CheckBox4})
        shown += tick(box);
    return shown + u' ' + Form2->Edit1->text();
}

// full.cfg as the windows show it, and the start values.
const QString FullShown = QStringLiteral("--++-+--++--- ユラ@example.jp +-+- msuigot");
const QString StartShown = QStringLiteral("-+-++-+---+-+  ---- ");

void PlayerMessagesTest::heldFileIsShownOnceItCanBeRead_data() {
    // 0 over the main window; 1 over the dangerous window, opened meanwhile; 2 the game left
    // a file that is no settings file
    QTest::addColumn<int>("release");
    QTest::newRow("over the main window") << 0;
    QTest::newRow("over the dangerous window") << 1;
    QTest::newRow("no longer a settings file") << 2;
}

// The game holds its file without sharing it from before the program starts: the window shows
// the start values and says that it reads the file once it can, which it does as soon as the
// game lets go, also while the dangerous window is open. Every control of both windows then
// shows the file, the player is told, over the window in front, and OK saves what is shown: the
// player's file, not the start values, and no backup beside it. A file that then reads as no
// settings file is told as at start, and kept as a backup by OK.
void PlayerMessagesTest::heldFileIsShownOnceItCanBeRead() {
    QFETCH(int, release);
    WatchedFileSystem watched;
    bool held = true;
    watched.Fault = [&held](const FsCall& call) {
        return held && call.Name == "OpenToRead" && call.Path == SettingFilePath
                   ? FsError(FsError::InUse)
                   : FsError();
    };
    SettingFile file(watched);
    Program program(QStringLiteral("full.cfg"), true, {}, file);
    QVERIFY2(program.loadWarning.contains(QStringLiteral("開いたままにしているため、読めません")),
             qPrintable(program.loadWarning));
    QVERIFY(program.loadWarning.contains(QStringLiteral("読めるようになりしだい読み込んで")));
    QVERIFY(!program.loadWarning.contains(QStringLiteral(".bak")));
    Form1->show();
    QCOMPARE(Shown(), StartShown);
    QTest::qWait(700); // held still: tried, not shown, nothing told
    QCOMPARE(Shown(), StartShown);

    const std::string left = release == 2 ? "[Game]\r\n" : Program::File();
    ScratchFolder::write(SettingFilePath, left);
    Told told(release == 2 ? "LoadWarning" : "ReadAgain");
    if (release == 1) {
        ModalAnswer form2(QStringLiteral("Form2"), [&held, &told](QWidget*) {
            held = false;
            QTRY_VERIFY(told.shown());
            Form2->close();
        });
        RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
        QVERIFY(form2.answered());
    }
    held = false;
    QTRY_VERIFY(told.shown());
    QVERIFY(told.fits);
    QCOMPARE(told.owner, release == 1 ? static_cast<QWidget*>(Form2) : Form1);
    if (release == 2) {
        QVERIFY2(told.text.contains(QStringLiteral("設定ファイルとして読めません")),
                 qPrintable(told.text));
        QVERIFY(told.text.contains(QStringLiteral("「rec/ypl.cfg.bak」として残ります")));
        QCOMPARE(Shown(), StartShown);
        QCOMPARE(PressOk(), 0);
        QCOMPARE(Program::File(), StartFile);
        QCOMPARE(ScratchFolder::read("rec/ypl.cfg.bak"), left);
        return;
    }
    QVERIFY2(told.text.contains(QStringLiteral("「rec/ypl.cfg」を読み込めたので")),
             qPrintable(told.text));
    QCOMPARE(Shown(), FullShown);
    QCOMPARE(PressOk(), 0);
    QCOMPARE(Program::File(), left);
    QVERIFY(ScratchFolder::strangersInRec().empty());
}

void PlayerMessagesTest::okWhileTheFileIsUnreadSavesNothing_data() {
    QTest::addColumn<bool>("dangerous"); // OK of the dangerous window, else the main window's
    QTest::addColumn<bool>("held");      // held by the game (waited for), else a read error
    QTest::addColumn<bool>("stops");     // the player stops waiting: nothing more is told
    QTest::newRow("main window, a read error") << false << false << false;
    QTest::newRow("dangerous window, a read error") << true << false << false;
    QTest::newRow("main window, held by the game") << false << true << false;
    QTest::newRow("main window, held, the player stops waiting") << false << true << true;
}

// OK while the file still cannot be read writes nothing and says why, the window staying open;
// OK once it can be read shows it first, so that the player sees what the next OK saves.
void PlayerMessagesTest::okWhileTheFileIsUnreadSavesNothing() {
    QFETCH(bool, dangerous);
    QFETCH(bool, held);
    QFETCH(bool, stops);
    WatchedFileSystem watched;
    bool failing = true;
    watched.Fault = [&failing, held](const FsCall& call) {
        if (!failing || call.Path != SettingFilePath)
            return FsError();
        if (held)
            return call.Name == "OpenToRead" ? FsError(FsError::InUse) : FsError();
        return call.Name == "Read" ? FsError(FsError::Io, EIO) : FsError();
    };
    SettingFile file(watched);
    Program program(QStringLiteral("full.cfg"), true, {}, file);
    QVERIFY(program.loadWarning.contains(held ? QStringLiteral("開いたままにしているため")
                                              : QStringLiteral("読み込みの途中でエラー")));
    QVERIFY(program.loadWarning.contains(QStringLiteral("OKを押しても保存しません")));
    Form1->show();
    const std::string full = Program::FixtureBytes(QStringLiteral("full.cfg"));
    // OK, in the window given; after it, whether the dangerous window is still open and which font
    // name it shows.
    auto pressOk = [dangerous](const std::function<void()>& before) {
        QString dangerousShown;
        if (!dangerous) {
            const int status = RunInEventLoop([&] {
                before();
                QTest::mouseClick(Form1->Button4, Qt::LeftButton);
            });
            return std::pair(status, dangerousShown);
        }
        ModalAnswer form2(QStringLiteral("Form2"), [&](QWidget*) {
            before();
            QTest::mouseClick(Form2->Button2, Qt::LeftButton);
            dangerousShown = Form2->isVisible() ? QStringLiteral("open: ") + Form2->Edit1->text()
                                                : QStringLiteral("closed");
            Form2->close();
        });
        const int status =
            RunInEventLoop([] { QTest::mouseClick(Form1->Button1, Qt::LeftButton); });
        return std::pair(status, dangerousShown);
    };
    {
        // Held, the wait lets the window go on (and its tries of the file, which wait their
        // turn); a read error is told at once.
        ModalAnswer waiting(QStringLiteral("LockWait"), [stops](QWidget* notice) {
            if (stops)
                static_cast<QDialog*>(notice)->reject();
        });
        Told still("StillUnread");
        const auto [status, shown] = pressOk([] {});
        QCOMPARE(waiting.answered(), held);
        QCOMPARE(still.shown(), !stops);
        if (!stops) {
            QVERIFY2(still.text.contains(QStringLiteral("「rec/ypl.cfg」は、まだ読み込めないため、"
                                                        "保存しませんでした")),
                     qPrintable(still.text));
            QVERIFY(still.text.contains(held ? QStringLiteral("ゲームを終了してから、もう一度OKを")
                                             : QStringLiteral("(システムのエラー: EIO 5)")));
            QVERIFY(still.fits);
        }
        QCOMPARE(status, StillRunning);
        if (dangerous)
            QCOMPARE(shown, QStringLiteral("open: "));
        QCOMPARE(Program::File(), full);
        QVERIFY(ScratchFolder::strangersInRec().empty());
        QCOMPARE(Shown(), StartShown);
    }
    {
        Told read("ReadAgain");
        const auto [status, shown] = pressOk([&failing] { failing = false; });
        QVERIFY(read.shown());
        QCOMPARE(status, StillRunning);
        if (dangerous)
            QCOMPARE(shown, QStringLiteral("open: msuigot")); // showing the file, saving nothing
        QCOMPARE(Program::File(), full);
        QCOMPARE(Shown(), FullShown);
    }
    QCOMPARE(PressOk(), 0);
    QCOMPARE(Program::File(), full);
}

// A file that could not be read and is gone by OK holds nothing to lose: OK saves what the
// windows show, as for a game without a file.
void PlayerMessagesTest::anUnreadFileGoneByOkIsSavedAsShown() {
    WatchedFileSystem watched;
    bool failing = true;
    watched.Fault = [&failing](const FsCall& call) {
        return failing && call.Name == "Read" ? FsError(FsError::Io, EIO) : FsError();
    };
    SettingFile file(watched);
    Program program(QStringLiteral("full.cfg"), true, {}, file);
    Form1->show();
    Form1->CheckBox4->setChecked(true);
    auto notice = ConfirmNotice();
    const int status = RunInEventLoop([&failing] {
        QFile::remove(QStringLiteral("rec/ypl.cfg"));
        failing = false;
        QTest::mouseClick(Form1->Button4, Qt::LeftButton);
    });
    QCOMPARE(status, 0);
    QCOMPARE(Program::File(),
             "YPL20XP:Setting\r\nAUTOSAVE:Enable" + StartFile.substr(StartFile.find("\r\nUSKEY")));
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
    // 0 no rec folder, 1 size limit, 2 a folder at the name, 3 a disk mounted read-only
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("cause");  // with the file, folder or figure it is about
    QTest::addColumn<QString>("detail"); // the system's own word, for a bug report; "" for none
    QTest::newRow("folder missing") << 0 << "フォルダー「rec」がありません。"
                                    << "(システムのエラー: ENOENT 2)";
    QTest::newRow("file-size limit") << 1 << "ファイルの大きさの上限(16バイト、"
                                     << "(システムのエラー: EFBIG 27)";
    QTest::newRow("not a regular file") << 2 << "通常のファイルではないため、置き換えません。"
                                        << "";
    QTest::newRow("read-only disk") << 3 << "「rec/ypl.cfg」のあるディスクは読み取り専用"
                                    << "(システムのエラー: EROFS 30)";
}

void PlayerMessagesTest::saveFailureNamesItsCause() {
    QFETCH(int, fault);
    QFETCH(QString, cause);
    QFETCH(QString, detail);
    WatchedFileSystem watched;
    watched.Fault = [fault](const FsCall& call) {
        return fault == 3 && call.Name == "MayWrite" ? FsError(FsError::ReadOnlyMedium, EROFS)
                                                     : FsError();
    };
    SettingFile file(watched);
    Program program(
        fault == 3 ? QStringLiteral("full.cfg") : QString(), fault != 0,
        [fault] {
            if (fault == 2)
                QDir().mkdir(QStringLiteral("rec/ypl.cfg"));
        },
        file);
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

void PlayerMessagesTest::damagedFileIsToldWithTheCopyOfItsOldBytes_data() {
    // 0 the old bytes not surely put back, 1 the disk fails after the new text is written, 2
    // another program writes part of a text meanwhile
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("old bytes not surely put back") << 0 << "SaveFailure"
                                                   << "元のファイルが壊れているおそれがあります。";
    QTest::newRow("the disk fails after the new text")
        << 1 << "SaveFailure"
        << "新しい設定は書き込みましたが、そのあとディスクがエラーを返しました。";
    QTest::newRow("another program writes part of a text meanwhile")
        << 2 << "ReplaceQuestion"
        << "元のファイルが壊れているおそれがあります。";
}

// A rewrite in place (rec/ takes no new file) that went wrong: the box says what the file may
// hold now and names where the copy of its old bytes is, which holds them.
void PlayerMessagesTest::damagedFileIsToldWithTheCopyOfItsOldBytes() {
    QFETCH(int, fault);
    QFETCH(QString, box);
    QFETCH(QString, outcome);
    WatchedFileSystem watched;
    SettingFile file(watched);
    Program program(QStringLiteral("full.cfg"), true, {}, file);
    bool written = false;
    watched.Fault = [&written, fault](const FsCall& call) {
        if (call.Name == "CreateUnique" && call.Path.rfind("rec/", 0) == 0)
            return FsError(FsError::Denied, EACCES); // rec/ takes no new file: in place
        if (call.Path != SettingFilePath)
            return FsError();
        if (call.Name == "WriteFromStart")
            written = true;
        if (fault == 0 && call.Name == "Sync")
            return FsError(FsError::Io, EIO); // the new text, then the old bytes, not synced
        if (written && call.Name == "OpenToRead") {
            if (fault == 1)
                return FsError(FsError::Io, EIO); // the check after the write
            if (fault == 2) {
                written = false;
                ScratchFolder::write(SettingFilePath, "YPL20XP:Sett");
            }
        }
        return FsError();
    };
    const QByteArray name = box.toLatin1();
    Told told(name.constData(), [](QMessageBox* shown) {
        if (auto* keep = shown->findChild<QPushButton*>(QStringLiteral("Keep")))
            keep->click();
        else
            shown->accept();
    });
    QCOMPARE(RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); }),
             StillRunning);
    QVERIFY(told.shown());
    const std::string copy = file.SaveReport().OldCopy;
    QVERIFY(!copy.empty());
    QVERIFY2(told.text.contains(outcome), qPrintable(told.text));
    QVERIFY2(told.text.contains(QStringLiteral("元の内容の写しを次の場所に残しました。") +
                                PathForPlayer(copy)),
             qPrintable(told.text));
    QVERIFY(!told.text.contains(QStringLiteral("元のファイルは変わっていません")));
    QCOMPARE(ScratchFolder::read(copy), Program::FixtureBytes(QStringLiteral("full.cfg")));
    QVERIFY(told.fits);
}

// OK pressed again and again while the first save waits for another program's lock (before the
// notice that says so, and while it shows) starts no second save: once the lock is free, the one
// save goes through and the program ends.
void PlayerMessagesTest::secondOkWhileTheSaveWaitsStartsNothing_data() {
    QTest::addColumn<bool>("dangerous"); // the dangerous window's OK, else the main window's
    QTest::newRow("main window") << false;
    QTest::newRow("dangerous window") << true;
}

void PlayerMessagesTest::secondOkWhileTheSaveWaitsStartsNothing() {
    QFETCH(bool, dangerous);
    WatchedFileSystem watched;
    SettingFile file(watched);
    Program program(QStringLiteral("full.cfg"), true, {}, file);
    Form1->show();
    const std::string lock = LockFileBeside(SettingFilePath);
    const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    int presses = 0;
    QTimer again;
    QPushButton* const ok = dangerous ? Form2->Button2 : Form1->Button4;
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (++presses <= 6) {
            QTest::mouseClick(ok, Qt::LeftButton);
            return;
        }
        again.stop();
        ::close(holder); // the other program lets go
    });
    // A second save would wait for this program's own lock until キャンセル: pressed for it,
    // late, so that such a fault fails the test instead of holding it up.
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == u"LockWait" && window->isVisible())
                static_cast<QDialog*>(window)->reject();
    });
    ModalAnswer waiting(QStringLiteral("LockWait"), [](QWidget*) {});
    auto notice = ConfirmNotice();
    auto secondNotice = ConfirmNotice();
    const auto press = [&] {
        again.start(60);
        rescue.start(3000);
        QTest::mouseClick(ok, Qt::LeftButton);
    };
    ModalAnswer form2(QStringLiteral("Form2"), [&](QWidget*) { press(); });
    const int status = RunInEventLoop([&] {
        if (dangerous)
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        else
            press();
    });
    QCOMPARE(status, dangerous ? StillRunning : 0);
    QVERIFY(presses > 6);
    QVERIFY(waiting.answered()); // the notice was up for some of the presses
    QVERIFY(notice->answered());
    QVERIFY(!secondNotice->answered());
    const auto replaced =
        std::count_if(watched.Calls.begin(), watched.Calls.end(), [](const FsCall& call) {
            return call.Name == "Replace" && call.Path == SettingFilePath;
        });
    QCOMPARE(replaced, 1);
}

// The save waited for another program's lock, which wrote the file meanwhile: the question that
// follows stands alone, the notice that said the save waits gone before it.
void PlayerMessagesTest::theWaitsNoticeIsGoneBeforeTheQuestion() {
    Program program(QStringLiteral("full.cfg"));
    Form1->show();
    const std::string lock = LockFileBeside(SettingFilePath);
    const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    ModalAnswer waiting(QStringLiteral("LockWait"), [holder](QWidget*) {
        ScratchFolder::write(SettingFilePath, Program::FixtureBytes(QStringLiteral("kana.cfg")));
        ::close(holder); // the other program wrote the file, and lets go
    });
    QStringList noticesUnder;
    Told question("ReplaceQuestion", [&](QMessageBox* box) {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == u"LockWait" && window->isVisible())
                noticesUnder << window->objectName();
        QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("Keep")), Qt::LeftButton);
    });
    const int status = RunInEventLoop([] { QTest::mouseClick(Form1->Button4, Qt::LeftButton); });
    QVERIFY(waiting.answered());
    QVERIFY(question.shown());
    QVERIFY2(noticesUnder.isEmpty(), qPrintable(noticesUnder.join(u' ')));
    QCOMPARE(status, StillRunning); // kept: the default answer
    QCOMPARE(Program::File(), Program::FixtureBytes(QStringLiteral("kana.cfg")));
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
