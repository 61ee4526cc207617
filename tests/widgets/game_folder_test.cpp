// A start outside the game's folder, as from the desktop menu in the player's home: the game is
// found in the player's prefixes, a list is shown only when there are several, the chooser only
// when there are none, and only the program's own settings file remembers the choice.
#include "WidgetTest.h"

#include "FindGame.h"
#include "GameList.h"
#include "SearchRecords.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void MakeGame(const QString& folder) {
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/rec")));
    QFile file(folder + QStringLiteral("/rec/ypl.cfg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("YPL20XP:Setting\r\n");
}

QString Working() {
    return QDir::current().absolutePath();
}

// A record as yplconfig-search writes it, without its NUL.
QString Record(SearchRecord kind, const QString& path = {}) {
    return QChar::fromLatin1(char(kind)) + path;
}

// Every file below the home, relative to it.
QStringList FilesIn(const QString& home) {
    QStringList files;
    QDirIterator it(home, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(home).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Any modal window at all: nothing should ask the player here.
struct NothingAsked {
    QString asked;
    ModalAnswer answer{[](QWidget*) { return true; },
                       [this](QWidget* modal) {
                           asked = modal->objectName();
                           static_cast<QDialog*>(modal)->reject();
                       }};
};

// The list of games as shown, answered with Esc: its rows and its note of what was not searched.
struct ListSeen {
    QStringList rows;
    QString note;
    ModalAnswer answer{QStringLiteral("GameList"), [this](QWidget* modal) {
                           auto* box = modal->findChild<QListWidget*>(QStringLiteral("FolderList"));
                           for (int row = 0; row < box->count(); ++row)
                               rows << box->item(row)->text();
                           if (auto* unfinished =
                                   modal->findChild<QLabel*>(QStringLiteral("Unfinished")))
                               note = unfinished->text();
                           QTest::keyClick(modal, Qt::Key_Escape);
                       }};
};

// The folder the program remembers from its last start, as it writes it.
void RememberFolder(const QString& folder) {
    QVERIFY(QDir().mkpath(QFileInfo(ProgramSettingsFile()).path()));
    QSettings settings(ProgramSettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("LastGameFolder"), folder.toUtf8());
}

// The real search, from the build tree (the program finds it beside itself). Its moment before
// the window that says it searches is widened: on a loaded machine starting a process alone may
// take longer than the player's moment, and that must not decide what these tests see. The
// moment itself is held to with a search of known timing.
GameSearchRun RealSearch() {
    GameSearchRun run;
    run.Command = {YPL_SEARCH_PROGRAM};
    run.NoticeAfterMs = 10000;
    return run;
}

// The windows shown, by name, while it lives.
class ShownWindows : public QObject {
  public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    QStringList names;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            names << watched->objectName();
        return false;
    }
};

// A search of the test's own in a shell: it tells the records given, then waits as a search
// stuck on a folder that never answers would, or ends when told to. Its process id goes to the
// file.
GameSearchRun ShellSearch(const QString& folder, const QStringList& records, int budgetMs,
                          const QString& then = QStringLiteral("exec sleep 60")) {
    QString printed;
    for (const QString& record : records)
        printed += record + QStringLiteral("\\000");
    GameSearchRun run;
    run.Command = {"/bin/sh", "-c",
                   QStringLiteral("echo $$ > '%1/search.pid'; printf '%2'; %3")
                       .arg(folder, printed, then)
                       .toStdString()};
    run.NoticeAfterMs = 50;
    run.BudgetMs = budgetMs;
    return run;
}

// The shell search's process is gone (or only waits to be reaped): it was stopped.
bool SearchStopped(const QString& folder) {
    QFile file(folder + QStringLiteral("/search.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString process =
        QStringLiteral("/proc/") + QString::fromLatin1(file.readAll().trimmed());
    for (int tries = 0; tries < 1000; ++tries) {
        QFile stat(process + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z "))
            return true;
        QTest::qWait(10);
    }
    return false;
}

// A search that is never given up would hold the test until its time runs out: this says so.
class Watchdog {
  public:
    explicit Watchdog(const char* what) {
        QObject::connect(&timer_, &QTimer::timeout, [what] { qFatal("%s", what); });
        timer_.start(30000);
    }

  private:
    QTimer timer_;
};

} // namespace

class GameFolderTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void startedInAGameFolderNothingIsLookedUp_data();
    void startedInAGameFolderNothingIsLookedUp();
    void oneGameFoundStartsThereAndIsRemembered();
    void severalFoundAreListedAndTheKeyboardChoiceIsRemembered();
    void oddSettingsFilesAreNeitherWaitedForNorReplaced();
    void chooseAgainSkipsTheRememberedFolder();
    void theListOffersTheChooserInstead();
    void theChoosersCancelComesBackToTheList();
    void theListIsNamedAndDescribed();
    void theListGrowsWithItsRowsAndShortensThemInTheMiddle();
    void whatTheSearchLeftIsNamedButNeverAFolderOfAGameListed();
    void aLongAccountOfWhatWasLeftIsCutToSixLines();
    void aRememberedFolderThatCannotBeCheckedHoldsUpNothing_data();
    void aRememberedFolderThatCannotBeCheckedHoldsUpNothing();
    void theRememberedFolderIsAnsweredInItsOwnTime_data();
    void theRememberedFolderIsAnsweredInItsOwnTime();
    void aRealSearchGivenUpTellsWhatItDidNotSearch();
    void noneFoundOpensTheChooserInJapaneseShowingHiddenFolders();
    void theChooserRefusesAFolderThatIsNotTheGames_data();
    void theChooserRefusesAFolderThatIsNotTheGames();
    void cancelInTheChooserEndsTheProgram();
    void aQuickSearchShowsNoWindow();
    void aSearchThatAnswersWithinTheMomentShowsNoWindow();
    void aLongSearchSaysSoAndItsCancelShowsWhatItFound();
    void theBudgetGivesUpWithWhatWasFoundAndSaysWhere();
    void nothingFoundBeforeTheBudgetOpensTheChooserSayingWhere();
    void aSearchThatEndsWithoutAnAnswerIsGivenUpAtOnce();

  private:
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QTemporaryDir> outside_; // the working folder of a menu start
    QString wine_;
};

void GameFolderTest::init() {
    SetUpProgram();
    home_ = std::make_unique<QTemporaryDir>();
    outside_ = std::make_unique<QTemporaryDir>();
    wine_ = home_->path() + QStringLiteral("/.wine");
    QVERIFY(QDir().mkpath(wine_ + QStringLiteral("/drive_c/windows")));
    qputenv("HOME", home_->path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("WINEPREFIX");
    QVERIFY(QDir::setCurrent(outside_->path()));
}

void GameFolderTest::cleanup() {
    QDir::setCurrent(QDir::tempPath());
    home_.reset();
    outside_.reset();
}

void GameFolderTest::startedInAGameFolderNothingIsLookedUp_data() {
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("file");
    QTest::newRow("rec/ypl.cfg") << QStringList{QStringLiteral("rec")} << "rec/ypl.cfg";
    QTest::newRow("REC/YPL.CFG") << QStringList{QStringLiteral("REC")} << "REC/YPL.CFG";
    QTest::newRow("Rec and MANUAL")
        << QStringList{QStringLiteral("Rec"), QStringLiteral("MANUAL")} << "";
}

void GameFolderTest::startedInAGameFolderNothingIsLookedUp() {
    QFETCH(QStringList, folders);
    QFETCH(QString, file);
    for (const QString& folder : folders)
        QVERIFY(QDir().mkdir(folder));
    if (!file.isEmpty())
        ScratchFolder::write(file.toStdString(), "");
    MakeGame(wine_ + QStringLiteral("/drive_c/Elsewhere")); // never looked at
    NothingAsked nothing;
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(nothing.asked, QString());
    QCOMPARE(Working(), outside_->path());
    QCOMPARE(FilesIn(home_->path()),
             QStringList{QStringLiteral(".wine/drive_c/Elsewhere/rec/ypl.cfg")});
}

void GameFolderTest::oneGameFoundStartsThereAndIsRemembered() {
    const QString game = wine_ + QStringLiteral("/drive_c/Program Files/YuraponLu");
    MakeGame(game);
    NothingAsked nothing;
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(nothing.asked, QString());
    QCOMPARE(Working(), game);
    QVERIFY(QFile::exists(ProgramSettingsFile()));

    // The remembered folder goes; the search finds the game again where it now is.
    const QString moved = wine_ + QStringLiteral("/drive_c/Games/YuraponLu");
    QVERIFY(QDir().mkpath(wine_ + QStringLiteral("/drive_c/Games")));
    QVERIFY(QDir().rename(game, moved));
    QVERIFY(QDir::setCurrent(outside_->path()));
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(nothing.asked, QString());
    QCOMPARE(Working(), moved);
}

void GameFolderTest::severalFoundAreListedAndTheKeyboardChoiceIsRemembered() {
    const QString first = wine_ + QStringLiteral("/drive_c/First");
    const QString second = home_->path() + QStringLiteral("/Games/typing/drive_c/Second");
    MakeGame(first);
    MakeGame(second);
    QStringList shown;
    bool listFocusedOnFirst = false;
    ModalAnswer list(QStringLiteral("GameList"), [&](QWidget* modal) {
        auto* box = modal->findChild<QListWidget*>(QStringLiteral("FolderList"));
        for (int row = 0; row < box->count(); ++row)
            shown << box->item(row)->text() + u'|' + box->item(row)->toolTip();
        listFocusedOnFirst = modal->focusWidget() == box && box->currentRow() == 0;
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QVERIFY(list.answered());
    // Each row names the launcher the prefix belongs to; the tooltip holds the whole path.
    QCOMPARE(shown, (QStringList{QStringLiteral("Wine: ") + first + u'|' + first,
                                 QStringLiteral("Wine: ") + second + u'|' + second}));
    QVERIFY(listFocusedOnFirst);
    QCOMPARE(Working(), second);

    // The next start goes there at once.
    QVERIFY(QDir::setCurrent(outside_->path()));
    NothingAsked nothing;
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(nothing.asked, QString());
    QCOMPARE(Working(), second);
    // Only the program's own settings file was written in the home.
    QCOMPARE(FilesIn(home_->path()),
             (QStringList{QStringLiteral(".config/yplconfig/yplconfig.conf"),
                          QStringLiteral(".wine/drive_c/First/rec/ypl.cfg"),
                          QStringLiteral("Games/typing/drive_c/Second/rec/ypl.cfg")}));
}

// The program's settings file is read without waiting: a FIFO (which would wait for a writer)
// and a file far too big to be ours are passed over, left as they are, and the game is found.
void GameFolderTest::oddSettingsFilesAreNeitherWaitedForNorReplaced() {
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    MakeGame(game);
    QVERIFY(QDir().mkpath(QFileInfo(ProgramSettingsFile()).path()));
    const std::string settings = ProgramSettingsFile().toStdString();
    for (const bool fifo : {true, false}) {
        QFile::remove(ProgramSettingsFile());
        if (fifo) {
            QCOMPARE(::mkfifo(settings.c_str(), 0600), 0);
        } else {
            QFile big(ProgramSettingsFile());
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(100 * 1024 * 1024)); // sparse: 100 MiB of nothing
        }
        QVERIFY(QDir::setCurrent(outside_->path()));
        NothingAsked nothing;
        QElapsedTimer took;
        took.start();
        QVERIFY(EnterGameFolder(false, RealSearch()));
        QVERIFY(took.elapsed() < 5000);
        QCOMPARE(Working(), game);
        QCOMPARE(QFileInfo(ProgramSettingsFile()).isFile(), !fifo);
        if (!fifo) {
            QCOMPARE(QFileInfo(ProgramSettingsFile()).size(), 100 * 1024 * 1024);
        }
    }
}

void GameFolderTest::chooseAgainSkipsTheRememberedFolder() {
    MakeGame(wine_ + QStringLiteral("/drive_c/YuraponLu"));
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QVERIFY(QDir::setCurrent(outside_->path()));
    // Even one game is offered, with the chooser a button away; Esc ends the program.
    ModalAnswer list(QStringLiteral("GameList"),
                     [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QVERIFY(!EnterGameFolder(true, RealSearch()));
    QVERIFY(list.answered());
}

// The chooser opens in the selected game's folder; its Cancel comes back to the list with the
// same game selected; Esc in the list ends the program.
void GameFolderTest::theChoosersCancelComesBackToTheList() {
    MakeGame(wine_ + QStringLiteral("/drive_c/One"));
    MakeGame(wine_ + QStringLiteral("/drive_c/Two"));
    QString selected;
    ModalAnswer list(QStringLiteral("GameList"), [&](QWidget* modal) {
        auto* folders = modal->findChild<QListWidget*>(QStringLiteral("FolderList"));
        folders->setCurrentRow(1);
        selected = folders->currentItem()->toolTip();
        modal->findChild<QPushButton*>(QStringLiteral("OtherFolderButton"))->click();
    });
    QString openedIn;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        openedIn = static_cast<QFileDialog*>(modal)->directory().absolutePath();
        static_cast<QDialog*>(modal)->reject();
    });
    QString selectedAgain;
    ModalAnswer again(
        [&](QWidget* modal) {
            return chooser.answered() && modal->objectName() == QStringLiteral("GameList");
        },
        [&](QWidget* modal) {
            selectedAgain = modal->findChild<QListWidget*>(QStringLiteral("FolderList"))
                                ->currentItem()
                                ->toolTip();
            QTest::keyClick(modal, Qt::Key_Escape);
        });
    QVERIFY(!EnterGameFolder(false, RealSearch()));
    QVERIFY(list.answered() && chooser.answered() && again.answered());
    QCOMPARE(openedIn, selected);
    QCOMPARE(selectedAgain, selected);
}

// A screen reader reads the instruction first, as the window opens (the window is described by
// it, the note after it), and names the list.
void GameFolderTest::theListIsNamedAndDescribed() {
    TGameList list({{"/games/One", "Wine"}, {"/games/Two", "Steam"}},
                   QStringLiteral("探しきれませんでした: Heroic"));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&list);
    QAccessibleInterface* folders = QAccessible::queryAccessibleInterface(list.FolderList);
    QVERIFY(window && folders);
    QCOMPARE(window->text(QAccessible::Description),
             list.Instruction->text() + QStringLiteral("\n探しきれませんでした: Heroic"));
    QVERIFY(list.Instruction->text().contains(QStringLiteral("2か所")));
    QCOMPARE(folders->text(QAccessible::Name), QStringLiteral("ゲームのフォルダー"));
}

// The window opens wide enough for its longest row (within the screen) and may be resized; a row
// too long for it keeps its launcher and its path's end, losing its middle.
void GameFolderTest::theListGrowsWithItsRowsAndShortensThemInTheMiddle() {
    const std::string tail = "/steamapps/compatdata/29876543/pfx/drive_c/YuraponLu";
    const std::string longPath = "/home/player/" + std::string(16, 'x') + tail;
    TGameList list({{longPath, "Steam"}, {"/games/Two", "Wine"}});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QListWidget* rows = list.FolderList;
    const int full = rows->fontMetrics().horizontalAdvance(rows->item(0)->text());
    QVERIFY2(list.width() > 480 && rows->viewport()->width() >= full,
             qPrintable(QStringLiteral("%1 px for a row of %2").arg(list.width()).arg(full)));
    QVERIFY(list.minimumWidth() <= 480 && list.maximumWidth() > 2000);

    list.resize(480, list.height()); // as the player makes it narrower
    QTRY_VERIFY(rows->viewport()->width() < full);
    QCOMPARE(rows->textElideMode(), Qt::ElideMiddle);
    // The row is laid out within the view, so that it is shortened there, not cut at its end.
    QTRY_VERIFY(rows->visualItemRect(rows->item(0)).width() <= rows->viewport()->width());
    QVERIFY(rows->horizontalScrollBar()->maximum() == 0);
    list.resize(list.width() + 300, list.height() + 100);
    QTRY_VERIFY(rows->viewport()->width() > 480);
}

void GameFolderTest::theListOffersTheChooserInstead() {
    MakeGame(wine_ + QStringLiteral("/drive_c/One"));
    MakeGame(wine_ + QStringLiteral("/drive_c/Two"));
    const QString elsewhere = outside_->path() + QStringLiteral("/YuraponLu");
    MakeGame(elsewhere);
    ModalAnswer list(QStringLiteral("GameList"), [](QWidget* modal) {
        modal->findChild<QPushButton*>(QStringLiteral("OtherFolderButton"))->click();
    });
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        static_cast<QFileDialog*>(modal)->setDirectory(elsewhere);
        static_cast<QDialog*>(modal)->accept();
    });
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QVERIFY(list.answered() && chooser.answered());
    QCOMPARE(Working(), elsewhere);
}

void GameFolderTest::noneFoundOpensTheChooserInJapaneseShowingHiddenFolders() {
    const QString notAGame = home_->path() + QStringLiteral("/Documents");
    const QString game = home_->path() + QStringLiteral("/.hidden-games/YuraponLu");
    QVERIFY(QDir().mkpath(notAGame));
    MakeGame(game);
    QStringList openedAt;
    QString buttons;
    bool showsHidden = false;
    int shown = 0;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        openedAt << dialog->directory().absolutePath();
        showsHidden = dialog->filter().testFlag(QDir::Hidden);
        for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
            buttons += button->text() + u' ';
        dialog->setDirectory(notAGame);
        static_cast<QDialog*>(dialog)->accept();
        ++shown;
    });
    QString refusal;
    ModalAnswer refused(QStringLiteral("NotAGameFolder"), [&](QWidget* box) {
        refusal = static_cast<QMessageBox*>(box)->text();
        static_cast<QMessageBox*>(box)->accept();
        // The chooser opens again at the refused folder; this time the player picks the game.
        static ModalAnswer* again = nullptr;
        delete again;
        again = new ModalAnswer(IsChooser, [&](QWidget* modal) {
            openedAt << static_cast<QFileDialog*>(modal)->directory().absolutePath();
            static_cast<QFileDialog*>(modal)->setDirectory(game);
            static_cast<QDialog*>(modal)->accept();
        });
    });
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(shown, 1);
    QCOMPARE(openedAt, (QStringList{wine_ + QStringLiteral("/drive_c"), notAGame}));
    QVERIFY(showsHidden);
    QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons));
    QVERIFY2(!buttons.contains(QStringLiteral("Cancel")), qPrintable(buttons));
    QVERIFY2(refusal.contains(QStringLiteral("「rec」フォルダーがありません")),
             qPrintable(refusal));
    QCOMPARE(Working(), game);
    QVERIFY(!QFile::exists(home_->path() + QStringLiteral("/.config/QtProject.conf")));
    QCOMPARE(FilesIn(home_->path()),
             (QStringList{QStringLiteral(".config/yplconfig/yplconfig.conf"),
                          QStringLiteral(".hidden-games/YuraponLu/rec/ypl.cfg")}));
}

