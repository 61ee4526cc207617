// The settings file in the folders players really have: links, planted names, other owners,
// failing disks, files that could not be read, FIFOs, and other programs writing the same file.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace {

const std::string Header = "YPL20XP:Setting\r\n";
const std::string Old = Header + "WINDOW:Disable\r\nEFFECT:2\r\n";

const std::string New = FullText;

class Fault : public ::testing::Test {
  protected:
    void SetUp() override { Setting = SettingRecord{}; }
    // Loads what is there, then saves the full record.
    bool LoadThenSave() {
        LoadSetting(file);
        Setting = FullRecord();
        return SaveSetting(file);
    }
    ScratchFolder folder;
    SettingFile file;
};

// A link in the game's folder: its target is replaced, atomically and beside itself, and the
// link stays a link.
struct LinkCase : NamedCase {
    std::vector<std::pair<std::string, std::string>> Links; // (name, what it points to)
    bool TargetExists;
};

class Links : public ::testing::TestWithParam<LinkCase> {
  protected:
    ScratchFolder folder;
    SettingFile file;
};

TEST_P(Links, SaveReplacesTheTargetAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    const std::string target = "elsewhere/real.cfg";
    fs::create_directory("elsewhere");
    if (c.TargetExists)
        ScratchFolder::write(target, Old);
    for (const auto& [name, pointsTo] : c.Links) {
        fs::create_directories(fs::path(name).parent_path());
        fs::create_symlink(pointsTo == "absolute" ? (folder.path() / target).string() : pointsTo,
                           name);
    }
    Setting = SettingRecord{};

    EXPECT_EQ(LoadSetting(file), c.TargetExists);
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file)) << int(file.SaveReport().Problem);
    EXPECT_TRUE(fs::is_symlink(SettingFilePath));
    EXPECT_EQ(ScratchFolder::read(target), New);
    // The save's lock lies beside the file it replaces, where every name for it leads.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("elsewhere"))
        if (!entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{BaseName(LockFileBeside(target)), "real.cfg"}));
    EXPECT_FALSE(fs::exists(LockFileBeside(SettingFilePath)));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Links,
    ::testing::Values(
        LinkCase{"Relative", {{"rec/ypl.cfg", "../elsewhere/real.cfg"}}, true},
        LinkCase{"Absolute", {{"rec/ypl.cfg", "absolute"}}, true},
        LinkCase{"Chain",
                 {{"rec/middle.cfg", "../elsewhere/real.cfg"}, {"rec/ypl.cfg", "middle.cfg"}},
                 true},
        // Each link's target is relative to the folder that link is in, not the first one's.
        LinkCase{"ChainThroughAnotherFolder",
                 {{"elsewhere/inner/middle.cfg", "../real.cfg"},
                  {"rec/ypl.cfg", "../elsewhere/inner/middle.cfg"}},
                 true},
        LinkCase{"DanglingCreatesItsTarget", {{"rec/ypl.cfg", "../elsewhere/real.cfg"}}, false}),
    ByCaseName());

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
struct DiskFault : NamedCase {
    std::vector<long> Calls;
    int Error;
    FileProblem Problem;
};

class DiskFaults : public ::testing::TestWithParam<DiskFault> {
  protected:
    ScratchFolder folder;
    SettingFile file;
};

