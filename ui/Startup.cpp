// The program's start (see Startup.h): the command line, read before the display, with each
// platform's own help; the one error guard around the windows and the event loop.
#include "Startup.h"

#include "Accessibility.h"
#include "FileSystem.h"
#include "FindGame.h"
#include "Frame.h"
#include "Identity.h"
#include "Look.h"
#include "Messages.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr int Continue = -2; // the command line asks for the program to run
constexpr int UsageError = 2;
constexpr int NoDisplay = 1;
constexpr int Cancelled = -1;
constexpr int UnexpectedError = 3;

#ifdef _WIN32

// A window program started from a console has no output of its own: it writes to the console it
// was started from, in UTF-16, so that Japanese shows whatever the console's code page. Output
// sent to a file or a pipe is UTF-8 that begins with a byte-order mark, as the program's own
// texts are, so that it reads the same whatever the system's code page (on English Windows that
// code page has no Japanese at all).
void Print(std::FILE* stream, const QString& text) {
    const bool error = stream == stderr;
    HANDLE handle = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if ((handle == nullptr || handle == INVALID_HANDLE_VALUE) &&
        ::AttachConsole(ATTACH_PARENT_PROCESS))
        handle = ::CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               0, nullptr);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        DWORD written = 0;
        ::WriteConsoleW(handle, text.utf16(), DWORD(text.size()), &written, nullptr);
        return;
    }
    static bool marked[2] = {}; // the byte-order mark, once at the start of each stream
    if (!marked[error]) {
        std::fputs("\xEF\xBB\xBF", stream);
        marked[error] = true;
    }
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

#else

void Print(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s", text.toLocal8Bit().constData());
}

#endif

void Complain(const QString& message) {
    Print(stderr, QStringLiteral("yplconfig: %1\n"
                                 "使い方は「yplconfig --help」で表示されます。\n")
                      .arg(message));
}

// What this platform's program does: on Windows it looks only beside itself (as a double-click
// starts it), elsewhere it also searches compatibility layers' prefixes and remembers.
#ifdef _WIN32

QString HelpText() {
    return QStringLiteral("使い方: yplconfig.exe [GAME_FOLDER]\n"
                          "ゆらぽんLu の設定ファイル rec\\ypl.cfg を編集します。\n"
                          "GAME_FOLDER を付けると、そのフォルダーで起動したのと同じに動きます。\n"
                          "\n"
                          "付けずに起動すると、作業フォルダー、yplconfig.exe のあるフォルダー、\n"
                          "その一つ上のフォルダーの順にゲームのフォルダーを探し、どこにもなければ\n"
                          "フォルダーを選ぶ画面を開きます。選んだフォルダーは覚えません。\n"
                          "\n"
                          "  -h, --help     このヘルプを表示して終わります。\n"
                          "  -v, --version  バージョンを表示して終わります。\n"
                          "\n"
                          "終了状態: OKまたは閉じるボタンで0、キャンセルまたはEscで255(-1)、\n"
                          "使い方の誤りで2、思いがけないエラーのときは3。\n");
}

#else

QString HelpText() {
    return QStringLiteral(
        "使い方: yplconfig [--choose] [GAME_FOLDER]\n"
        "ゆらぽんLu の設定ファイル rec/ypl.cfg を編集します。\n"
        "GAME_FOLDER を付けると、そのフォルダーで起動したのと同じに動きます。\n"
        "\n"
        "ゲームのフォルダーの外で(デスクトップのメニューなどから)付けずに起動すると、\n"
        "前回のフォルダーがまだゲームのフォルダーならそこで始めます。なければ、Wine などの\n"
        "プレフィックス($WINEPREFIX、~/.wine、~/.local/share/wineprefixes、~/Games、\n"
        "Bottles、Steam の compatdata とライブラリー、Heroic、Lutris、CrossOver、\n"
        "PortProton、PlayOnLinux)の drive_c からゲームを探し、\n"
        "探し終えて一つならそこで始め、いくつもあるか探しきれなければ一覧から選び、\n"
        "なければフォルダーを選ぶ画面を開きます。\n"
        "選んだフォルダーは ~/.config/yplconfig/yplconfig.conf に覚えます。\n"
        "\n"
        "  --choose       前回のフォルダーを使わず、ゲームのフォルダーを選び直します。\n"
        "  -h, --help     このヘルプを表示して終わります。\n"
        "  -v, --version  バージョンを表示して終わります。\n"
        "\n"
        "終了状態: OKまたは閉じるボタンで0、キャンセルまたはEscで255(-1)、\n"
        "使い方の誤りで2、画面に接続できないときは1、思いがけないエラーのときは3。\n");
}

