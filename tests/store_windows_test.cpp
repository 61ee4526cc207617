// The faults that Windows has of its own, through its real calls (under Wine): a file marked
// read-only, the game holding the file open without sharing, a scanner holding it or the save's
// new file for a moment or past the wait, another copy holding the lock, a lock file this user
// may not open, what a replaced file keeps (its attributes, a backup as a second name), and a
// folder that takes no new file.
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "SettingFile.h"
#include "WatchedFileSystem.h"
#include "WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

const std::string Old = StartText;
const std::string New = FullText;
const wchar_t File[] = L"rec\\ypl.cfg";

using std::chrono::milliseconds;

// Another program holds the file as the game (sharing nothing) or a scanner (sharing only
// reading) does, from now until it lets go, by itself after a while or when told.
class Holder {
  public:
    Holder(const std::string& path, DWORD share, std::chrono::milliseconds forHowLong) {
        const HANDLE held =
            ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        holds_ = held != INVALID_HANDLE_VALUE;
        thread_ = std::thread([held, forHowLong] {
            std::this_thread::sleep_for(forHowLong);
            ::CloseHandle(held);
        });
    }
    ~Holder() { thread_.join(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool holds() const { return holds_; }

  private:
    bool holds_ = false;
    std::thread thread_;
};

// ... or as a program of its own does it (hold_file.exe), until it ends by itself.
class HoldingProgram {
  public:
    HoldingProgram(const std::string& path, const char* share, milliseconds forHowLong) {
        const std::string ready = path + ".held";
        std::wstring command =
            WideFromUtf8("\"" HOLD_FILE "\" \"" + path + "\" " + share + " " +
                         std::to_string(forHowLong.count()) + " \"" + ready + "\"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_))
            return;
        ::CloseHandle(process_.hThread);
        for (int tries = 0; tries < 1000 && !holds_; ++tries) {
            holds_ = ::GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES;
            std::this_thread::sleep_for(milliseconds(10));
        }
        ::DeleteFileA(ready.c_str());
    }
    ~HoldingProgram() {
        if (process_.hProcess) {
            ::WaitForSingleObject(process_.hProcess, INFINITE);
            ::CloseHandle(process_.hProcess);
        }
    }
    HoldingProgram(const HoldingProgram&) = delete;
    HoldingProgram& operator=(const HoldingProgram&) = delete;
    bool holds() const { return holds_; }
    void waitUntilItEnds() { ::WaitForSingleObject(process_.hProcess, INFINITE); }

  private:
    PROCESS_INFORMATION process_{};
    bool holds_ = false;
};

bool GoneWithin(const std::string& path, milliseconds time) {
    for (auto until = std::chrono::steady_clock::now() + time;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(milliseconds(10)))
        if (!std::filesystem::exists(path))
            return true;
    return !std::filesystem::exists(path);
}

class WindowsFaults : public ::testing::Test {
  protected:
    void SetUp() override { ScratchFolder::write(SettingFilePath, Old); }
    void TearDown() override { ::SetFileAttributesW(File, FILE_ATTRIBUTE_NORMAL); }
    bool LoadThenSave() {
        SettingRecord record;
        file_.Load(record);
        return file_.Save(FullRecord());
    }
    ScratchFolder folder;
    SettingFile file_;
};

TEST_F(WindowsFaults, ReadOnlyFileIsRefusedAndKept) {
    ASSERT_TRUE(::SetFileAttributesW(File, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(LoadThenSave());
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::ReadOnlyFile);
    EXPECT_EQ(file_.SaveReport().Subject, SettingFilePath);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    EXPECT_TRUE(::GetFileAttributesW(File) & FILE_ATTRIBUTE_READONLY);
}

// The game has the file open and shares it with no one: the load says so, no save writes over
// the file unread, and once the game lets go the file is read again and then saved.
TEST_F(WindowsFaults, FileHeldWithoutSharingIsInUse) {
    const HANDLE game = ::CreateFileW(File, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(game, INVALID_HANDLE_VALUE);
    SettingRecord record;
    EXPECT_FALSE(file_.Load(record));
    EXPECT_EQ(file_.LoadReport().Problem, FileProblem::InUse);
    EXPECT_FALSE(file_.Save(FullRecord()));
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::Unread);
    EXPECT_FALSE(file_.ReadAgain(record, [] { return false; }));
    EXPECT_EQ(file_.LoadReport().Problem, FileProblem::InUse);
    ::CloseHandle(game);
    EXPECT_FALSE(file_.Save(FullRecord())) << "still never read";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    ASSERT_TRUE(file_.ReadAgain(record, [] { return false; }));
    ASSERT_TRUE(file_.Save(FullRecord())) << int(file_.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

// Another copy of the program holds the lock (LockFileEx on the lock file): this one waits, and
// gives up as Busy when its player stops waiting; once the lock is free, it saves.
TEST_F(WindowsFaults, LockHeldByAnotherCopyIsBusy) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    ASSERT_TRUE(file_.Save(record)); // makes the lock file
    const HANDLE other =
        ::CreateFileA(LockFileBeside(SettingFilePath).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED range{}; // the whole of it, wherever the program's copies lock
    ASSERT_TRUE(::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &range));
    int asked = 0;
    SaveControl waiting;
    waiting.KeepWaiting = [&asked] { return ++asked < 5; };
    EXPECT_FALSE(file_.Save(FullRecord(), waiting));
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::Busy);
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    ::UnlockFileEx(other, 0, MAXDWORD, MAXDWORD, &range);
    ::CloseHandle(other);
    EXPECT_TRUE(file_.Save(FullRecord(), waiting));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

// A scanner reads the lock file for a moment, sharing nothing: the save waits for it too.
TEST_F(WindowsFaults, LockFileAScannerHoldsForAMomentIsWaitedFor) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    ASSERT_TRUE(file_.Save(record)); // makes the lock file
    const Holder scanner(LockFileBeside(SettingFilePath), 0, milliseconds(1000));
    ASSERT_TRUE(scanner.holds());
    EXPECT_TRUE(file_.Save(FullRecord())) << int(file_.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

// A lock file beside it that this user may not open to lock (another account's; here one marked
// read-only): the save locks the player's own lock instead, and names the other one.
TEST_F(WindowsFaults, LockFileThisUserMayNotOpenIsPassedBy) {
    const std::string lock = LockFileBeside(SettingFilePath);
    ScratchFolder::write(lock, "");
    ASSERT_TRUE(::SetFileAttributesA(lock.c_str(), FILE_ATTRIBUTE_READONLY));
    const bool saved = LoadThenSave();
    ::SetFileAttributesA(lock.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(saved) << int(file_.SaveReport().Problem);
    EXPECT_EQ(file_.SaveReport().ForeignLock, lock);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

// The new file takes the old one's attributes, and the old bytes of a file that is not
// settings stay under a second name.
TEST_F(WindowsFaults, ReplacedFileKeepsItsAttributesAndItsBytesAsABackup) {
    const std::string unread = "[Settings]\r\nvolume=3\r\n";
    ScratchFolder::write(SettingFilePath, unread);
    ASSERT_TRUE(::SetFileAttributesW(File, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_TRUE(LoadThenSave()) << int(file_.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
    EXPECT_TRUE(::GetFileAttributesW(File) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(file_.SaveReport().Backup, "rec/ypl.cfg.bak");
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), unread);
    EXPECT_TRUE(ScratchFolder::strangersInRec() == std::vector<std::string>{"ypl.cfg.bak"});
}

// A scanner reads the file just as the save would replace it: the save waits for it and goes
// through, and the window is asked to go on meanwhile.
TEST_F(WindowsFaults, FileAScannerHoldsForAMomentIsSavedThrough) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    const Holder scanner("rec\\ypl.cfg", FILE_SHARE_READ, milliseconds(1500));
    ASSERT_TRUE(scanner.holds());
    int asked = 0;
    SaveControl waiting;
    waiting.KeepWaiting = [&asked] { return ++asked > 0; };
    EXPECT_TRUE(file_.Save(FullRecord(), waiting)) << int(file_.SaveReport().Problem);
    EXPECT_GT(asked, 10);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

// Held for longer than the wait: in use, and the file as it was.
TEST_F(WindowsFaults, FileHeldForLongIsInUse) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    const Holder game("rec\\ypl.cfg", FILE_SHARE_READ, milliseconds(5000));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(file_.Save(FullRecord()));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::InUse);
    EXPECT_EQ(file_.SaveReport().Subject, SettingFilePath);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
}

// The game holds the file for a moment as this run starts: the load waits and reads it.
TEST_F(WindowsFaults, FileHeldForAMomentAtStartIsRead) {
    ScratchFolder::write(SettingFilePath, New);
    const Holder game("rec\\ypl.cfg", 0, milliseconds(1000));
    ASSERT_TRUE(game.holds());
    SettingRecord record;
    EXPECT_TRUE(file_.Load(record)) << int(file_.LoadReport().Problem);
    EXPECT_TRUE(record == FullRecord());
}

// The game held the file while this run started, past the load's wait: the player's file is
// never replaced by the start values nor merely kept as a backup (the game reads only ypl.cfg);
// it is read once the game lets go, whatever the game wrote into it meanwhile.
TEST_F(WindowsFaults, FileHeldAtStartIsReadOnceTheGameLetsGo) {
    SettingRecord record;
    {
        const Holder game("rec\\ypl.cfg", FILE_SHARE_WRITE, milliseconds(3500));
        ASSERT_TRUE(game.holds());
        EXPECT_FALSE(file_.Load(record));
        EXPECT_EQ(file_.LoadReport().Problem, FileProblem::InUse);
        EXPECT_TRUE(file_.LoadReport().Backup.empty());
        EXPECT_TRUE(record == SettingRecord{});
        std::this_thread::sleep_for(milliseconds(50));
        ScratchFolder::write(SettingFilePath, New); // the game saves before it lets go
    }
    EXPECT_FALSE(file_.Save(SettingRecord{}));
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::Unread);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
    ASSERT_TRUE(file_.ReadAgain(record, [] { return false; }));
    EXPECT_TRUE(record == FullRecord());
    record.Effect = 0;
    ASSERT_TRUE(file_.Save(record)) << int(file_.SaveReport().Problem);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
}

// A scanner opens the save's new file before it is put in place, and keeps it past the wait:
// the box names that file, not the game's, and the save removes it once the scanner lets go.
TEST_F(WindowsFaults, NewFileAScannerHoldsIsNamedAndRemoved) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    std::unique_ptr<Holder> scanner;
    std::string staging;
    SaveControl control;
    control.OnStep = [&](SaveStep step) {
        if (step != SaveStep::Written5)
            return;
        staging = "rec/" + ScratchFolder::strangersInRec().at(0);
        scanner = std::make_unique<Holder>(staging, FILE_SHARE_READ, milliseconds(4000));
    };
    EXPECT_FALSE(file_.Save(FullRecord(), control));
    ASSERT_TRUE(scanner && scanner->holds());
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::NewFileInUse);
    EXPECT_EQ(file_.SaveReport().Subject, staging);
    scanner.reset();
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
}

// ... and where the scanner (a program of its own) keeps it past the wait, the new file goes as
// soon as the scanner lets go, while the program goes on.
TEST_F(WindowsFaults, NewFileHeldPastTheWaitGoesOnceLetGo) {
    SettingRecord record;
    ASSERT_TRUE(file_.Load(record));
    std::unique_ptr<HoldingProgram> scanner;
    std::string staging;
    SaveControl control;
    control.KeepWaiting = [] { return false; }; // the player stops the wait at once
    control.OnStep = [&](SaveStep step) {
        if (step != SaveStep::Written5)
            return;
        staging = "rec/" + ScratchFolder::strangersInRec().at(0);
        scanner = std::make_unique<HoldingProgram>(staging, "read", milliseconds(1500));
    };
    EXPECT_FALSE(file_.Save(FullRecord(), control));
    ASSERT_TRUE(scanner && scanner->holds());
    EXPECT_EQ(file_.SaveReport().Problem, FileProblem::NewFileInUse);
    EXPECT_TRUE(std::filesystem::exists(staging));
    scanner->waitUntilItEnds();
    EXPECT_TRUE(GoneWithin(staging, milliseconds(2000)));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
}

// rec\ takes no new file but the file may be written: it is rewritten where it stands, through
// the Windows primitives, and the copy of its old bytes goes once it is done.
TEST_F(WindowsFaults, FolderThatTakesNoNewFileIsRewrittenInPlace) {
    WatchedFileSystem watched;
    watched.Fault = [](const FsCall& call) {
        return call.Name == "CreateUnique" && call.Path.rfind("rec/", 0) == 0
                   ? FsError(FsError::Denied, ERROR_ACCESS_DENIED)
                   : FsError();
    };
    SettingFile inPlace(watched);
    SettingRecord record;
    ASSERT_TRUE(inPlace.Load(record));
    ASSERT_TRUE(inPlace.Save(FullRecord())) << int(inPlace.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
    EXPECT_NE(watched.find("OpenToRewrite", SettingFilePath), -1);
    EXPECT_NE(watched.find("Reserve", SettingFilePath), -1);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
    const std::filesystem::path data = std::getenv(DataFolderVariable);
    EXPECT_TRUE(std::filesystem::is_empty(data / "yplconfig"));
}

} // namespace
