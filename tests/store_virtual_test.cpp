// The file the game really reads: Windows' VirtualStore copy of a file under Program Files and
// the other folders it redirects, found by the rule on every platform, and on Windows (under
// Wine, which redirects nothing, so the folders are laid out as Windows leaves them) shown,
// saved and made where the game's own save would make it, the installed file never touched.
#include "GameFolder.h"
#include "RecordText.h"
#include "SettingFile.h"
#include "VirtualStore.h"

#include "CaseTable.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "PlayerHome.h"
#include "ScratchFolder.h"
#include "WatchedFileSystem.h"
#include "WindowsText.h"

#include <algorithm>
#include <knownfolders.h>
#include <windows.h>
#endif

namespace {

const std::vector<std::string> Roots = {"C:\\Program Files", "C:\\Program Files (x86)",
                                        "C:\\ProgramData", "C:\\Windows"};
const std::string Local = "C:\\Users\\player\\AppData\\Local";

struct RedirectCase : NamedCase {
    std::string Absolute;
    std::string Copy; // "" where nothing is redirected
};

class Redirected : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(Redirected, UnderTheRootsOnly) {
    EXPECT_EQ(VirtualStorePath(GetParam().Absolute, Roots, Local), GetParam().Copy);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, Redirected,
    ::testing::Values(
        RedirectCase{"ProgramFilesX86", "C:\\Program Files (x86)\\Yurapon\\rec\\ypl.cfg",
                     "C:/Users/player/AppData/Local/VirtualStore/Program Files (x86)/Yurapon/rec/"
                     "ypl.cfg"},
        RedirectCase{"ProgramFiles", "C:/Program Files/Yurapon/rec/ypl.cfg",
                     "C:/Users/player/AppData/Local/VirtualStore/Program Files/Yurapon/rec/"
                     "ypl.cfg"},
        RedirectCase{"ProgramData", "C:\\ProgramData\\Game\\rec\\ypl.cfg",
                     "C:/Users/player/AppData/Local/VirtualStore/ProgramData/Game/rec/ypl.cfg"},
        RedirectCase{"WindowsFolder", "C:\\Windows\\Game\\rec\\ypl.cfg",
                     "C:/Users/player/AppData/Local/VirtualStore/Windows/Game/rec/ypl.cfg"},
        RedirectCase{"AnyCase", "c:\\PROGRAM FILES (X86)\\Game\\REC\\YPL.CFG",
                     "C:/Users/player/AppData/Local/VirtualStore/PROGRAM FILES (X86)/Game/REC/"
                     "YPL.CFG"},
        RedirectCase{"OnlyWholeNames", "C:\\Program Files Games\\Yurapon\\rec\\ypl.cfg", ""},
        RedirectCase{"TheRootItself", "C:\\Program Files", ""},
        RedirectCase{"Elsewhere", "C:\\Games\\Yurapon\\rec\\ypl.cfg", ""},
        RedirectCase{"OtherDrive", "D:\\Program Files\\Yurapon\\rec\\ypl.cfg", ""},
        RedirectCase{"Share", "\\\\host\\Program Files\\Yurapon\\rec\\ypl.cfg", ""},
        RedirectCase{"Relative", "Program Files\\Yurapon\\rec\\ypl.cfg", ""}),
    ByCaseName());

TEST(Redirected, NotWithoutALocalDataFolder) {
    EXPECT_EQ(VirtualStorePath("C:\\Program Files\\Game\\rec\\ypl.cfg", Roots, ""), "");
}

#ifndef _WIN32
TEST(Redirected, NeverOnThisSystem) {
    EXPECT_EQ(VirtualStoreCopy("rec/ypl.cfg"), "");
}
#else

const std::string Old = StartText;
const std::string New = FullText;
const std::string Theirs = WithLine(StartText, "EFFECT:1");

// A game folder as an installer leaves it, under Program Files (x86), and where Windows keeps
// the game's own copy of its settings file: in the player's local application data, which the
// scratch folder names (%LOCALAPPDATA%) as it does for the data folder; both removed afterwards.
class InstalledGame : public ::testing::Test {
  protected:
    InstalledGame() : folder(false) {
        const std::string name = "yplconfig-test-" + folder.path().filename().string();
        installed_ = KnownFolder(FOLDERID_ProgramFilesX86) + "/" + name;
        local_ = std::getenv(DataFolderVariable);
        std::replace(local_.begin(), local_.end(), '\\', '/');
        copy_ = local_ + "/VirtualStore/" + installed_.substr(installed_.find('/') + 1) +
                "/rec/ypl.cfg";
        std::filesystem::create_directories(installed_ + "/rec");
        std::filesystem::current_path(installed_);
    }
    ~InstalledGame() override {
        std::filesystem::current_path(folder.path());
        std::error_code ignored;
        std::filesystem::remove_all(installed_, ignored);
        std::filesystem::remove_all(FolderOf(FolderOf(copy_)), ignored);
    }
    void copyHolds(const std::string& bytes) {
        std::filesystem::create_directories(FolderOf(copy_));
        ScratchFolder::write(copy_, bytes);
    }
    // The file and, where it is missing, the folder refuse this user, as Program Files does.
    void refuseTheInstalledFolder() {
        watched.Fault = [](const FsCall& call) {
            const bool installed = call.Path.rfind("rec", 0) == 0;
            return installed && (call.Name == "MayWrite" || call.Name == "CreateUnique" ||
                                 call.Name == "OpenToRewrite" || call.Name == "OpenLockFile")
                       ? FsError(FsError::Denied, ERROR_ACCESS_DENIED)
                       : FsError();
        };
    }
    std::vector<std::string> namesInTheInstalledRec() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(installed_ + "/rec"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchFolder folder; // the player's data folder, and where the test comes back to
    std::string installed_;
    std::string local_;
    std::string copy_;
    WatchedFileSystem watched;
    SettingFile file{watched};
};

// One local application data for both: the VirtualStore copy and the player's data folder.
TEST_F(InstalledGame, TheCopyAndTheDataFolderAreInOneLocalAppData) {
    EXPECT_EQ(VirtualStoreCopy(SettingFilePath), copy_);
    EXPECT_EQ(PlayerDataFolder(), local_ + "/yplconfig");
    // The working folder entered as "\\?\C:\...", as a long one is: the same folder.
    std::wstring here = L"\\\\?\\" + WideFromUtf8(installed_);
    std::replace(here.begin(), here.end(), L'/', L'\\');
    ASSERT_TRUE(::SetCurrentDirectoryW(here.c_str()));
    EXPECT_EQ(VirtualStoreCopy(SettingFilePath), copy_);
}

TEST_F(InstalledGame, TheCopyIsWhatIsShownAndSaved) {
    ScratchFolder::write(SettingFilePath, Old);
    copyHolds(Theirs);
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    EXPECT_EQ(record.Effect, 1);
    EXPECT_EQ(file.Found(), copy_);
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    EXPECT_EQ(namesInTheInstalledRec(), std::vector<std::string>{"ypl.cfg"});
}

// The copy keeps its own backups beside it.
TEST_F(InstalledGame, ACopyThatIsNotSettingsIsKeptBesideTheCopy) {
    ScratchFolder::write(SettingFilePath, Old);
    copyHolds("[Settings]\r\n");
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Backup, copy_ + ".bak");
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(copy_ + ".bak"), "[Settings]\r\n");
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
}