void GameFolderTest::theChooserRefusesAFolderThatIsNotTheGames_data() {
    QTest::addColumn<QStringList>("folders"); // in the chosen folder
    QTest::addColumn<QString>("lacks");       // what the refusal says is not there
    QTest::newRow("no rec") << QStringList{QStringLiteral("manual")}
                            << "「rec」フォルダーがありません";
    QTest::newRow("rec without the settings file or the manual")
        << QStringList{QStringLiteral("rec")}
        << "「rec」フォルダーの中に設定ファイル「ypl.cfg」がなく、「manual」フォルダーもありません";
}

// A folder that is not the game's is refused, by its name and what it lacks, and the chooser
// opens again there; nothing is remembered of it.
void GameFolderTest::theChooserRefusesAFolderThatIsNotTheGames() {
    QFETCH(QStringList, folders);
    QFETCH(QString, lacks);
    const QString chosen = home_->path() + QStringLiteral("/Typing Games");
    for (const QString& name : folders)
        QVERIFY(QDir().mkpath(chosen + u'/' + name));
    QString refusal;
    QString openedAgainAt;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        static_cast<QFileDialog*>(modal)->setDirectory(chosen);
        static_cast<QDialog*>(modal)->accept();
    });
    ModalAnswer refused(QStringLiteral("NotAGameFolder"), [&](QWidget* box) {
        refusal = Unbroken(static_cast<QMessageBox*>(box)->text());
        static_cast<QMessageBox*>(box)->accept();
        static ModalAnswer* again = nullptr;
        delete again;
        again = new ModalAnswer(IsChooser, [&](QWidget* modal) {
            openedAgainAt = static_cast<QFileDialog*>(modal)->directory().absolutePath();
            static_cast<QDialog*>(modal)->reject();
        });
    });
    QVERIFY(!EnterGameFolder(false, RealSearch()));
    QVERIFY2(Says(refusal, QStringLiteral("「") + chosen + QStringLiteral("」")),
             qPrintable(refusal));
    QVERIFY2(refusal.contains(lacks), qPrintable(refusal));
    QCOMPARE(openedAgainAt, chosen);
    QCOMPARE(Working(), outside_->path());
    QVERIFY(!QFile::exists(ProgramSettingsFile()));
}

