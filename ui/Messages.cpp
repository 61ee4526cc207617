#include "Messages.h"

#include "FileSystem.h"
#include "Frame.h"
#include "GameFolder.h"
#include "MessageText.h"
#include "PathText.h"
#include "Setting.h"
#include "SettingFile.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>
#ifdef _WIN32
#include "ReadOnlyMark.h"
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Every text below marks with "|" the phrases its lines may break between (Phrased), and breaks
// a line by hand only between sentences; the box breaks the rest to fit its screen (ShowBox).

QString FileName(const SettingFile& file) {
    return PathForPlayer(file.Found());
}

// The system's own name for the error, for a bug report: the box's last line.
QString SystemDetail(const FileReport& report) {
    if (report.SystemError == 0)
        return {};
    return QStringLiteral("\n\n(システムのエラー: %1)")
        .arg(QString::fromStdString(SystemErrorName(report.SystemError)));
}

// Links that no lookup gets through, alike for reading and writing.
QString LinkCause(FileProblem problem, const QString& subject) {
    return problem == FileProblem::LinkLoop
               ? Phrased(QStringLiteral("「%1」は|リンクが|輪に|なっていて、たどれません。"))
                     .arg(subject)
               : Phrased(QStringLiteral("「%1」の|リンク先の|名前が|長すぎます。")).arg(subject);
}

// Why the file was not read; the subject is the file or folder that the cause is about.
QString UnreadReason(const FileReport& report) {
    const QString subject = PathForPlayer(report.Subject);
    switch (report.Problem) {
    case FileProblem::NoPermission:
        return Phrased(QStringLiteral("読み取りが|許可されていません。"));
    case FileProblem::NotRegularFile:
        return Phrased(QStringLiteral("通常の|ファイルでは|ありません。"));
    case FileProblem::InUse:
        return Phrased(QStringLiteral("ほかの|プログラム(ゲームなど)が|開いたままに|"
                                      "しているため、読めません。"));
    case FileProblem::Busy:
        return Phrased(QStringLiteral("ほかの|プログラムが|ロックしているため、読めません。"));
    case FileProblem::NotSettings:
        return Phrased(QStringLiteral("1行目が|「YPL20XP:Setting」では|ないため、この|ゲームの|"
                                      "設定ファイルとして|読めません。"));
    case FileProblem::EmptyFile:
        return Phrased(QStringLiteral("ファイルが|空(0バイト)で、設定が|何も|書かれていません。"));
    case FileProblem::FolderUnlistable:
        return Phrased(QStringLiteral("フォルダー|「%1」の|中を|見ることが|許可されていないため、"
                                      "名前の|大文字・小文字が|違う|ファイルを|探せません。"))
            .arg(subject);
    case FileProblem::LinkLoop:
    case FileProblem::NameTooLong:
        return LinkCause(report.Problem, subject);
    default:
        return Phrased(QStringLiteral("読み込みの|途中で|エラーが|起きました。"));
    }
}

// What the first save will do with a file that was not read.
QString UnreadFileNext(const SettingFile& file) {
    const FileReport& report = file.LoadReport();
    if (file.AwaitsReading())
        return Phrased(QStringLiteral("初期設定の|値を|表示していますが、ファイルが|読めるように|"
                                      "なりしだい|読み込んで、その|設定を|表示します。\n"
                                      "それまでは、OKを|押しても|保存しません。"));
    switch (report.Problem) {
    case FileProblem::NoPermission:
    case FileProblem::NotSettings:
    case FileProblem::EmptyFile:
    case FileProblem::IoError:
        break;
    default:
        return Phrased(
            QStringLiteral("初期設定の|値で|始めますが、この|ファイルには|保存できません。"));
    }
    if (!report.NewCopy.empty())
        return QStringLiteral("初期設定の値で始めます。OKで保存すると、このファイルは\n"
                              "そのままにして、ゲームが読む「%1」に保存します。")
            .arg(PathForPlayer(report.NewCopy));
    if (!report.LinkTarget.empty())
        return Phrased(QStringLiteral("「%1」は|「%2」を|指す|リンクです。\n"
                                      "設定ファイルでは|ない|ファイルは|置き換えないため、"
                                      "初期設定の|値で|始めますが、保存できません。"))
            .arg(FileName(file), PathForPlayer(report.LinkTarget));
    if (report.SaveRefusal == FileProblem::TooManyBackups)
        return Phrased(QStringLiteral("初期設定の|値で|始めますが、フォルダー|「%1」には|"
                                      "バックアップ|(ypl.cfg.bak から|ypl.cfg.bak.999 まで)が|"
                                      "多すぎて|元の|ファイルを|残せないため、保存できません。"))
            .arg(PathForPlayer(FolderOf(file.Found())));
    if (report.Backup.empty())
        return Phrased(QStringLiteral("初期設定の|値で|始めますが、フォルダーに|書き込めないため|"
                                      "元の|ファイルを|残せず、保存できません。"));
    return Phrased(QStringLiteral("初期設定の|値で|始めます。OKで|保存すると、元の|ファイルは|"
                                  "「%1」として|残ります。"))
        .arg(PathForPlayer(report.Backup));
}