#endif

// The program's arguments as text. On Windows argv is in the ANSI code page, which cannot hold
// every folder name: the wide command line is read instead.
QStringList ArgumentsOf(int argc, char** argv) {
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 0; wide && i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
#else
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    if (arguments.isEmpty())
        arguments << QStringLiteral("yplconfig");
    return arguments;
}

// The one argument that is not an option, as the bytes it was given in (the options take no
// values; after "--" everything is an argument): on POSIX systems the name's own bytes, which
// need not be UTF-8; on Windows its UTF-8.
std::string FolderArgument(int argc, char** argv, const QString& given) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return given.toStdString();
#else
    (void)given;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (!options || argument.size() < 2 || argument[0] != '-')
            return argument;
    }
    return {};
#endif
}

// Why the parser refused the command line, in Japanese: an option it does not know, or a value
// given to an option that takes none ("--choose=x"); Qt's own text is English.
QString WhatIsWrong(const QCommandLineParser& parser, const QStringList& arguments) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString dashes =
            unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
        return QStringLiteral("知らないオプション「%1%2」です。").arg(dashes, unknown.first());
    }
    for (const QString& argument : arguments.mid(1)) {
        if (argument == u"--")
            break;
        if (argument.startsWith(u'-') && argument.contains(u'='))
            return QStringLiteral("オプション「%1」には値を付けられません。")
                .arg(argument.section(u'=', 0, 0));
    }
    return QStringLiteral("コマンドラインを読み取れません。");
}

// Read before the GUI starts, so that --help and --version work without a display. Returns
// Continue, or the status to end with.
int ReadCommandLine(int argc, char** argv, QString& folder, bool& chooseAgain) {
    const QStringList arguments = ArgumentsOf(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("このヘルプを表示して終わります。"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("バージョンを表示して終わります。"));
    parser.addOption(help);
    parser.addOption(version);
#ifndef _WIN32
    // Windows remembers no folder, so there is none to choose again.
    const QCommandLineOption choose(QStringLiteral("choose"),
                                    QStringLiteral("ゲームのフォルダーを選び直します。"));
    parser.addOption(choose);
#endif
    if (!parser.parse(arguments)) {
        Complain(WhatIsWrong(parser, arguments));
        return UsageError;
    }
    if (parser.isSet(help)) {
        Print(stdout, HelpText());
        return 0;
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("yplconfig %1\n").arg(QStringLiteral(YPL_VERSION)));
        return 0;
    }
#ifndef _WIN32
    chooseAgain = parser.isSet(choose);
#else
    chooseAgain = false;
#endif
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        Complain(QStringLiteral("ゲームのフォルダーは一つだけ指定してください。"));
        return UsageError;
    }
    if (positional.size() == 1) {
        folder = positional.first();
        const std::string path = FolderArgument(argc, argv, folder);
        FileInfo info;
        if (PlatformFileSystem().Status(path, FileSystem::Links::Follow, info) != FsError::None ||
            info.Kind != FileKind::Folder) {
            Complain(QStringLiteral("フォルダー「%1」がありません。").arg(folder));
            return UsageError;
        }
        if (PlatformFileSystem().EnterFolder(path) != FsError::None) {
            Complain(QStringLiteral("フォルダー「%1」に入れません。").arg(folder));
            return UsageError;
        }
    }
    return Continue;
}