// Where the player may not write the installed file, the save makes the copy, as the game's own
// save would, folders and all; the installed file is never touched, and the next load reads the
// copy.
TEST_F(InstalledGame, ASaveThatTheInstalledFileRefusesMakesTheCopy) {
    ScratchFolder::write(SettingFilePath, Old);
    refuseTheInstalledFolder();
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    EXPECT_EQ(file.Found(), SettingFilePath);
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_EQ(file.Found(), copy_);
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    EXPECT_EQ(namesInTheInstalledRec(), std::vector<std::string>{"ypl.cfg"});
    SettingFile next(watched);
    ASSERT_TRUE(next.Load(record));
    EXPECT_EQ(next.Found(), copy_);
    EXPECT_EQ(record.Effect, 2);
}

// ... and where the installed file is missing and its folder refuses a new one.
TEST_F(InstalledGame, ASaveThatTheInstalledFolderRefusesMakesTheCopy) {
    refuseTheInstalledFolder();
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    EXPECT_TRUE(namesInTheInstalledRec().empty());
}

// A copy that another program (the game) made after this run loaded the installed file is a
// change the player is asked about.
TEST_F(InstalledGame, ACopyMadeMeanwhileIsAChange) {
    ScratchFolder::write(SettingFilePath, Old);
    refuseTheInstalledFolder();
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    copyHolds(Theirs);
    EXPECT_FALSE(file.Save(FullRecord()));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::ChangedOnDisk);
    EXPECT_EQ(ScratchFolder::read(copy_), Theirs);
    file.AgreeToReplaceChanged();
    ASSERT_TRUE(file.Save(FullRecord()));
    EXPECT_EQ(ScratchFolder::read(copy_), New);
}