// A file marked read-only: who may take the mark off. Another account's file (one an installer
// left under Program Files) is not the player's to change, and Windows redirects no write to it.
QString ReadOnlyCause(const std::string& file) {
#ifdef _WIN32
    if (!PlayerMayClearReadOnly(file))
        return Phrased(QStringLiteral("「%1」は|読み取り専用に|なっているため、書き換えません。\n"
                                      "ほかの|アカウント(ゲームを|入れた|管理者など)の|ファイルで、"
                                      "この|印を|外せるのは|管理者だけです。ゲームも|この|"
                                      "ファイルには|保存できません。\n管理者に|ファイルの|"
                                      "プロパティで|「読み取り専用」を|外して|もらってから、"
                                      "もう一度|OKを|押してください。"));
#else
    (void)file;
#endif
    return Phrased(QStringLiteral("「%1」は|読み取り専用に|なっているため、書き換えません。\n"
                                  "ファイルの|プロパティで|「読み取り専用」を|外してから、"
                                  "もう一度|OKを|押してください。"));
}

QString SaveCause(const FileReport& report) {
    const QString subject = PathForPlayer(report.Subject);
    switch (report.Problem) {
    case FileProblem::NoPermission:
        return Phrased(QStringLiteral("「%1」への|書き込みが|許可されていません。\n"
                                      "ファイルと|フォルダーの|権限を|確かめてから、もう一度|"
                                      "OKを|押してください。"))
            .arg(subject);
    case FileProblem::ReadOnlyFileSystem:
        return Phrased(QStringLiteral("「%1」の|ある|ディスクは|読み取り専用に|なっている|"
                                      "(読み取り専用で|マウントされている)ため、書き込めません。"))
            .arg(subject);
    case FileProblem::ReadOnlyFile:
        return ReadOnlyCause(report.Subject).arg(subject);
    case FileProblem::InUse:
        return Phrased(QStringLiteral("「%1」は、ほかの|プログラム(ゲームなど)が|開いたままに|"
                                      "しているため、書き込めません。\n"
                                      "ゲームを|終了してから、もう一度|OKを|押してください。"))
            .arg(subject);
    case FileProblem::NewFileInUse:
        return QStringLiteral("保存のために作った新しいファイル「%1」を、\n"
                              "ほかのプログラム(ウイルス対策ソフトなど)が\n"
                              "開いたままにしているため、置き換えられませんでした。\n"
                              "しばらくしてから、もう一度OKを押してください。")
            .arg(subject);
    case FileProblem::DiskFull:
        return Phrased(QStringLiteral("「%1」の|ある|ディスクに|空きが|ありません。\n"
                                      "空きを|作ってから、もう一度|OKを|押してください。"))
            .arg(subject);
    case FileProblem::FileSizeLimit:
        return Phrased(QStringLiteral("この|プログラムに|許された|ファイルの|大きさの|上限|"
                                      "(%1バイト、ulimit -f)を|超えるため、書き込めません。\n"
                                      "上限を|上げてから、もう一度|OKを|押してください。"))
            .arg(PlatformFileSystem().FileSizeLimit());
    case FileProblem::ReadError:
        return Phrased(QStringLiteral("保存の|前に|「%1」を|読み取って|確かめるところで、"
                                      "ディスクの|読み取りエラーが|起きました。\n"
                                      "もう一度|OKを|押してください。"))
            .arg(subject);
    case FileProblem::FolderMissing:
        return Phrased(QStringLiteral("フォルダー|「%1」が|ありません。\n"
                                      "ゲームの|フォルダーで|起動しているかを|確かめてください。"))
            .arg(subject);
    case FileProblem::FolderUnlistable:
        return Phrased(QStringLiteral("フォルダー|「%1」の|中を|見ることが|許可されていないため、"
                                      "名前の|大文字・小文字が|違う|設定ファイルが|あるかを|"
                                      "確かめられません。\n新しい|ファイルは|作りません。"))
            .arg(subject);
    case FileProblem::NotRegularFile:
        return Phrased(QStringLiteral("「%1」は|通常の|ファイルでは|ないため、置き換えません。"))
            .arg(subject);
    case FileProblem::NotSettings:
        return Phrased(QStringLiteral("設定ファイルに|書けない|文字が|入っています。"));
    case FileProblem::LinkLoop:
    case FileProblem::NameTooLong:
        return LinkCause(report.Problem, subject);
    case FileProblem::LinkToOtherFile:
        return Phrased(QStringLiteral("設定ファイルの|リンクが|指している|「%1」は、"
                                      "設定ファイルでは|ないため|置き換えません。\n"
                                      "リンクの|先を|確かめてください。"))
            .arg(subject);
    case FileProblem::BackupImpossible:
        return Phrased(QStringLiteral("元の|ファイルは|設定ファイルとして|読めないため、"
                                      "置き換える|前に|残しておく|必要が|ありますが、"
                                      "残せませんでした。\nフォルダー|「%1」に|書き込めるように|"
                                      "してから、もう一度|OKを|押してください。"))
            .arg(subject);
    case FileProblem::TooManyBackups:
        return Phrased(QStringLiteral("元の|ファイルは|設定ファイルとして|読めないため、"
                                      "置き換える|前に|残しておく|必要が|ありますが、フォルダー|"
                                      "「%1」には、すでに|バックアップ|"
                                      "(ypl.cfg.bak から|ypl.cfg.bak.999 まで)が|多すぎて|"
                                      "残せません。\nいらない|バックアップを|片付けてから、"
                                      "もう一度|OKを|押してください。"))
            .arg(subject);
    case FileProblem::OwnerNotKept:
    case FileProblem::AttributesNotKept:
        return Phrased(QStringLiteral("「%1」の|%2を|新しい|ファイルに|付けられないため、"
                                      "その場で|書き換えるしか|ありませんが、元の|ファイルは|"
                                      "設定ファイルとして|読めないため、残さずに|書き換えることは|"
                                      "しません。\n%3"))
            .arg(subject,
                 report.Problem == FileProblem::OwnerNotKept
                     ? QStringLiteral("持ち主(ほかのユーザー)")
                     : QStringLiteral("拡張属性(ACLなど)"),
                 report.Problem == FileProblem::OwnerNotKept
                     ? Phrased(QStringLiteral("ファイルの|持ち主に|保存して|もらってください。"))
                     : Phrased(QStringLiteral("ファイルの|拡張属性を|確かめてください。")));
    case FileProblem::NoPlaceForCopy:
        return Phrased(QStringLiteral("「%1」は|その場で|書き換えるしか|なく、その間|元の|内容の|"
                                      "写しを|データ用の|フォルダー|"
                                      "(ホームフォルダーの|.local/share)に|置きますが、"
                                      "使える|ホームフォルダーが|ありません|(HOME を|"
                                      "確かめてください)。"))
            .arg(subject);
    case FileProblem::Busy:
        return Phrased(QStringLiteral("ほかの|プログラムが|この|設定ファイルを|保存していて、"
                                      "終わりません。\nしばらく|してから、もう一度|OKを|"
                                      "押してください。"));
    default:
        return Phrased(QStringLiteral("「%1」の|ディスクの|読み書きで|エラーが|起きました。\n"
                                      "もう一度|OKを|押してください。"))
            .arg(subject);
    }
}