void GameFolderTest::cancelInTheChooserEndsTheProgram() {
    QVERIFY(QDir().mkdir(QStringLiteral("rec"))); // a rec folder alone is not the game's folder
    ModalAnswer chooser(IsChooser, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    QVERIFY(!EnterGameFolder(false, RealSearch()));
    QVERIFY(chooser.answered());
    QVERIFY(!QFile::exists(ProgramSettingsFile()));
}

// The real search, in its own process: its answer for the one game in ~/.wine ends the wait
// and no window says that it searches.
void GameFolderTest::aQuickSearchShowsNoWindow() {
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    MakeGame(game);
    ShownWindows shown;
    QVERIFY(EnterGameFolder(false, RealSearch()));
    QCOMPARE(Working(), game);
    QVERIFY2(!shown.names.contains(QStringLiteral("Searching")),
             qPrintable(shown.names.join(u' ')));
}

// The moment is waited for the search's answer, not only for its start.
void GameFolderTest::aSearchThatAnswersWithinTheMomentShowsNoWindow() {
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    MakeGame(game);
    GameSearchRun run =
        ShellSearch(home_->path(), {Record(SearchRecord::Game, game), Record(SearchRecord::Done)},
                    60000, QStringLiteral("exit 0"));
    run.Command.back() = QStringLiteral("sleep 0.3; ").toStdString() + run.Command.back();
    run.NoticeAfterMs = 10000;
    ShownWindows shown;
    QVERIFY(EnterGameFolder(false, run));
    QCOMPARE(Working(), game);
    QVERIFY2(!shown.names.contains(QStringLiteral("Searching")),
             qPrintable(shown.names.join(u' ')));
}

// A search that goes on: after the moment a window says so; its キャンセル stops the search, and
// what it found is offered with where it stopped, even a single game.
void GameFolderTest::aLongSearchSaysSoAndItsCancelShowsWhatItFound() {
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    const QString stuck = home_->path() + QStringLiteral("/Games/Stuck");
    MakeGame(game);
    const Watchdog watchdog("the search's window was never cancelled");
    QTimer cancel;
    bool searchingShown = false;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("Searching") && window->isVisible()) {
                searchingShown = true;
                QTest::keyClick(window, Qt::Key_Escape);
            }
        }
    });
    cancel.start(20);
    ListSeen list;
    QVERIFY(!EnterGameFolder(
        false, ShellSearch(home_->path(),
                           {Record(SearchRecord::Game, game), Record(SearchRecord::Looking, stuck)},
                           /*budgetMs=*/600000)));
    QVERIFY(searchingShown);
    QCOMPARE(list.rows, QStringList{game});
    QCOMPARE(list.note, QStringLiteral("探しきれませんでした: ") + stuck);
    QVERIFY(SearchStopped(home_->path()));
}

