#include "FindGame.h"

#include "ChooserColumns.h"
#include "FileSystem.h"
#include "Frame.h"
#include "GameFolder.h"
#include "GameList.h"
#ifndef _WIN32
#include "SafeReplace.h"
#include "SearchRecords.h"
#endif
#include "MessageText.h"
#include "Messages.h"
#include "PathText.h"
#include "PlayerHome.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QSettings>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#else
#include <windows.h>
#endif

namespace {

const QString RememberedKey = QStringLiteral("LastGameFolder");

bool Enter(const std::string& folder) {
    return PlatformFileSystem().EnterFolder(folder) == FsError::None;
}

// Qt's file dialog keeps its history in the player's settings of Qt and cannot be told not to.
#ifdef _WIN32
// There, the registry, which no path redirects: what the chooser found is put back once it has
// gone, and Qt's key goes again where the chooser made it.
class FileDialogHistoryOutOfHome {
  public:
    FileDialogHistoryOutOfHome() : hadQtKey_(QtKeyIsThere()) {
        QSettings qt(QSettings::UserScope, QtOrganization);
        qt.beginGroup(FileDialogGroup);
        for (const QString& key : qt.allKeys())
            kept_.insert(key, qt.value(key));
    }
    ~FileDialogHistoryOutOfHome() {
        if (!hadQtKey_) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, QtKey);
            return;
        }
        QSettings qt(QSettings::UserScope, QtOrganization);
        qt.remove(FileDialogGroup);
        qt.beginGroup(FileDialogGroup);
        for (auto kept = kept_.cbegin(); kept != kept_.cend(); ++kept)
            qt.setValue(kept.key(), kept.value());
    }
    FileDialogHistoryOutOfHome(const FileDialogHistoryOutOfHome&) = delete;
    FileDialogHistoryOutOfHome& operator=(const FileDialogHistoryOutOfHome&) = delete;

  private:
    static constexpr const wchar_t* QtKey = L"Software\\QtProject";
    static inline const QString QtOrganization = QStringLiteral("QtProject");
    static inline const QString FileDialogGroup = QStringLiteral("FileDialog");

    static bool QtKeyIsThere() {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, QtKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        ::RegCloseKey(key);
        return true;
    }

    bool hadQtKey_;
    QVariantMap kept_;
};
#else
// There, QtProject.conf: while the chooser is open, Qt's own settings live in a folder of the
// chooser's, which goes with it.
class FileDialogHistoryOutOfHome {
  public:
    FileDialogHistoryOutOfHome() {
        if (history_.isValid())
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, history_.path());
    }
    ~FileDialogHistoryOutOfHome() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    FileDialogHistoryOutOfHome(const FileDialogHistoryOutOfHome&) = delete;
    FileDialogHistoryOutOfHome& operator=(const FileDialogHistoryOutOfHome&) = delete;

  private:
    QTemporaryDir history_;
};
#endif

void TellNotAGameFolder(const QString& folder, GameFolderLack lack) {
    const QString missing =
        lack == GameFolderLack::RecFolder
            ? Phrased(QStringLiteral("「rec」|フォルダーが|ありません。"))
            : Phrased(QStringLiteral("「rec」|フォルダーの|中に|設定ファイル|「ypl.cfg」が|なく、"
                                     "「manual」|フォルダーも|ありません。"));
    ShowWarning(nullptr, "NotAGameFolder",
                Phrased(QStringLiteral("「%1」は、ゆらぽんLu の|フォルダーでは|ありません。\n%2\n\n"
                                       "ゲームの|入っている|フォルダーを|選んでください。"))
                    .arg(QDir::toNativeSeparators(folder), missing));
}

// Below the chooser's own controls, across its width.
void AddNote(QFileDialog& dialog, const QString& note) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (note.isEmpty() || !grid)
        return;
    auto* label = new QLabel(note, &dialog);
    label->setObjectName(QStringLiteral("Unfinished"));
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

