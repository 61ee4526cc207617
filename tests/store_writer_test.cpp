// The writer's exact bytes, the round trip, its refusals and its behaviour under real faults.
#include "CaseTable.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include "ChildProcess.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Each test starts as the program does: the (missing) file loaded, then the start values.
class Writer : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadSetting(file);
        Setting = SettingRecord{};
    }
    ScratchFolder folder;
    SettingFile file;
};

TEST_F(Writer, StartValuesGiveTheElevenLineFile) {
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), StartText);
}

TEST_F(Writer, FullRecordGivesTheThirteenLineFile) {
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
}

TEST_F(Writer, OddNumbersAreWrittenAsTheGameExpects) {
    Setting.AutoSave = 2; // only 1 counts as on
    Setting.Effect = -3;
    Setting.Rate = 12345; // unknown rates fall back to the middle index
    std::string text;
    ASSERT_TRUE(ComposeSetting(Setting, text));
    EXPECT_NE(text.find("AUTOSAVE:Disable\r\n"), std::string::npos);
    EXPECT_NE(text.find("EFFECT:-3\r\n"), std::string::npos);
    EXPECT_NE(text.find("RATE:1\r\n"), std::string::npos);
}

TEST_F(Writer, LoadSaveLoadKeepsTheRecordAndDropsUnknownLines) {
    ScratchFolder::write(SettingFilePath, "YPL20XP:Setting extra\r\nREPLAY:1\r\nPASSWORD:x\r\n"
                                          "debug mode\r\nUNKNOWN:1\r\n" +
                                              FullText.substr(17));
    ASSERT_TRUE(LoadSetting(file));
    const SettingRecord loaded = Setting;
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);

    Setting = SettingRecord{};
    ASSERT_TRUE(LoadSetting(file));
    EXPECT_EQ(Setting, loaded);
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
}

TEST_F(Writer, RefusesATextHoldingALineFeed) {
    ScratchFolder::write(SettingFilePath, FullText);
    const char* smuggled[] = {"a@b\nWINDOW:Enable", "x\ny"};
    for (int field = 0; field < 2; ++field) {
        SCOPED_TRACE(field);
        Setting = SettingRecord{};
        std::strcpy(field == 0 ? Setting.Mail : Setting.ScrFont, smuggled[field]);
        EXPECT_FALSE(SaveSetting(file));
        EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
        EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
    }
}

TEST(WriterRefusal, NeverCreatesTheRecFolder) {
    ScratchFolder folder(/*withRec=*/false);
    SettingFile file;
    Setting = SettingRecord{};
    EXPECT_FALSE(SaveSetting(file));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::FolderMissing);
    EXPECT_FALSE(fs::exists("rec"));
}

TEST_F(Writer, ClearsAnInterruptedSaveAndNothingElse) {
    ScratchFolder::write(SettingFilePath, FullText);
    ScratchFolder::write("rec/ypl.cfg.yplconfig-saving", FullText);        // an earlier version's
    ScratchFolder::write("rec/ypl.cfg.yplconfig-saving-x7Gq2p", FullText); // this one's
    ScratchFolder::write("rec/ypl.cfg.backup", FullText);
    ScratchFolder::write("rec/ypl.cfg.AbC123", FullText);
    ASSERT_TRUE(LoadSetting(file));
    Setting = SettingRecord{};
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_FALSE(fs::exists("rec/ypl.cfg.yplconfig-saving"));
    EXPECT_FALSE(fs::exists("rec/ypl.cfg.yplconfig-saving-x7Gq2p"));
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.backup"), FullText);
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.AbC123"), FullText);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), StartText);
}

#ifndef _WIN32 // POSIX permissions and limits; Windows has its own faults (store_windows_test)

TEST_F(Writer, KeepsTheFilesPermissions) {
    ScratchFolder::write(SettingFilePath, FullText);
    fs::permissions(SettingFilePath, fs::perms(0640));
    ASSERT_TRUE(LoadSetting(file));
    Setting = SettingRecord{};
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(fs::status(SettingFilePath).permissions(), fs::perms(0640));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), StartText);
}

// A player who may not write the file: refused, and the old file stays whole. A folder that
// takes no new file while the file itself may be written: the file is written where it stands
// (here with a longer text, the one way that cannot leave it half old, half new).
struct PermissionCase : NamedCase {
    fs::perms File;
    fs::perms Folder;
    bool Saved;
};

class WriterPermission : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(WriterPermission, SavesOnlyWhereThePlayerMayWrite) {
    ScratchFolder folder;
    SettingFile file;
    ScratchFolder::write(SettingFilePath, StartText);
    fs::permissions(SettingFilePath, GetParam().File);
    fs::permissions("rec", GetParam().Folder);

    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        LoadSetting(file);
        Setting = FullRecord();
        const bool saved = SaveSetting(file);
        return saved == (file.SaveReport().Problem == FileProblem::None) ? int(saved) : 2;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result.Status, int(GetParam().Saved));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), GetParam().Saved ? FullText : StartText);
    EXPECT_EQ(fs::status(SettingFilePath).permissions(), GetParam().File);
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, WriterPermission,
                         ::testing::Values(PermissionCase{"ReadOnlyFile", fs::perms(0444),
                                                          fs::perms(0755), false},
                                           PermissionCase{"ReadOnlyFileAndFolder", fs::perms(0444),
                                                          fs::perms(0555), false},
                                           PermissionCase{"ReadOnlyFolderWritesInPlace",
                                                          fs::perms(0644), fs::perms(0555), true}),
                         ByCaseName());

// The disk fills up in mid-write, here through a file-size limit, with the signal such a limit
// sends at its default: the save fails as a full disk, and the old file is untouched.
TEST(WriterFault, FileSizeLimitInMidWriteKeepsTheOldFile) {
    ScratchFolder folder;
    SettingFile file;
    ScratchFolder::write(SettingFilePath, StartText);
    ASSERT_TRUE(LoadSetting(file));
    Setting = FullRecord();

    const ChildResult result = RunInChild([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64}; // less than the new text
        ::setrlimit(RLIMIT_FSIZE, &limit);
        if (SaveSetting(file))
            return 1;
        return file.SaveReport().Problem == FileProblem::FileSizeLimit ? 0 : 2;
    });
    EXPECT_EQ(result.Status, 0) << "1: reported success, 2: another problem, -1: killed";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), StartText);
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

#endif

} // namespace