// A search that never answers is given up after the budget, with the games it told of by then
// and where it was.
void GameFolderTest::theBudgetGivesUpWithWhatWasFoundAndSaysWhere() {
    const QString first = wine_ + QStringLiteral("/drive_c/First");
    const QString second = wine_ + QStringLiteral("/drive_c/Second");
    const QString stuck = home_->path() + QStringLiteral("/Games/Stuck");
    MakeGame(first);
    MakeGame(second);
    const Watchdog watchdog("the search was never given up");
    QStringList shown;
    QString note;
    ModalAnswer list(QStringLiteral("GameList"), [&](QWidget* modal) {
        auto* box = modal->findChild<QListWidget*>(QStringLiteral("FolderList"));
        for (int row = 0; row < box->count(); ++row)
            shown << box->item(row)->text();
        note = modal->findChild<QLabel*>(QStringLiteral("Unfinished"))->text();
        QVERIFY(modal->accessibleDescription().endsWith(note));
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Return);
    });
    QVERIFY(EnterGameFolder(
        false,
        ShellSearch(home_->path(),
                    {Record(SearchRecord::Looking, wine_), Record(SearchRecord::Game, first),
                     Record(SearchRecord::Game, second), Record(SearchRecord::Looking, stuck)},
                    /*budgetMs=*/300)));
    QCOMPARE(shown, (QStringList{first, second}));
    QCOMPARE(note, QStringLiteral("探しきれませんでした: ") + stuck);
    QCOMPARE(Working(), second);
    QVERIFY(SearchStopped(home_->path()));
}

