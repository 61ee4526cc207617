// A file that can only be rewritten where it stands (its folder takes no new file, or a new file
// could not keep its owner): after any fault the file holds exactly the old or the new text, and
// the report says which, or where a copy of the old bytes waits.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "RecordText.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace fs = std::filesystem;

namespace {

const std::string Short = TextOf(SettingRecord{});
const std::string Long = TextOf(FullRecord());

std::vector<long> FaultCalls;

// From the moment the old bytes are safe in the player's data folder, these calls fail.
void FailFromCopyKept(SaveStep step) {
    if (step == SaveStep::CopyKept && !FailSystemCalls(FaultCalls, EIO))
        ::_exit(3);
}

enum class After { Old, New, Either };

struct InPlaceCase : NamedCase {
    std::string Before;
    SettingRecord Saved;
    std::vector<long> Failing;
    rlim_t FileSizeLimit; // 0: none
    FileProblem Problem;
    bool MayBeDamaged;
    After File;
};

class InPlace : public ::testing::TestWithParam<InPlaceCase> {
  protected:
    ScratchFolder folder;
};

// The report a child saw, packed into its exit status: 0 the expected one, else what differed.
int SaveAndCompare(const InPlaceCase& c) {
    LoadSetting();
    Setting = c.Saved;
    FaultCalls = c.Failing;
    SaveStepHook = c.Failing.empty() ? nullptr : FailFromCopyKept;
    if (c.FileSizeLimit) {
        const rlimit limit{c.FileSizeLimit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const bool saved = SaveSetting();
    const FileReport& report = SettingSaveReport();
    if (saved != (c.Problem == FileProblem::None) || report.Problem != c.Problem)
        return 10 + int(report.Problem);
    if (report.MayBeDamaged != c.MayBeDamaged)
        return 4;
    if (report.MayBeDamaged && ScratchFolder::read(report.OldCopy) != c.Before)
        return 5;
    return 0;
}

// The data folder keeps a copy only when the report names it.
std::size_t CopiesKept() {
    if (!fs::exists("data/yplconfig"))
        return 0;
    return std::size_t(std::distance(fs::directory_iterator("data/yplconfig"), {}));
}

TEST_P(InPlace, FileIsTheOldOrTheNewTextAndTheReportSaysWhich) {
    const InPlaceCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Before);
    fs::permissions("rec", fs::perms(0555));
    struct stat before;
    ASSERT_EQ(::stat(SettingFilePath, &before), 0);

    const ChildResult result = RunAsPlayer(folder.path(), [&] { return SaveAndCompare(c); });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_NE(result.Status, 3) << "system calls cannot be made to fail here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem reported, 4: damage, 5: the copy";
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    const std::string now = ScratchFolder::read(SettingFilePath);
    const std::string expected = c.File == After::New ? TextOf(c.Saved) : c.Before;
    if (c.File == After::Either) {
        EXPECT_TRUE(now == c.Before || now == TextOf(c.Saved)) << now;
    } else {
        EXPECT_EQ(now, expected);
    }
    struct stat after;
    ASSERT_EQ(::stat(SettingFilePath, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(CopiesKept(), c.MayBeDamaged ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, InPlace,
                         ::testing::Values(InPlaceCase{"LongerTextIsWritten",
                                                       Short,
                                                       FullRecord(),
                                                       {},
                                                       0,
                                                       FileProblem::None,
                                                       false,
                                                       After::New},
                                           InPlaceCase{"ShorterTextIsRefused",
                                                       Long,
                                                       SettingRecord{},
                                                       {},
                                                       0,
                                                       FileProblem::ShorterInPlace,
                                                       false,
                                                       After::Old},
                                           InPlaceCase{"FileSizeLimitBelowTheText",
                                                       Short,
                                                       FullRecord(),
                                                       {},
                                                       Long.size() - 20,
                                                       FileProblem::DiskFull,
                                                       false,
                                                       After::Old},
                                           InPlaceCase{"WriteFails",
                                                       Short,
                                                       FullRecord(),
                                                       {SYS_pwrite64, SYS_write},
                                                       0,
                                                       FileProblem::IoError,
                                                       false,
                                                       After::Old},
                                           InPlaceCase{"TruncateFailsButIsNotNeeded",
                                                       Short,
                                                       FullRecord(),
                                                       {SYS_ftruncate},
                                                       0,
                                                       FileProblem::None,
                                                       false,
                                                       After::New},
                                           InPlaceCase{"SyncFailsAndSoDoesPuttingBack",
                                                       Short,
                                                       FullRecord(),
                                                       {SYS_fsync},
                                                       0,
                                                       FileProblem::IoError,
                                                       true,
                                                       After::Old},
                                           InPlaceCase{"SyncAndTruncateFail",
                                                       Short,
                                                       FullRecord(),
                                                       {SYS_fsync, SYS_ftruncate},
                                                       0,
                                                       FileProblem::IoError,
                                                       true,
                                                       After::Either}),
                         ByCaseName());

// A file of another owner that the player may write: a new file could not keep its owner, so it
// is rewritten in place, under the same rule.
TEST(InPlaceOwner, FileOfAnotherOwnerIsRewrittenInPlaceUnderTheSameRule) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another owner";
    for (const bool longer : {true, false}) {
        SCOPED_TRACE(longer ? "longer" : "shorter");
        ScratchFolder folder;
        ScratchFolder::write(SettingFilePath, longer ? Short : Long);
        GiveToPlayer(folder.path());
        ASSERT_EQ(::chown(SettingFilePath, 0, Nobody), 0);
        ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
        const ChildResult result = RunInChild([&] {
            if (!BecomePlayer())
                return ChildCannotDrop;
            LoadSetting();
            Setting = longer ? FullRecord() : SettingRecord{};
            if (SaveSetting() != longer)
                return 1;
            return longer || SettingSaveProblem() == FileProblem::ShorterInPlace ? 0 : 2;
        });
        EXPECT_EQ(result.Status, 0);
        EXPECT_EQ(ScratchFolder::read(SettingFilePath), Long); // written, or refused and kept
        struct stat info;
        ASSERT_EQ(::stat(SettingFilePath, &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
    }
}

} // namespace