// Hidden folders show, as a compatibility layer's prefix is one; a folder that is not the
// game's is refused, and the chooser opens again there. False when the player cancels.
bool ChooseFolder(QString at, const QString& note, std::string& chosen) {
    const FileDialogHistoryOutOfHome history;
    for (;;) {
        QFileDialog dialog(nullptr, QStringLiteral("ゲームのフォルダーを選んでください"), at);
        dialog.setObjectName(QStringLiteral("FolderChooser"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        dialog.setFilter(dialog.filter() | QDir::Hidden);
        FitColumnsToContents(dialog);
        AddNote(dialog, note);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString folder = dialog.selectedFiles().constFirst();
        const std::string bytes = StorePath(folder);
        const GameFolderLack lack = WhatGameFolderLacks(bytes);
        if (lack == GameFolderLack::Nothing && Enter(bytes)) {
            chosen = bytes;
            return true;
        }
        TellNotAGameFolder(folder, lack);
        at = folder;
    }
}

#ifndef _WIN32

// The program's settings file, if it is one that reads at once: a regular file of a few lines,
// not a FIFO that would wait for a writer or a file of hundreds of megabytes.
bool SettingsFileReadable(const QString& file, bool& exists) {
    FileInfo info;
    const FsError error =
        PlatformFileSystem().Status(StorePath(file), FileSystem::Links::Follow, info);
    exists = error != FsError::NotFound;
    return error == FsError::None && info.Kind == FileKind::Regular &&
           std::uint64_t(info.Size) <= MostSettingsBytes;
}

// Kept as bytes, so that a folder whose name is not UTF-8 is found again.
std::string RememberedFolder() {
    const QString file = ProgramSettingsFile();
    bool exists = false;
    if (file.isEmpty() || !SettingsFileReadable(file, exists))
        return {};
    const QVariant value = QSettings(file, QSettings::IniFormat).value(RememberedKey);
    return (value.typeId() == QMetaType::QByteArray
                ? value.toByteArray()
                : QByteArray::fromStdString(StorePath(value.toString())))
        .toStdString();
}

void Remember(const std::string& folder) {
    const QString file = ProgramSettingsFile();
    bool exists = false;
    if (file.isEmpty() || (!SettingsFileReadable(file, exists) && exists))
        return; // something else stands there: it is not replaced
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(RememberedKey, QByteArray::fromStdString(folder));
}

// The search's program: beside this program (in the build tree), else where it is installed
// relative to it; empty when neither is there.
std::string SearchProgram() {
    char own[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0)
        return {};
    const std::string folder = FolderOf(std::string(own, std::size_t(length)));
    for (const std::string& program :
         {folder + "/yplconfig-search", folder + "/" YPL_INSTALLED_SEARCH}) {
        if (::access(program.c_str(), X_OK) == 0)
            return program;
    }
    return {};
}

// What the search told by the time it answered or was given up.
struct SearchOutcome {
    bool RememberedIsGame = false;
    std::string FirstPrefix;
    std::vector<ListedGame> Games;
    std::string Unchecked;               // the remembered folder, where it could not be checked
    std::vector<std::string> Unfinished; // the places it did not search to the end
};

// Where the search gave up or what it could not check, one line each (the first few); empty when
// there is nothing to say.
QString UnfinishedNote(const SearchOutcome& found) {
    constexpr std::size_t MostLines = 6;
    QStringList lines;
    if (!found.Unchecked.empty())
        lines << QStringLiteral("前回のフォルダーを確かめられませんでした: ") +
                     PathForPlayer(found.Unchecked);
    const std::size_t room = MostLines - std::size_t(lines.size());
    for (std::size_t i = 0; i < found.Unfinished.size(); ++i) {
        if (i + 1 == room && found.Unfinished.size() > room) {
            lines << QStringLiteral("ほか%1か所も探しきれませんでした。")
                         .arg(found.Unfinished.size() - i);
            break;
        }
        lines << QStringLiteral("探しきれませんでした: ") + PathForPlayer(found.Unfinished[i]);
    }
    return lines.join(u'\n');
}

// A reaper for a search that did not end when it was killed (a wait for a folder that never
// answers): it is waited for on a thread of its own, so that it is reaped as soon as it ends.
void ReapWhenItEnds(pid_t pid) {
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The search's process, seen from the program. It runs with its two pipes to the program (the
// records it tells, and the program's asking it to stop) and nothing else of the program's. The
// program never waits for it to end: it is killed when its answer is in or given up, and reaped
// as soon as it ends.
class SearchProcess {
  public:
    SearchProcess(const GameSearchRun& run, const std::string& remembered, std::string home)
        : remembered_(remembered), home_(std::move(home)), rememberedKnown_(remembered.empty()) {
        ended_ = !start(run);
    }
    ~SearchProcess() {
        stop();
        for (int fd : {fd_, ask_})
            if (fd >= 0)
                ::close(fd);
    }
    SearchProcess(const SearchProcess&) = delete;
    SearchProcess& operator=(const SearchProcess&) = delete;

    int fd() const { return fd_; }

    // All it will tell is in: the remembered folder is a game folder, or that is known (or could
    // not be) and every place is searched, or it told what it did not search; or it has ended.
    bool answered() const {
        return ended_ || rememberedIsGame_ || stopped_ || (rememberedKnown_ && done_);
    }

    // Takes what it has told, waiting at most waitMs for the rest. True once it has answered.
    bool take(int waitMs) {
        QElapsedTimer waited;
        waited.start();
        while (!answered()) {
            char buffer[4096];
            const ssize_t read = ::read(fd_, buffer, sizeof buffer);
            if (read > 0) {
                told(buffer, std::size_t(read));
                continue;
            }
            if (read < 0 && errno == EINTR)
                continue;
            if (read == 0 || errno != EAGAIN) {
                ended_ = true;
                break;
            }
            const qint64 left = waitMs - waited.elapsed();
            if (left <= 0)
                break;
            pollfd readable{fd_, POLLIN, 0};
            ::poll(&readable, 1, int(left));
        }
        return answered();
    }

    // Asks it to stop and tell what it did not search, and takes that (it answers at once
    // whatever a folder holds up; a moment at most).
    void giveUp() {
        if (answered())
            return;
        if (ask_ >= 0)
            ::close(ask_);
        ask_ = -1;
        take(AccountWaitMs);
    }

    SearchOutcome outcome() const {
        SearchOutcome found;
        found.RememberedIsGame = rememberedIsGame_;
        found.FirstPrefix = firstPrefix_;
        for (const std::string& game : games_)
            found.Games.push_back({game, launcherOf(game)});
        // In the order of their paths, whichever the search's threads came to first.
        std::sort(found.Games.begin(), found.Games.end(),
                  [](const ListedGame& a, const ListedGame& b) { return a.Folder < b.Folder; });
        if (!rememberedIsGame_ && (rememberedUnchecked_ || !rememberedKnown_) &&
            !listed(remembered_))
            found.Unchecked = remembered_;
        if (done_ || rememberedIsGame_)
            return found;
        for (const std::string& place : stopped_ ? notSearched_ : guessedUnfinished())
            if (!listed(place) && std::find(found.Unfinished.begin(), found.Unfinished.end(),
                                            place) == found.Unfinished.end())
                found.Unfinished.push_back(place);
        return found;
    }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        bool reaped = false;
        for (int tries = 0; tries < 500 && !reaped; ++tries) {
            reaped = ::waitpid(pid_, nullptr, WNOHANG) != 0;
            if (!reaped)
                ::usleep(200); // gone at once, unless it waits for a folder that never answers
        }
        if (!reaped)
            ReapWhenItEnds(pid_);
        pid_ = -1;
    }

  private:
    static constexpr int AccountWaitMs = 500;

    bool start(const GameSearchRun& run) {
        int records[2];
        int asking[2];
        if (::pipe2(records, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(asking, O_CLOEXEC) != 0) {
            ::close(records[0]);
            ::close(records[1]);
            return false;
        }
        std::vector<std::string> command = run.Command;
        if (command.empty())
            command = {SearchProgram()};
        command.push_back(remembered_);
        std::vector<char*> arguments;
        for (std::string& argument : command)
            arguments.push_back(argument.data());
        arguments.push_back(nullptr);
        // Its standard input is the program's asking, its output the records; its errors go
        // nowhere, and no other descriptor of the program's (the launcher's output among them)
        // is left open in it.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, asking[0], STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, records[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        const bool started =
            !command.front().empty() && ::posix_spawn(&pid_, arguments.front(), &actions, nullptr,
                                                      arguments.data(), environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(records[1]);
        ::close(asking[0]);
        if (!started) {
            pid_ = -1;
            ::close(records[0]);
            ::close(asking[1]);
            return false;
        }
        fd_ = records[0];
        ask_ = asking[1];
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    void told(const char* bytes, std::size_t size) {
        pending_.append(bytes, size);
        std::size_t start = 0;
        for (std::size_t end; (end = pending_.find('\0', start)) != std::string::npos;
             start = end + 1)
            record(SearchRecord(pending_[start]), pending_.substr(start + 1, end - start - 1));
        pending_.erase(0, start);
    }

    void record(SearchRecord kind, std::string path) {
        switch (kind) {
        case SearchRecord::Looking:
            looking_ = std::move(path);
            break;
        case SearchRecord::Prefix:
            prefix(path);
            break;
        case SearchRecord::PrefixSearched:
            searched_.push_back(std::move(path));
            break;
        case SearchRecord::Game:
            games_.push_back(std::move(path));
            break;
        case SearchRecord::RememberedIsGame:
            rememberedIsGame_ = rememberedKnown_ = true;
            break;
        case SearchRecord::RememberedIsNot:
            rememberedKnown_ = true;
            break;
        case SearchRecord::RememberedUnchecked:
            rememberedKnown_ = rememberedUnchecked_ = true;
            break;
        case SearchRecord::Done:
            done_ = true;
            break;
        case SearchRecord::NotSearched:
            notSearched_.push_back(std::move(path));
            break;
        case SearchRecord::Stopped:
            stopped_ = true;
            break;
        }
    }

    // "<launcher><path>": the path is all from its first slash.
    void prefix(const std::string& told) {
        const std::size_t slash = told.find('/');
        if (slash == std::string::npos)
            return;
        const std::string path = told.substr(slash);
        if (firstPrefix_.empty())
            firstPrefix_ = path;
        launchers_[path] = told.substr(0, slash);
    }

    // The launcher of the prefix that a game folder lies in (the innermost told).
    std::string launcherOf(const std::string& game) const {
        std::string launcher;
        std::size_t longest = 0;
        for (const auto& [prefix, name] : launchers_)
            if (IsWithin(game, prefix) && prefix.size() > longest) {
                launcher = name;
                longest = prefix.size();
            }
        return launcher;
    }

    // Whether a game listed lies in the folder.
    bool listed(const std::string& folder) const {
        return !folder.empty() &&
               std::any_of(games_.begin(), games_.end(),
                           [&](const std::string& game) { return IsWithin(game, folder); });
    }

    // Where a search that never told what it left was, by its records: the place it last
    // touched, and each prefix told whose walk did not end.
    std::vector<std::string> guessedUnfinished() const {
        std::vector<std::string> places{looking_.empty() ? home_ : looking_};
        for (const auto& [prefix, name] : launchers_)
            if (std::find(searched_.begin(), searched_.end(), prefix) == searched_.end())
                places.push_back(prefix);
        return places;
    }

    std::string remembered_;
    std::string home_;
    pid_t pid_ = -1;
    int fd_ = -1;         // the records
    int ask_ = -1;        // closed to ask it to stop
    std::string pending_; // the start of a record still to come
    bool ended_ = false;
    bool rememberedKnown_;
    bool rememberedIsGame_ = false;
    bool rememberedUnchecked_ = false;
    bool done_ = false;
    bool stopped_ = false;
    std::string looking_;
    std::string firstPrefix_;
    std::map<std::string, std::string> launchers_; // each prefix's launcher
    std::vector<std::string> searched_;
    std::vector<std::string> games_;
    std::vector<std::string> notSearched_;
};

// Waits for the search while the window's thread goes on. The usual quick search is waited for
// before any window is up, so none can freeze; after that moment a window says that it
// searches, with キャンセル, until it answers, the player cancels or the budget is spent.
void WaitForSearch(SearchProcess& search, const GameSearchRun& run) {
    QElapsedTimer waited;
    waited.start();
    if (search.take(std::min(run.NoticeAfterMs, run.BudgetMs)) || waited.elapsed() >= run.BudgetMs)
        return;
    const std::unique_ptr<QDialog> window = MakeWaitNotice(
        nullptr, "Searching",
        QStringLiteral("Wine などのプレフィックスから\nゲームのフォルダーを探しています..."));
    QEventLoop loop;
    QObject::connect(window.get(), &QDialog::rejected, &loop, &QEventLoop::quit);
    QSocketNotifier readable(search.fd(), QSocketNotifier::Read);
    QObject::connect(&readable, &QSocketNotifier::activated, &loop, [&] {
        if (search.take(0))
            loop.quit();
    });
    QTimer budget;
    budget.setSingleShot(true);
    QObject::connect(&budget, &QTimer::timeout, &loop, &QEventLoop::quit);
    budget.start(int(std::max<qint64>(0, run.BudgetMs - waited.elapsed())));
    CentreOnScreen(window.get());
    window->show();
    loop.exec();
}

// The search to its answer, or given up with its account of what it did not search.
SearchOutcome Search(const GameSearchRun& run, const std::string& remembered,
                     const std::string& home) {
    SearchProcess search(run, remembered, home);
    WaitForSearch(search, run);
    search.giveUp();
    return search.outcome();
}

// The list of games found; another folder from the chooser, whose Cancel comes back to the
// list. False when the player cancels the list; chosen stays empty where the chosen folder could
// not be entered, and the chooser follows.
bool ChooseFromList(const std::vector<ListedGame>& games, const QString& note,
                    std::string& chosen) {
    TGameList list(games, note);
    CentreOnScreen(&list);
    for (;;) {
        switch (list.exec()) {
        case TGameList::Opened:
            if (Enter(list.Chosen))
                chosen = list.Chosen;
            return true;
        case TGameList::OtherFolder:
            if (ChooseFolder(PathForPlayer(list.Selected()), note, chosen))
                return true;
            break; // back to the list
        default:
            return false;
        }
    }
}

// Where the chooser opens: the first prefix's drive_c, else the home.
QString LikeliestPlace(const std::string& firstPrefix, const std::string& home) {
    if (!firstPrefix.empty())
        return PathForPlayer(firstPrefix + "/drive_c");
    return home.empty() ? QDir::rootPath() : PathForPlayer(home);
}

#endif

} // namespace

QString ProgramSettingsFile() {
    const std::string folder = PlayerConfigFolder();
    if (folder.empty())
        return {};
    return QtPath(folder + "/yplconfig.conf");
}

#ifdef _WIN32

// Started by a double-click, the working folder is the program's own. The game's folder is the
// working folder, else the program's own, else its parent (the zip's folder unpacked into the
// game's), else the player's choice. Nothing is searched or remembered.
bool EnterGameFolder(bool, const GameSearchRun&) {
    if (IsGameFolder(""))
        return true;
    const std::string own = StorePath(QCoreApplication::applicationDirPath());
    for (const std::string& folder : {own, FolderOf(own)}) {
        if (IsGameFolder(folder) && Enter(folder))
            return true;
    }
    std::string chosen;
    return ChooseFolder(QtPath(FolderOf(own)), {}, chosen);
}

#else

bool EnterGameFolder(bool chooseAgain, const GameSearchRun& run) {
    if (IsGameFolder(""))
        return true; // started in it: nothing to look up
    const std::string last = chooseAgain ? std::string() : RememberedFolder();
    const std::string home = PlayerHome();
    const SearchOutcome found = Search(run, last, home);
    if (found.RememberedIsGame && Enter(last))
        return true;
    // Where the search gave up, another copy may lie where it did not look: even one game is
    // offered in the list, with the chooser a button away.
    const QString note = UnfinishedNote(found);
    const QString place = LikeliestPlace(found.FirstPrefix, home);
    std::string chosen;
    if (found.Games.size() == 1 && note.isEmpty() && !chooseAgain &&
        Enter(found.Games.front().Folder))
        chosen = found.Games.front().Folder;
    else if (!found.Games.empty() && !ChooseFromList(found.Games, note, chosen))
        return false;
    if (chosen.empty() && !ChooseFolder(place, note, chosen))
        return false;
    Remember(chosen);
    return true;
}

#endif