void GameFolderTest::nothingFoundBeforeTheBudgetOpensTheChooserSayingWhere() {
    const QString stuck = home_->path() + QStringLiteral("/Games/Stuck");
    const Watchdog watchdog("the search was never given up");
    QString note;
    QString openedAt;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        auto* unfinished = modal->findChild<QLabel*>(QStringLiteral("Unfinished"));
        note = unfinished && unfinished->isVisible() ? unfinished->text() : QString();
        openedAt = static_cast<QFileDialog*>(modal)->directory().absolutePath();
        static_cast<QDialog*>(modal)->reject();
    });
    const QString second = home_->path() + QStringLiteral("/Games/typing");
    QVERIFY(!EnterGameFolder(false, ShellSearch(home_->path(),
                                                {Record(SearchRecord::Prefix, wine_),
                                                 Record(SearchRecord::Prefix, second),
                                                 Record(SearchRecord::Looking, stuck)},
                                                /*budgetMs=*/300)));
    // A search that tells nothing when asked: where it was, and the prefixes whose walk it never
    // said it ended. The chooser opens in the first prefix told.
    QCOMPARE(note, QStringLiteral("探しきれませんでした: ") + stuck +
                       QStringLiteral("\n探しきれませんでした: ") + wine_ +
                       QStringLiteral("\n探しきれませんでした: ") + second);
    QCOMPARE(openedAt, wine_ + QStringLiteral("/drive_c"));
    QVERIFY(!QFile::exists(ProgramSettingsFile()));
}