// Where the player may write the installed file, it is the game's file: no copy.
TEST_F(InstalledGame, AWritableInstalledFileIsSavedItself) {
    ScratchFolder::write(SettingFilePath, Old);
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    ASSERT_TRUE(file.Save(FullRecord()));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
    EXPECT_FALSE(std::filesystem::exists(FolderOf(copy_)));
}

// A file marked read-only keeps its own message: Windows redirects no such write either.
TEST_F(InstalledGame, AReadOnlyInstalledFileIsRefusedWithoutACopy) {
    ScratchFolder::write(SettingFilePath, Old);
    ASSERT_TRUE(::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_READONLY));
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    EXPECT_FALSE(file.Save(FullRecord()));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::ReadOnlyFile);
    EXPECT_FALSE(std::filesystem::exists(FolderOf(copy_)));
    ::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_NORMAL);
}

// An installed file that is not settings and that the player may not write is left alone: the
// load says the first save makes the copy instead, and it does.
TEST_F(InstalledGame, AnUnreadInstalledFileIsLeftForTheCopy) {
    ScratchFolder::write(SettingFilePath, "[Settings]\r\n");
    refuseTheInstalledFolder();
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().NewCopy, copy_);
    EXPECT_TRUE(file.LoadReport().Backup.empty());
    ASSERT_TRUE(file.Save(FullRecord()));
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), "[Settings]\r\n");
    EXPECT_EQ(namesInTheInstalledRec(), std::vector<std::string>{"ypl.cfg"});
}

// A save that made the copy but whose disk failed after the new text was in place: the copy is
// what this run last wrote, so the next save replaces it without asking.
TEST_F(InstalledGame, ACopyWrittenAnywayIsTheNextSavesOwn) {
    ScratchFolder::write(SettingFilePath, Old);
    refuseTheInstalledFolder();
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    const auto refused = watched.Fault;
    bool diskFails = true;
    watched.Fault = [&](const FsCall& call) {
        if (diskFails && call.Name == "SyncFolder") {
            diskFails = false;
            return FsError(FsError::Io, ERROR_IO_DEVICE);
        }
        return refused(call);
    };
    EXPECT_FALSE(file.Save(FullRecord()));
    ASSERT_TRUE(file.SaveReport().WrittenAnyway) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(copy_), New);
    SettingRecord theirs;
    theirs.Effect = 1;
    ASSERT_TRUE(file.Save(theirs)) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(copy_), Theirs);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
}

#endif

} // namespace