// Where the old bytes wait, when the save kept them for the player.
QString CopyKept(const FileReport& report) {
    if (report.OldCopy.empty())
        return {};
    return Phrased(QStringLiteral("\n元の|内容の|写しを|次の|場所に|残しました。\n%1"))
        .arg(PathForPlayer(report.OldCopy));
}

// What the file holds after a failed save.
QString Outcome(const FileReport& report) {
    if (report.MayBeDamaged)
        return Phrased(QStringLiteral("元の|ファイルが|壊れている|おそれが|あります。")) +
               CopyKept(report);
    if (report.WrittenAnyway)
        return Phrased(QStringLiteral("新しい|設定は|書き込みましたが、そのあと|ディスクが|"
                                      "エラーを|返しました。")) +
               CopyKept(report);
    return Phrased(QStringLiteral("元の|ファイルは|変わっていません。"));
}

} // namespace

// A message box that belongs to the window it speaks about (or, before any window, is a window
// of its own rather than one owned by Qt's hidden window), spoken as what it is
// (SpeakBoxesAsWhatTheyAre): a dialog named for its kind when it gives information or asks.
class TPlayerBox : public QMessageBox {
    Q_OBJECT
  public:
    TPlayerBox(Icon icon, QWidget* owner, const char* name, const QString& text)
        : QMessageBox(icon, owner ? owner->windowTitle() : MainWindowTitle, text, NoButton, owner) {
        setObjectName(QString::fromLatin1(name));
#ifndef _WIN32
        // Qt makes a dialog without an owner transient for its hidden window; as a window of its
        // own it is the program's only window, as the main window is later. (Windows gives any
        // window without an owner a taskbar button.)
        if (!owner)
            setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
#endif
        const QString kind = icon == Information ? QStringLiteral("情報")
                             : icon == Question  ? QStringLiteral("質問")
                                                 : QString();
        if (!kind.isEmpty())
            setAccessibleName(QStringLiteral("%1: %2").arg(kind, windowTitle()));
    }
};