// A search that ends (it crashed) is not waited for until the budget: what it told counts.
void GameFolderTest::aSearchThatEndsWithoutAnAnswerIsGivenUpAtOnce() {
    const QString stuck = home_->path() + QStringLiteral("/Games/Stuck");
    QString note;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        note = modal->findChild<QLabel*>(QStringLiteral("Unfinished"))->text();
        static_cast<QDialog*>(modal)->reject();
    });
    const Watchdog watchdog("a search that ended was waited for");
    QVERIFY(
        !EnterGameFolder(false, ShellSearch(home_->path(), {Record(SearchRecord::Looking, stuck)},
                                            /*budgetMs=*/600000, QStringLiteral("exit 1"))));
    QCOMPARE(note, QStringLiteral("探しきれませんでした: ") + stuck);
}

// Given up, the search is asked what it did not search and names it, launchers and folders: the
// list names them all but any folder that holds a game it lists.
void GameFolderTest::whatTheSearchLeftIsNamedButNeverAFolderOfAGameListed() {
    const QString game = wine_ + QStringLiteral("/drive_c/Games/YuraponLu");
    const QString other = wine_ + QStringLiteral("/drive_c/Program Files");
    const QString beside = wine_ + QStringLiteral("/drive_c/Games/Yurapon"); // holds no game
    MakeGame(game);
    GameSearchRun run = ShellSearch(
        home_->path(),
        {Record(SearchRecord::Prefix, QStringLiteral("Wine") + wine_),
         Record(SearchRecord::Game, game)},
        /*budgetMs=*/300,
        QStringLiteral(
            "cat >/dev/null; printf '%1\\000%2\\000%3\\000%4\\000%5\\000%6\\000'; exec sleep 60")
            .arg(Record(SearchRecord::NotSearched, wine_), Record(SearchRecord::NotSearched, game),
                 Record(SearchRecord::NotSearched, QStringLiteral("Heroic")),
                 Record(SearchRecord::NotSearched, other),
                 Record(SearchRecord::NotSearched, beside), Record(SearchRecord::Stopped)));
    const Watchdog watchdog("the search was never given up");
    ListSeen list;
    QVERIFY(!EnterGameFolder(false, run));
    QCOMPARE(list.rows, QStringList{QStringLiteral("Wine: ") + game});
    QCOMPARE(list.note, QStringLiteral("探しきれませんでした: Heroic\n探しきれませんでした: ") +
                            other + QStringLiteral("\n探しきれませんでした: ") + beside);
    QVERIFY(SearchStopped(home_->path()));
}