TEST_P(DiskFaults, FailTheSaveAndKeepTheOldFile) {
    const DiskFault& c = GetParam();
    ScratchFolder::write(SettingFilePath, Old);
    Setting = SettingRecord{};
    ASSERT_TRUE(LoadSetting(file));
    Setting = FullRecord();

    const ChildResult result = RunInChild([&] {
        if (!FailSystemCalls(c.Calls, c.Error))
            return 3;
        if (SaveSetting(file))
            return 1;
        return file.SaveReport().Problem == c.Problem ? 0 : 2;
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
    ByCaseName());

// A file that is there but was not read: the start values are shown, and the player's bytes are
// kept beside it before the first save replaces them, never over an earlier backup; the new file
// can be read by its owner, so the next run reads it.
struct UnreadCase : NamedCase {
    std::string Bytes;
    fs::perms Mode;
    FileProblem Problem;
};

class UnreadFiles : public ::testing::TestWithParam<UnreadCase> {
  protected:
    ScratchFolder folder;
    SettingFile file;
};

TEST_P(UnreadFiles, AreKeptBesideAnEarlierBackupAndTheNextRunReadsTheNewFile) {
    const UnreadCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Bytes);
    ScratchFolder::write("rec/ypl.cfg.bak", "an older backup");
    fs::permissions(SettingFilePath, c.Mode);

    const ChildResult first = RunAsPlayer(folder.path(), [&] {
        Setting = SettingRecord{};
        if (LoadSetting(file) || file.LoadReport().Problem != c.Problem ||
            !(Setting == SettingRecord{}))
            return 2;
        if (file.LoadReport().Backup != "rec/ypl.cfg.bak.1")
            return 3;
        Setting = FullRecord();
        if (!SaveSetting(file) || file.SaveReport().Backup != "rec/ypl.cfg.bak.1")
            return 4;
        Setting.Effect = 0;
        return SaveSetting(file) && file.SaveReport().Backup.empty() ? 0 : 5;
    });
    if (first.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(first.Status, 0) << "2: loaded wrongly, 3: told another backup, 4 and 5: a save";
    const ChildResult next = RunAsPlayer(folder.path(), [&] {
        Setting = SettingRecord{};
        return LoadSetting(file) && SaveSetting(file) && file.SaveReport().Backup.empty() ? 0 : 1;
    });
    EXPECT_EQ(next.Status, 0) << "the next run did not read the new file";
    fs::permissions("rec/ypl.cfg.bak.1", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), "an older backup");
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak.1"), c.Bytes);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), WithLine(FullText, "EFFECT:0"));
    EXPECT_EQ(ScratchFolder::strangersInRec().size(), 2u); // the two backups, nothing else
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadFiles,
    ::testing::Values(UnreadCase{"ByteOrderMark", "\xef\xbb\xbf" + Old, fs::perms(0644),
                                 FileProblem::NotSettings},
                      UnreadCase{"AnotherProgramsFile", "[Settings]\r\nvolume=3\r\n",
                                 fs::perms(0644), FileProblem::NotSettings},
                      UnreadCase{"Empty", "", fs::perms(0644), FileProblem::EmptyFile},
                      UnreadCase{"NoReadPermission", Old, fs::perms(0200),
                                 FileProblem::NoPermission}),
    ByCaseName());

TEST_F(Fault, FailedSaveOfAnUnreadFileLeavesTheEarlierBackupAndNoNewOne) {
    ScratchFolder::write(SettingFilePath, "[Settings]\r\n");
    ScratchFolder::write("rec/ypl.cfg.bak", "an older backup");
    const ChildResult result = RunInChild([&] {
        LoadSetting(file);
        Setting = FullRecord();
        if (!FailSystemCalls({SYS_rename, SYS_renameat, SYS_renameat2}, EIO))
            return 3;
        return SaveSetting(file) ? 1 : 0;
    });
    if (result.Status == 3)
        GTEST_SKIP() << "system calls cannot be made to fail here";
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), "[Settings]\r\n");
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), "an older backup");
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{"ypl.cfg.bak"});
}

// Whether to keep a backup is decided by what the file holds when it is replaced: an unread
// file that is touched, or made readable as the warning invites, while the window is open is
// still kept; where its bytes could not be compared, the player is asked first.
struct ChangedUnreadCase : NamedCase {
    fs::perms Mode;
    std::function<void()> Meanwhile;
    bool Asked;
};

