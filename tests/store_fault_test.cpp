// The settings file in the folders players really have: links, planted names, other owners,
// failing disks, files that could not be read, FIFOs, and other programs writing the same file.
#include "ChildProcess.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace fs = std::filesystem;

namespace {

const std::string Header = "YPL20XP:Setting\r\n";
const std::string Old = Header + "WINDOW:Disable\r\nEFFECT:2\r\n";

std::string TextOf(const SettingRecord& record) {
    std::string text;
    ComposeSetting(record, text);
    return text;
}

const std::string New = TextOf(FullRecord());

class Fault : public ::testing::Test {
  protected:
    void SetUp() override { Setting = SettingRecord{}; }
    // Loads what is there, then saves the full record.
    static bool LoadThenSave() {
        LoadSetting();
        Setting = FullRecord();
        return SaveSetting();
    }
    ScratchFolder folder;
};

// A link in the game's folder: its target is replaced, atomically and beside itself, and the
// link stays a link.
struct LinkCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links; // (name, what it points to)
    bool TargetExists;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.Name;
}

class Links : public ::testing::TestWithParam<LinkCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(Links, SaveReplacesTheTargetAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    const std::string target = "elsewhere/real.cfg";
    fs::create_directory("elsewhere");
    if (c.TargetExists)
        ScratchFolder::write(target, Old);
    for (const auto& [name, pointsTo] : c.Links)
        fs::create_symlink(pointsTo == "absolute" ? (folder.path() / target).string() : pointsTo,
                           name);
    Setting = SettingRecord{};

    EXPECT_EQ(LoadSetting(), c.TargetExists);
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting()) << int(SettingSaveProblem());
    EXPECT_TRUE(fs::is_symlink(SettingFilePath));
    EXPECT_EQ(ScratchFolder::read(target), New);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("elsewhere"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"real.cfg"});
    EXPECT_FALSE(SettingFileChanged());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Links,
    ::testing::Values(
        LinkCase{"Relative", {{"rec/ypl.cfg", "../elsewhere/real.cfg"}}, true},
        LinkCase{"Absolute", {{"rec/ypl.cfg", "absolute"}}, true},
        LinkCase{"Chain",
                 {{"rec/middle.cfg", "../elsewhere/real.cfg"}, {"rec/ypl.cfg", "middle.cfg"}},
                 true},
        LinkCase{"DanglingCreatesItsTarget", {{"rec/ypl.cfg", "../elsewhere/real.cfg"}}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Fault, LinkPlantedAtTheStagingNameIsNeverWrittenThrough) {
    ScratchFolder::write(SettingFilePath, Old);
    ScratchFolder::write("victim", "someone else's file");
    fs::create_symlink("../victim", "rec/ypl.cfg.yplconfig-saving");

    ASSERT_TRUE(LoadThenSave());
    EXPECT_EQ(ScratchFolder::read("victim"), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(SettingFilePath));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
    EXPECT_TRUE(fs::is_symlink("rec/ypl.cfg.yplconfig-saving")); // not ours to clear
    EXPECT_EQ(ScratchFolder::strangersInRec().size(), 1u);
}

TEST_F(Fault, RootKeepsTheOwnerGroupAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    constexpr uid_t Nobody = 65534;
    ScratchFolder::write(SettingFilePath, Old);
    ASSERT_EQ(::chown(SettingFilePath, Nobody, Nobody), 0);
    fs::permissions(SettingFilePath, fs::perms(0660));

    ASSERT_TRUE(LoadThenSave());
    struct stat info;
    ASSERT_EQ(::stat(SettingFilePath, &info), 0);
    EXPECT_EQ(info.st_uid, Nobody);
    EXPECT_EQ(info.st_gid, Nobody);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
}

TEST_F(Fault, NewFileTakesTheUsualModeUnderTheUmask) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        fs::remove(SettingFilePath);
        const mode_t previous = ::umask(mask);
        const bool saved = LoadThenSave();
        ::umask(previous);
        ASSERT_TRUE(saved);
        struct stat info;
        ASSERT_EQ(::stat(SettingFilePath, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    }
}

// A disk that fails to take or to sync the bytes: a failed save, the old file whole.
struct DiskFault {
    const char* Name;
    std::vector<long> Calls;
    int Error;
    FileProblem Problem;
};

void PrintTo(const DiskFault& c, std::ostream* out) {
    *out << c.Name;
}

class DiskFaults : public ::testing::TestWithParam<DiskFault> {
  protected:
    ScratchFolder folder;
};

TEST_P(DiskFaults, FailTheSaveAndKeepTheOldFile) {
    const DiskFault& c = GetParam();
    ScratchFolder::write(SettingFilePath, Old);
    Setting = SettingRecord{};
    ASSERT_TRUE(LoadSetting());
    Setting = FullRecord();

    const ChildResult result = RunInChild([&] {
        if (!FailSystemCalls(c.Calls, c.Error))
            return 3;
        if (SaveSetting())
            return 1;
        return SettingSaveProblem() == c.Problem ? 0 : 2;
    });
    if (result.Status == 3)
        GTEST_SKIP() << "system calls cannot be made to fail here";
    EXPECT_EQ(result.Status, 0) << "1: reported success, 2: another problem";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Calls, DiskFaults,
    ::testing::Values(
        DiskFault{"SyncInputOutputError", {SYS_fsync, SYS_fdatasync}, EIO, FileProblem::IoError},
        DiskFault{"SyncDiskFull", {SYS_fsync, SYS_fdatasync}, ENOSPC, FileProblem::DiskFull},
        DiskFault{"WriteDiskFull", {SYS_write, SYS_pwrite64}, ENOSPC, FileProblem::DiskFull},
        DiskFault{"WriteQuota", {SYS_write, SYS_pwrite64}, EDQUOT, FileProblem::DiskFull},
        DiskFault{"RenameInputOutputError",
                  {SYS_rename, SYS_renameat, SYS_renameat2},
                  EIO,
                  FileProblem::IoError}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file that is there but was not read: the start values are shown, and the player's bytes are
// kept as ".bak" before the first save replaces them; later saves keep that copy.
struct UnreadCase {
    const char* Name;
    std::string Bytes;
    fs::perms Mode;
    FileProblem Problem;
};

void PrintTo(const UnreadCase& c, std::ostream* out) {
    *out << c.Name;
}

class UnreadFiles : public ::testing::TestWithParam<UnreadCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(UnreadFiles, AreKeptAsBackupByTheFirstSave) {
    const UnreadCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Bytes);
    ScratchFolder::write("rec/ypl.cfg.bak", "an older backup");
    fs::permissions(SettingFilePath, c.Mode);

    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        Setting = SettingRecord{};
        if (LoadSetting() || SettingLoadProblem() != c.Problem || !(Setting == SettingRecord{}))
            return 2;
        Setting = FullRecord();
        if (!SaveSetting())
            return 3;
        Setting.Effect = 0;
        return SaveSetting() ? 0 : 4;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(result.Status, 0) << "2: loaded wrongly, 3 and 4: a save failed";
    fs::permissions("rec/ypl.cfg.bak", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), c.Bytes);
    SettingRecord last = FullRecord();
    last.Effect = 0;
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), TextOf(last));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadFiles,
    ::testing::Values(UnreadCase{"ByteOrderMark", "\xef\xbb\xbf" + Old, fs::perms(0644),
                                 FileProblem::NotSettings},
                      UnreadCase{"AnotherProgramsFile", "[Settings]\r\nvolume=3\r\n",
                                 fs::perms(0644), FileProblem::NotSettings},
                      UnreadCase{"Empty", "", fs::perms(0644), FileProblem::NotSettings},
                      UnreadCase{"NoReadPermission", Old, fs::perms(0200),
                                 FileProblem::NoPermission}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Fault, UnreadFileInAReadOnlyFolderIsNeverOverwritten) {
    ScratchFolder::write(SettingFilePath, "\xef\xbb\xbf" + Old);
    fs::permissions("rec", fs::perms(0555));
    const ChildResult result = RunAsPlayer(folder.path(), [] { return LoadThenSave() ? 1 : 0; });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result.Status, 0) << "the save went through";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), "\xef\xbb\xbf" + Old);
}