// More places left than the note has lines for: the first few by name, the rest counted.
void GameFolderTest::aLongAccountOfWhatWasLeftIsCutToSixLines() {
    QStringList left;
    QString told;
    for (int i = 1; i <= 8; ++i) {
        left << home_->path() + QStringLiteral("/Games/p%1").arg(i);
        told += Record(SearchRecord::NotSearched, left.back()) + QStringLiteral("\\000");
    }
    GameSearchRun run =
        ShellSearch(home_->path(), {}, /*budgetMs=*/300,
                    QStringLiteral("cat >/dev/null; printf '%1%2\\000'; exec sleep 60")
                        .arg(told, Record(SearchRecord::Stopped)));
    const Watchdog watchdog("the search was never given up");
    QString note;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        note = modal->findChild<QLabel*>(QStringLiteral("Unfinished"))->text();
        static_cast<QDialog*>(modal)->reject();
    });
    QVERIFY(!EnterGameFolder(false, run));
    QStringList lines;
    for (int i = 0; i < 5; ++i)
        lines << QStringLiteral("探しきれませんでした: ") + left[i];
    lines << QStringLiteral("ほか3か所も探しきれませんでした。");
    QCOMPARE(note, lines.join(u'\n'));
}

// The remembered folder is asked beside the search and holds up nothing: a folder it told it
// could not check (on a share, or no answer within a moment) is named as soon as the search is
// done; one it never told of is named when the budget ends. The games found elsewhere are offered.
void GameFolderTest::aRememberedFolderThatCannotBeCheckedHoldsUpNothing_data() {
    const QString remembered = QStringLiteral("/nas/share/YuraponLu");
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<int>("budgetMs");
    QTest::newRow("told as unchecked")
        << QStringList{Record(SearchRecord::RememberedUnchecked, remembered),
                       Record(SearchRecord::Done)}
        << 600000;
    QTest::newRow("never told of") << QStringList{Record(SearchRecord::Done)} << 300;
}