class ChangedUnreadFiles : public ::testing::TestWithParam<ChangedUnreadCase> {
  protected:
    ScratchFolder folder;
    SettingFile file;
};

void Touch() {
    const timespec later[2] = {{0, UTIME_NOW}, {12345, 0}};
    ::utimensat(AT_FDCWD, SettingFilePath, later, 0);
}

// Within the same second: only the nanoseconds tell.
void TouchWithinTheSecond() {
    struct stat now;
    ::stat(SettingFilePath, &now);
    const timespec later[2] = {{0, UTIME_OMIT},
                               {now.st_mtim.tv_sec, (now.st_mtim.tv_nsec + 1) % 1'000'000'000}};
    ::utimensat(AT_FDCWD, SettingFilePath, later, 0);
}

TEST_P(ChangedUnreadFiles, AreKept) {
    const ChangedUnreadCase& c = GetParam();
    const std::string unread = "[Settings]\r\nvolume=3\r\n";
    ScratchFolder::write(SettingFilePath, unread);
    fs::permissions(SettingFilePath, c.Mode);
    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        LoadSetting(file);
        c.Meanwhile();
        Setting = FullRecord();
        const bool saved = SaveSetting(file);
        if (saved == c.Asked ||
            (c.Asked && file.SaveReport().Problem != FileProblem::ChangedOnDisk))
            return 2;
        if (c.Asked) {
            file.AgreeToReplaceChanged();
            if (!SaveSetting(file))
                return 3;
        }
        return file.SaveReport().Backup == "rec/ypl.cfg.bak" ? 0 : 4;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(result.Status, 0) << "2: asked wrongly, 3: the save failed, 4: not kept";
    fs::permissions("rec/ypl.cfg.bak", fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), unread);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), New);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedUnreadFiles,
    ::testing::Values(ChangedUnreadCase{"ReadableTouched", fs::perms(0644), Touch, false},
                      ChangedUnreadCase{"UnreadableTouched", fs::perms(0200), Touch, true},
                      ChangedUnreadCase{"UnreadableTouchedWithinTheSecond", fs::perms(0200),
                                        TouchWithinTheSecond, true},
                      ChangedUnreadCase{"MadeReadable", fs::perms(0200),
                                        [] { ::chmod(SettingFilePath, 0600); }, true}),
    ByCaseName());

TEST_F(Fault, UnreadFileInAReadOnlyFolderIsNeverOverwritten) {
    ScratchFolder::write(SettingFilePath, "\xef\xbb\xbf" + Old);
    fs::permissions("rec", fs::perms(0555));
    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        if (LoadThenSave() || file.SaveReport().Problem != FileProblem::BackupImpossible)
            return 1;
        return file.LoadReport().Backup.empty() ? 0 : 2; // no backup was promised
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result.Status, 0) << "1: the save went through, 2: a backup was promised";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), "\xef\xbb\xbf" + Old);
}

TEST_F(Fault, FifoIsNeitherWaitedForNorReplaced) {
    ASSERT_EQ(::mkfifo(SettingFilePath, 0644), 0);
    const ChildResult result = RunInChild([&] {
        ::alarm(10); // a load that waits for a writer ends here, failing the test
        if (LoadSetting(file) || file.LoadReport().Problem != FileProblem::NotRegularFile)
            return 2;
        Setting = FullRecord();
        if (SaveSetting(file) || file.SaveReport().Problem != FileProblem::NotRegularFile)
            return 3;
        return 0;
    });
    EXPECT_EQ(result.Status, 0) << "-1: blocked, 2: loaded, 3: saved";
    EXPECT_TRUE(fs::is_fifo(SettingFilePath));
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

// A save replaces only the file this run last loaded or saved; the player's agreement covers
// the file as it was found then, and no later one.
TEST_F(Fault, ReplacesOnlyTheFileLastLoadedSavedOrAgreedTo) {
    LoadSetting(file); // nothing there; another program then creates the file
    ScratchFolder::write(SettingFilePath, Old);
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::ChangedOnDisk);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Old);
    file.AgreeToReplaceChanged();
    ASSERT_TRUE(SaveSetting(file));

    ScratchFolder::write(SettingFilePath, StartText); // the same bytes again: no change
    ASSERT_TRUE(SaveSetting(file));

    ScratchFolder::write(SettingFilePath, Old);
    EXPECT_FALSE(SaveSetting(file));
    ScratchFolder::write(SettingFilePath, Header + "WINDOW:Enable\r\n"); // after the question
    file.AgreeToReplaceChanged();
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::ChangedOnDisk);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Header + "WINDOW:Enable\r\n");

    fs::remove(SettingFilePath);
    file.AgreeToReplaceChanged();
    EXPECT_FALSE(SaveSetting(file)); // removed since: that, too, is a change
    file.AgreeToReplaceChanged();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), StartText);
}