TEST_F(Fault, FifoIsNeitherWaitedForNorReplaced) {
    ASSERT_EQ(::mkfifo(SettingFilePath, 0644), 0);
    const ChildResult result = RunInChild([] {
        ::alarm(10); // a load that waits for a writer ends here, failing the test
        if (LoadSetting() || SettingLoadProblem() != FileProblem::NotRegularFile)
            return 2;
        Setting = FullRecord();
        if (SaveSetting() || SettingSaveProblem() != FileProblem::NotRegularFile)
            return 3;
        return 0;
    });
    EXPECT_EQ(result.Status, 0) << "-1: blocked, 2: loaded, 3: saved";
    EXPECT_TRUE(fs::is_fifo(SettingFilePath));
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

TEST_F(Fault, ChangedOnDiskSinceLoadedOrSaved) {
    // Nothing there at the load; another program then creates the file.
    LoadSetting();
    EXPECT_FALSE(SettingFileChanged());
    ScratchFolder::write(SettingFilePath, Old);
    EXPECT_TRUE(SettingFileChanged());

    LoadSetting();
    EXPECT_FALSE(SettingFileChanged());
    ScratchFolder::write(SettingFilePath, Old); // the same bytes again: no change
    EXPECT_FALSE(SettingFileChanged());
    ScratchFolder::write(SettingFilePath, Header + "WINDOW:Enable\r\n");
    EXPECT_TRUE(SettingFileChanged());

    // This run's own saves are what it knows from then on.
    ASSERT_TRUE(SaveSetting());
    EXPECT_FALSE(SettingFileChanged());
    ASSERT_TRUE(SaveSetting());
    EXPECT_FALSE(SettingFileChanged());
    fs::remove(SettingFilePath);
    EXPECT_TRUE(SettingFileChanged());
}

} // namespace