QString DisplayNames() {
    return QStringLiteral("DISPLAY=%1, WAYLAND_DISPLAY=%2")
        .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
}

bool DisplayNamed() {
#ifdef _WIN32
    return true; // Windows always has its desktop
#else
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// Until the application is up, Qt's messages wait here: when the display cannot be reached,
// the player reads one line, with Qt's own reason in it (no such display, no platform plugin
// such as qt6-wayland), not Qt's several lines and an abort.
QtMessageHandler QtHandler = nullptr;
QStringList HeldMessages;
QStringList HeldReasons;

QString OneLine(QString text) {
    return text.replace(u'\n', u' ').simplified();
}

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        // The fatal message's first sentence says what failed; the held ones say why.
        HeldReasons << OneLine(message.section(u'.', 0, 0)) + u'.';
        Print(stderr, QStringLiteral("yplconfig: 画面に接続できません(%1): %2\n")
                          .arg(DisplayNames(), HeldReasons.join(QStringLiteral(" "))));
        std::_Exit(NoDisplay);
    }
    HeldMessages << qFormatLogMessage(type, context, message);
    HeldReasons << OneLine(message);
}

void ReleaseMessages() {
    qInstallMessageHandler(QtHandler);
    for (const QString& message : std::as_const(HeldMessages))
        Print(stderr, message + u'\n');
    HeldMessages.clear();
}

// In the order the windows depend on one another.
void CreateForms(SettingFile& file) {
    Form1 = new TForm1(file); // loads the settings: the others show what it loaded
    Form2 = new TForm2(Form1, Form1->File);
    Form3 = new TForm3(Form1);
    OKBottomDlg = new TOKBottomDlg;
}

int RunGuarded(bool findGameFolder, bool chooseAgain) {
    try {
        SetUpProgram();
        if (findGameFolder && !EnterGameFolder(chooseAgain))
            return Cancelled;
        StartProgram();
        const int status = RunEventLoop();
        DestroyForms();
        return status;
    } catch (const std::exception& error) {
        ShowError(nullptr, "UnexpectedError", QString::fromLocal8Bit(error.what()));
        return UnexpectedError; // shown, but not a success
    }
}

} // namespace

void DestroyForms() {
    delete OKBottomDlg;
    delete Form1; // and the two windows it owns
    OKBottomDlg = nullptr;
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
}

void SetUpProgram() {
    SetUpLook();
    SetUpIdentity();
    SpeakBoxesAsWhatTheyAre();
}

void StartProgram(SettingFile& file) {
    CreateForms(file);
    WarnIfSettingUnread(Form1->File);
    CentreOnScreen(Form1);
    Form1->show();
}

int RunProgram(int argc, char** argv) {
    QString folder;
    bool chooseAgain = false;
    const int ended = ReadCommandLine(argc, argv, folder, chooseAgain);
    if (ended != Continue)
        return ended;
    if (!DisplayNamed()) {
        Print(stderr, QStringLiteral("yplconfig: 画面がありません(DISPLAY も WAYLAND_DISPLAY も"
                                     "設定されていません)。\n"));
        return NoDisplay;
    }

    QtHandler = qInstallMessageHandler(HoldMessage);
    int qtArgc = argc > 0 ? 1 : 0; // the options above are the program's own: Qt gets none
    QApplication app(qtArgc, argv);
    ReleaseMessages();
    app.setApplicationName(QStringLiteral("yplconfig")); // also the X11 class: StartupWMClass
    // Wayland's app_id: the desktop entry, so that the task list shows its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.yplconfig.YplConfig"));
    app.setApplicationVersion(QStringLiteral(YPL_VERSION));
    return RunGuarded(/*findGameFolder=*/folder.isEmpty(), chooseAgain);
}