// Through a link only a settings file is written: a link to anything else (a shell start-up
// file) is refused, naming its target, and nothing is created beside that target.
TEST_F(Fault, LinkToAFileThatIsNotSettingsIsRefused) {
    const std::string profile = "export PATH=$HOME/bin:$PATH\n";
    fs::create_directory("home");
    ScratchFolder::write("home/.profile", profile);
    fs::create_symlink("../home/.profile", SettingFilePath);

    EXPECT_FALSE(LoadSetting(file));
    EXPECT_EQ(file.LoadReport().LinkTarget, "rec/../home/.profile");
    EXPECT_TRUE(file.LoadReport().Backup.empty());
    Setting = FullRecord();
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::LinkToOtherFile);
    EXPECT_EQ(file.SaveReport().Subject, "rec/../home/.profile");
    EXPECT_EQ(ScratchFolder::read("home/.profile"), profile);
    EXPECT_EQ(std::distance(fs::directory_iterator("home"), fs::directory_iterator()), 1);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
}

// Every extended attribute, the ACL among them, comes over to the new file, and the mode with
// them: another user the player let in can go on writing the file.
TEST_F(Fault, AclAndExtendedAttributesAreKept) {
    ScratchFolder::write(SettingFilePath, Old);
    fs::permissions(SettingFilePath, fs::perms(0640));
    const std::string acl = "setfacl -m u:65534:rw- " + std::string(SettingFilePath);
    ASSERT_EQ(std::system(acl.c_str()), 0) << "setfacl (Debian's acl) is needed";
    if (::setxattr(SettingFilePath, "user.origin", "game", 4, 0) != 0)
        GTEST_SKIP() << "this file system takes no user attributes";
    auto facl = [] {
        std::string text;
        std::FILE* out = ::popen("getfacl -cpn rec/ypl.cfg 2>/dev/null", "r");
        for (int c; (c = std::fgetc(out)) != EOF;)
            text += char(c);
        ::pclose(out);
        return text;
    };
    const std::string before = facl();
    struct stat old;
    ASSERT_EQ(::stat(SettingFilePath, &old), 0);

    ASSERT_TRUE(LoadThenSave());
    struct stat now;
    ASSERT_EQ(::stat(SettingFilePath, &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "replaced whole, not rewritten in place";
    EXPECT_EQ(facl(), before);
    EXPECT_NE(before.find("user:65534:rw-"), std::string::npos);
    EXPECT_EQ(now.st_mode, old.st_mode);
    char value[16] = {};
    EXPECT_EQ(::getxattr(SettingFilePath, "user.origin", value, sizeof value), 4);
    EXPECT_STREQ(value, "game");
}

// A default ACL on the folder gives a new file an access ACL: where the old file had none, the new
// one has none either, and its mode is the old one's.
TEST_F(Fault, FolderDefaultAclIsNotAddedToTheNewFile) {
    ScratchFolder::write(SettingFilePath, Old);
    fs::permissions(SettingFilePath, fs::perms(0640));
    ASSERT_EQ(std::system("setfacl -d -m u:65534:rw- rec"), 0) << "setfacl (Debian's acl)";
    ASSERT_TRUE(LoadThenSave());
    std::string acl(64, '\0');
    EXPECT_LT(::getxattr(SettingFilePath, "system.posix_acl_access", acl.data(), acl.size()), 0)
        << "the new file has an access ACL";
    struct stat now;
    ASSERT_EQ(::stat(SettingFilePath, &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
}

// Names the real cause and the real file: a folder at the backup name, links in a loop, a link
// whose path is longer than the system takes, a folder that cannot be listed.
TEST_F(Fault, FolderAtTheBackupNameIsPassedOver) {
    ScratchFolder::write(SettingFilePath, "[Settings]\r\n");
    fs::create_directory("rec/ypl.cfg.bak");
    EXPECT_FALSE(LoadSetting(file));
    EXPECT_EQ(file.LoadReport().Backup, "rec/ypl.cfg.bak.1");
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Backup, "rec/ypl.cfg.bak.1");
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak.1"), "[Settings]\r\n");
    EXPECT_TRUE(fs::is_directory("rec/ypl.cfg.bak"));
}

TEST(FaultNames, LinksInALoopAtTheFolder) {
    ScratchFolder folder(/*withRec=*/false);
    SettingFile file;
    fs::create_symlink("loop", "rec");
    fs::create_symlink("rec", "loop");
    Setting = SettingRecord{};
    EXPECT_FALSE(LoadSetting(file));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::LinkLoop);
    EXPECT_EQ(file.LoadReport().Subject, "rec");
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::LinkLoop);
    EXPECT_EQ(file.SaveReport().Subject, "rec");
}

TEST_F(Fault, LinkLongerThanThePathLimit) {
    ScratchFolder::write("rec/real.cfg", "[Settings]\r\n");
    std::string longWay;
    while (longWay.size() + 9 < 4095)
        longWay += "./";
    longWay += std::string(4095 - 8 - longWay.size(), '/') + "real.cfg"; // the longest link
    ASSERT_EQ(::symlink(longWay.c_str(), SettingFilePath), 0);
    EXPECT_FALSE(LoadSetting(file));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::NameTooLong);
    EXPECT_EQ(file.LoadReport().Subject, SettingFilePath);
    EXPECT_TRUE(file.LoadReport().Backup.empty());
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::NameTooLong);
    EXPECT_EQ(file.SaveReport().Subject, SettingFilePath);
    EXPECT_EQ(ScratchFolder::read("rec/real.cfg"), "[Settings]\r\n");
}

// "REC/" holds "YPL.CFG" but may not be listed: the file cannot be found in its case, so that is
// a load problem naming the folder, and no second file "REC/ypl.cfg" is created.
TEST(FaultNames, FolderThatCannotBeListedHidesTheFile) {
    ScratchFolder folder(/*withRec=*/false);
    SettingFile file;
    fs::create_directory("REC");
    ScratchFolder::write("REC/YPL.CFG", Old);
    fs::permissions("REC", fs::perms(0311));
    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        Setting = SettingRecord{};
        if (LoadSetting(file) || file.LoadReport().Problem != FileProblem::FolderUnlistable ||
            file.LoadReport().Subject != "REC")
            return 2;
        Setting = FullRecord();
        if (SaveSetting(file) || file.SaveReport().Problem != FileProblem::FolderUnlistable)
            return 3;
        return 0;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    fs::permissions("REC", fs::perms(0755));
    EXPECT_EQ(result.Status, 0) << "2: the load, 3: the save";
    EXPECT_EQ(std::distance(fs::directory_iterator("REC"), fs::directory_iterator()), 1);
    EXPECT_EQ(ScratchFolder::read("REC/YPL.CFG"), Old);
}

} // namespace