namespace {

// Shows the box, its phrased text in the lines its screen keeps unwrapped.
void ShowBox(TPlayerBox& box) {
    BreakLinesToFit(box);
    box.exec();
}

// A box that only tells, closed with OK.
void ShowOkBox(QMessageBox::Icon icon, QWidget* over, const char* name, const QString& text) {
    TPlayerBox box(icon, over, name, text);
    box.setStandardButtons(QMessageBox::Ok);
    ShowBox(box);
}

// Another program wrote the file since: Enter and Esc keep its file, and the window stays open.
bool AgreeToReplace(const SettingFile& file, QWidget* over) {
    TPlayerBox box(QMessageBox::Question, over, "ReplaceQuestion",
                   Phrased(QStringLiteral("設定ファイル|「%1」は、読み込んだ|後に|ほかの|"
                                          "プログラム(ゲームなど)が|書き換えました。\n%2\n"
                                          "表示している|設定で|置き換えますか？"))
                       .arg(FileName(file), file.SaveReport().MayBeDamaged
                                                ? Outcome(file.SaveReport()) + u'\n'
                                                : QString()));
    QPushButton* replace = box.addButton(QStringLiteral("置き換える(&R)"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("置き換えない(&K)"), QMessageBox::RejectRole);
    replace->setObjectName(QStringLiteral("Replace"));
    keep->setObjectName(QStringLiteral("Keep"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    ShowBox(box);
    return box.clickedButton() == replace;
}

void ShowSaveFailure(const SettingFile& file, QWidget* over) {
    const FileReport& report = file.SaveReport();
    ShowWarning(over, "SaveFailure",
                Phrased(QStringLiteral("設定ファイル|「%1」に|書き込めませんでした。\n%2\n\n%3"))
                        .arg(FileName(file), Outcome(report), SaveCause(report)) +
                    SystemDetail(report));
}

// What keeps a help page from showing, as far as the program can know it.
enum class HelpFailure {
    NoPage,     // the page is not in the game's folder
    NoViewer,   // the desktop says that no program shows HTML
    NotStarted, // the desktop's opener could not be started
};

// The failure is told over the window whose help was asked for, or, when that has closed
// meanwhile, over the nearest of its owners still shown; while the program ends, not at all.
void ShowHelpFailure(HelpFailure failure, const QString& page, QWidget* over,
                     const QString& opener = {}) {
    while (over && !over->isVisible())
        over = over->parentWidget();
    if (!over || ProgramEnding())
        return;
    const QString shown = QDir::toNativeSeparators(page);
    QString text;
    switch (failure) {
    case HelpFailure::NoPage:
        text = Phrased(QStringLiteral("マニュアルの|ページが|見つかりません。\n%1\n\n"
                                      "ゲームの|フォルダーで|起動しているかを|確かめてください。"))
                   .arg(shown);
        break;
    case HelpFailure::NoViewer:
        text = Phrased(QStringLiteral("マニュアルの|ページを|開けませんでした。\n%1\n\n"
                                      "HTMLを|表示する|プログラム(ブラウザー)が|見つかりません。"))
                   .arg(shown);
        break;
    case HelpFailure::NotStarted:
        text = Phrased(QStringLiteral("マニュアルの|ページを|開けませんでした。\n%1\n\n"
                                      "ページを|開く|プログラム|「%2」を|起動できませんでした。"))
                   .arg(shown, QDir::toNativeSeparators(opener));
        break;
    }
    ShowOkBox(QMessageBox::Information, over->window(), "HelpFailure", text);
}

// While another program holds the save's lock, or the file for a moment, the window goes on:
// after a moment a small notice says what it waits for, with キャンセル, and the wait ends by
// itself when the lock or the file is free.
class LockWaitNotice {
  public:
    explicit LockWaitNotice(QWidget* over) : over_(over) {}

    // Asked by the save every few milliseconds while it waits. False once the player cancels.
    bool keepWaiting() {
        if (!waited_.isValid())
            waited_.start();
        if (!notice_ && waited_.elapsed() > WaitNoticeAfterMs)
            show();
        // Until the notice is up, no input: a second OK must not start a second save.
        QCoreApplication::processEvents(notice_ ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
        return !cancelled_;
    }
    bool cancelled() const { return cancelled_; }
    // The save is over, or is to be asked about: the notice goes before any box that follows,
    // and a save tried again waits afresh.
    void saveEnded() {
        notice_.reset();
        waited_.invalidate();
    }

  private:
    void show() {
        notice_ =
            MakeWaitNotice(over_, "LockWait",
                           QStringLiteral("ほかのプログラムがこの設定ファイルを使っています。\n"
                                          "終わるのを待っています..."));
        QObject::connect(notice_.get(), &QDialog::rejected, [this] { cancelled_ = true; });
        notice_->setWindowModality(Qt::ApplicationModal);
        notice_->show();
    }

    QWidget* over_;
    QElapsedTimer waited_;
    std::unique_ptr<QDialog> notice_;
    bool cancelled_ = false;
};

#ifndef _WIN32

// The desktop's opener on Linux, xdg-open, started as a program of its own (in a session of its
// own, so that it and the browser it starts outlive this program) and watched only for its first
// moments: where no program can show the page it ends at once with status 3 ("no method
// available"), which is told. Anything later is the browser's: xdg-open may wait for it, and
// its status then (or that it still runs when this program ends) says nothing about the page.
// This program neither waits for it nor ends it.
class OpenerWatch : public QObject {
  public:
    OpenerWatch(pid_t opener, QString page, QWidget* over)
        : QObject(qApp), opener_(opener), page_(std::move(page)), over_(over) {
        since_.start();
        connect(&poll_, &QTimer::timeout, this, &OpenerWatch::Look);
        poll_.start(PollMs);
    }

  private:
    static constexpr int PollMs = 50;
    static constexpr int FirstMomentsMs = 3000;
    static constexpr int NoMethodAvailable = 3; // xdg-open's status for "no handler"
    static constexpr int ReapMs = 1000;         // after the first moments, only reaped

    void Look() {
        int status = 0;
        const pid_t ended = ::waitpid(opener_, &status, WNOHANG);
        if (ended == 0) {
            if (since_.elapsed() > FirstMomentsMs && poll_.interval() != ReapMs)
                poll_.setInterval(ReapMs);
            return;
        }
        poll_.stop();
        if (ended == opener_ && since_.elapsed() <= FirstMomentsMs && WIFEXITED(status) &&
            WEXITSTATUS(status) == NoMethodAvailable)
            ShowHelpFailure(HelpFailure::NoViewer, page_, over_);
        deleteLater();
    }

    pid_t opener_;
    QString page_;
    QPointer<QWidget> over_;
    QElapsedTimer since_;
    QTimer poll_;
};

// Starts the opener on the page, with this program's environment and its signal dispositions
// reset. The opener's own failure to start (not found, not executable, a broken interpreter
// line) comes back at once.
bool StartOpener(const QString& opener, const QUrl& page, pid_t& started) {
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray address = page.toString(QUrl::FullyEncoded).toLatin1(); // ASCII
    char* arguments[] = {const_cast<char*>(program.constData()),
                         const_cast<char*>(address.constData()), nullptr};
    posix_spawnattr_t settings;
    ::posix_spawnattr_init(&settings);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&settings, &none);
    sigset_t ignoredHere;
    sigemptyset(&ignoredHere);
    sigaddset(&ignoredHere, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&settings, &ignoredHere);
    ::posix_spawnattr_setflags(&settings,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int error =
        ::posix_spawn(&started, program.constData(), nullptr, &settings, arguments, environ);
    ::posix_spawnattr_destroy(&settings);
    return error == 0;
}

// False where this is not a desktop with xdg-open, and the page goes to Qt's own hand-off.
bool OpenWatched(const QUrl& page, const QString& shown, QWidget* over) {
    static const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    const QString platform = QGuiApplication::platformName();
    if (opener.isEmpty() || (platform != u"xcb" && platform != u"wayland"))
        return false;
    pid_t started = 0;
    if (!StartOpener(opener, page, started)) {
        ShowHelpFailure(HelpFailure::NotStarted, shown, over, opener);
        return true;
    }
    new OpenerWatch(started, shown, over);
    return true;
}

#else

bool OpenWatched(const QUrl&, const QString&, QWidget*) {
    return false; // the shell's own hand-off tells whether a program takes the page
}

#endif

} // namespace

void ShowWarning(QWidget* over, const char* name, const QString& text) {
    ShowOkBox(QMessageBox::Warning, over, name, text);
}

void ShowError(QWidget* over, const char* name, const QString& text) {
    ShowOkBox(QMessageBox::Critical, over, name, text);
}

QString PathForPlayer(const std::string& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(QtPath(path)));
}

void WarnIfSettingUnread(const SettingFile& file, QWidget* over) {
    const FileReport& report = file.LoadReport();
    if (report.Problem == FileProblem::None || report.Problem == FileProblem::Missing)
        return;
    ShowWarning(over, "LoadWarning",
                Phrased(QStringLiteral("設定ファイル|「%1」を|読み込めませんでした。\n%2\n\n%3"))
                        .arg(FileName(file), UnreadReason(report), UnreadFileNext(file)) +
                    SystemDetail(report));
}

void ReadSettingBeforeSave(SettingFile& file, QWidget* over) {
    LockWaitNotice waiting(over);
    file.ReadAgain(Setting, [&waiting] { return waiting.keepWaiting(); });
    waiting.saveEnded(); // gone before anything is told
    if (!file.AwaitsReading() || waiting.cancelled())
        return; // read, or the player stopped waiting: nothing to tell yet
    const FileReport& report = file.LoadReport();
    const QString what =
        report.Problem == FileProblem::InUse
            ? Phrased(QStringLiteral("ほかの|プログラム(ゲームなど)が|開いたままに|しています。\n"
                                     "ゲームを|終了してから、もう一度|OKを|押してください。"))
        : report.Problem == FileProblem::Busy
            ? Phrased(QStringLiteral("ほかの|プログラムが|ロックしています。\n"
                                     "しばらく|してから、もう一度|OKを|押してください。"))
            : Phrased(QStringLiteral("読み込みの|途中で|エラーが|起きました。\n"
                                     "もう一度|OKを|押してください。"));
    ShowWarning(over, "StillUnread",
                Phrased(QStringLiteral("設定ファイル|「%1」は、まだ|読み込めないため、"
                                       "保存しませんでした。|ファイルは|変わっていません。\n\n%2"))
                        .arg(FileName(file), what) +
                    SystemDetail(report));
}

void TellSettingReadAgain(const SettingFile& file, QWidget* over) {
    if (file.LoadReport().Problem != FileProblem::None) {
        WarnIfSettingUnread(file, over);
        return;
    }
    ShowOkBox(QMessageBox::Information, over, "ReadAgain",
              Phrased(QStringLiteral("設定ファイル|「%1」を|読み込めたので、その|設定を|"
                                     "表示しました。\nそれまでに|変えた|設定は、ファイルの|"
                                     "設定に|置き換わっています。|確かめてから、OKを|"
                                     "押してください。"))
                  .arg(FileName(file)));
}

// The store checks, under its lock, that the file is still the one this run knows; when it is
// not, the player decides, and the check is made again for the file the player agreed to.
// Saved, but not under the lock that every writer of the file meets: the player should know.
void ShowForeignLock(const SettingFile& file, QWidget* over) {
    const FileReport& report = file.SaveReport();
    const QString owner = report.ForeignLockOwner.empty()
                              ? QStringLiteral("ほかのユーザー")
                              : QString::fromStdString(report.ForeignLockOwner);
    ShowOkBox(QMessageBox::Information, over, "ForeignLock",
              Phrased(QStringLiteral("保存しました。\nただし|「%1」は、%2 が|置いた|ファイルで、"
                                     "この|ユーザーには|使えないため、ほかの|ユーザーの|"
                                     "プログラムと|保存の|順番を|そろえられませんでした。\n"
                                     "心当たりが|なければ、この|ファイルを|"
                                     "消してもらってください。"))
                  .arg(PathForPlayer(report.ForeignLock), owner));
}

bool SaveSettingAsAgreed(SettingFile& file, QWidget* over) {
    LockWaitNotice waiting(over);
    SaveControl control;
    control.KeepWaiting = [&waiting] { return waiting.keepWaiting(); };
    for (;;) {
        const bool saved = SaveSetting(file, control);
        waiting.saveEnded();
        if (saved)
            break;
        const FileProblem problem = file.SaveReport().Problem;
        if (waiting.cancelled())
            return false; // the player stopped waiting: nothing to tell
        if (problem != FileProblem::ChangedOnDisk) {
            ShowSaveFailure(file, over);
            return false;
        }
        if (!AgreeToReplace(file, over))
            return false;
        file.AgreeToReplaceChanged();
    }
    if (!file.SaveReport().ForeignLock.empty())
        ShowForeignLock(file, over);
    return true;
}

void OpenManualPage(const QString& path, QWidget* over) {
    // The page as the game's platform finds it, whatever the case of its names.
    const QString found = QtPath(FindGamePath(StorePath(path)));
    const QString absolute = QDir::current().absoluteFilePath(found);
    if (!QFileInfo(absolute).isFile()) {
        ShowHelpFailure(HelpFailure::NoPage, absolute, over);
        return;
    }
    // A local-file address for the desktop's handler: no shell and no command line are built.
    const QUrl page = QUrl::fromLocalFile(absolute);
    if (!OpenWatched(page, absolute, over) && !QDesktopServices::openUrl(page))
        ShowHelpFailure(HelpFailure::NoViewer, absolute, over);
}

#include "Messages.moc"