void GameFolderTest::aRememberedFolderThatCannotBeCheckedHoldsUpNothing() {
    QFETCH(QStringList, told);
    QFETCH(int, budgetMs);
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    const QString remembered = QStringLiteral("/nas/share/YuraponLu");
    MakeGame(game);
    RememberFolder(remembered);
    const Watchdog watchdog("the list never came");
    ListSeen list;
    QVERIFY(!EnterGameFolder(
        false, ShellSearch(home_->path(), QStringList{Record(SearchRecord::Game, game)} + told,
                           budgetMs)));
    QCOMPARE(list.note, QStringLiteral("前回のフォルダーを確かめられませんでした: ") + remembered);
}

// The real search with every call on the given paths held up by delayUs, as a cold disk holds up
// a look at a folder (strace's injection; empty where this machine cannot trace).
GameSearchRun SlowedSearch(const QStringList& paths, int delayUs) {
    GameSearchRun run = RealSearch();
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const std::string tries = strace.toStdString() + " -o /dev/null true >/dev/null 2>&1";
    if (strace.isEmpty() || std::system(tries.c_str()) != 0)
        return {};
    std::vector<std::string> command = {strace.toStdString(), "-f", "-qq", "-o", "/dev/null"};
    for (const QString& path : paths)
        command.insert(command.end(), {"-P", path.toStdString()});
    command.push_back("-e");
    command.push_back("inject=all:delay_enter=" + std::to_string(delayUs));
    command.insert(command.end(), run.Command.begin(), run.Command.end());
    run.Command = command;
    return run;
}

// The remembered folder's own answer counts, whenever it comes while the search goes on: one
// that is no game folder now, answered within the moment, is no "could not check" (the game
// found elsewhere starts at once); a game folder that answers only after the moment is still
// where the program starts.
void GameFolderTest::theRememberedFolderIsAnsweredInItsOwnTime_data() {
    QTest::addColumn<bool>("isGame");
    QTest::addColumn<int>("delayUs"); // each of its four looks; the search's own folders likewise
    QTest::newRow("no game, within the moment") << false << 50000;
    QTest::newRow("a game, after the moment") << true << 400000;
}

void GameFolderTest::theRememberedFolderIsAnsweredInItsOwnTime() {
    QFETCH(bool, isGame);
    QFETCH(int, delayUs);
    const QString game = wine_ + QStringLiteral("/drive_c/YuraponLu");
    const QString remembered = home_->path() + QStringLiteral("/Elsewhere/YuraponLu");
    const QString slowFolder = wine_ + QStringLiteral("/drive_c/a"); // keeps the search going
    MakeGame(game);
    QVERIFY(QDir().mkpath(remembered));
    if (isGame)
        MakeGame(remembered);
    QVERIFY(QDir().mkpath(slowFolder + QStringLiteral("/b/c")));
    const QStringList slowed{remembered, slowFolder, slowFolder + QStringLiteral("/b"),
                             slowFolder + QStringLiteral("/b/c")};
    const GameSearchRun run = SlowedSearch(isGame ? slowed : QStringList{remembered}, delayUs);
    if (run.Command.empty())
        QSKIP("strace cannot trace a program here");
    RememberFolder(remembered);
    const Watchdog watchdog("the search was never given up");
    NothingAsked nothing;
    QVERIFY(EnterGameFolder(false, run));
    QCOMPARE(nothing.asked, QString());
    QCOMPARE(Working(), isGame ? remembered : game);
}

// The real search given up at the budget, held up in one prefix: the list names that prefix as
// the search itself tells it, and nothing the program would only guess.
void GameFolderTest::aRealSearchGivenUpTellsWhatItDidNotSearch() {
    const QString game =
        home_->path() + QStringLiteral("/.local/share/wineprefixes/typing/drive_c/YuraponLu");
    const QString slowFolder = wine_ + QStringLiteral("/drive_c/a");
    MakeGame(game);
    QVERIFY(QDir().mkpath(slowFolder));
    GameSearchRun run = SlowedSearch({slowFolder}, 3000000);
    if (run.Command.empty())
        QSKIP("strace cannot trace a program here");
    run.BudgetMs = 1000;
    const Watchdog watchdog("the search was never given up");
    ListSeen list;
    QVERIFY(!EnterGameFolder(false, run));
    QCOMPARE(list.rows, QStringList{QStringLiteral("Wine: ") + game});
    QCOMPARE(list.note, QStringLiteral("探しきれませんでした: ") + wine_);
}

QTEST_MAIN(GameFolderTest)
#include "game_folder_test.moc"
