// A file that can only be rewritten where it stands (its folder takes no new file, or a new file
// could not keep its owner): after any fault the file holds exactly the old or the new text, and
// the report says which, or where a copy of the old bytes waits.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "RecordText.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "SettingFile.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace fs = std::filesystem;

namespace {

const std::string Short = StartText;
const std::string Long = FullText;

// The file a save of the record writes: the cases save one of the two.
const std::string& TextOf(const SettingRecord& saved) {
    return saved == FullRecord() ? Long : Short;
}

// From the moment the old bytes are safe in the player's data folder, these calls fail.
SaveControl FailingFromCopyKept(const std::vector<long>& calls) {
    SaveControl control;
    if (!calls.empty())
        control.OnStep = [calls](SaveStep step) {
            if (step == SaveStep::CopyKept6i && !FailSystemCalls(calls, EIO))
                ::_exit(3);
        };
    return control;
}

enum class After {
    Old,
    New,
    NewWithFiller, // the new text, then spaces up to the old length: read as the new settings
    Either,
};

// Other settings, one byte longer than Short ("WINDOW:Disable" in place of "WINDOW:Enable").
const std::string Windowed = WithLine(StartText, "WINDOW:Disable");

struct InPlaceCase : NamedCase {
    std::string Before;
    SettingRecord Saved;
    std::vector<long> Failing;
    rlim_t FileSizeLimit; // 0: none
    FileProblem Problem;
    bool MayBeDamaged;
    After File;
};

// The new text followed by nothing but the filler the reader skips.
::testing::AssertionResult IsNewWithFiller(const std::string& now, const InPlaceCase& c) {
    const std::string text = TextOf(c.Saved);
    SettingRecord read;
    if (now.size() == c.Before.size() && now.compare(0, text.size(), text) == 0 &&
        now.find_first_not_of(' ', text.size()) == std::string::npos && ReadSetting(now, read) &&
        read == c.Saved)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the file holds \"" << now << "\"";
}

class InPlace : public ::testing::TestWithParam<InPlaceCase> {
  protected:
    ScratchFolder folder;
};

// The report a child saw, packed into its exit status: 0 the expected one, else what differed.
int SaveAndCompare(const InPlaceCase& c) {
    SettingFile file;
    LoadSetting(file);
    Setting = c.Saved;
    if (c.FileSizeLimit) {
        const rlimit limit{c.FileSizeLimit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    const bool saved = SaveSetting(file, FailingFromCopyKept(c.Failing));
    const FileReport& report = file.SaveReport();
    if (saved != (c.Problem == FileProblem::None) || report.Problem != c.Problem)
        return 10 + int(report.Problem);
    if (report.MayBeDamaged != c.MayBeDamaged)
        return 4;
    if (report.MayBeDamaged && ScratchFolder::read(report.OldCopy) != c.Before)
        return 5;
    if (!report.ForeignLock.empty())
        return 6; // the player's own lock, where none can be made beside the file, is no one else's
    if (!saved && report.Subject != SettingFilePath)
        return 7;
    return 0;
}

// The data folder keeps a copy only when the report names it.
std::size_t CopiesKept() {
    return ScratchFolder::copiesInData().size();
}

TEST_P(InPlace, FileIsTheOldOrTheNewTextAndTheReportSaysWhich) {
    const InPlaceCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Before);
    struct stat before;
    ASSERT_EQ(::stat(SettingFilePath, &before), 0);

    const ChildResult result = RunAsPlayerInPlace(folder.path(), [&] { return SaveAndCompare(c); });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_NE(result.Status, 3) << "system calls cannot be made to fail here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem reported, 4: damage, 5: the copy, "
                                   "6: another's lock told, 7: the file not named";
    const std::string now = ScratchFolder::read(SettingFilePath);
    switch (c.File) {
    case After::Old:
        EXPECT_EQ(now, c.Before);
        break;
    case After::New:
        EXPECT_EQ(now, TextOf(c.Saved));
        break;
    case After::NewWithFiller:
        EXPECT_TRUE(IsNewWithFiller(now, c));
        break;
    case After::Either:
        EXPECT_TRUE(now == c.Before || now == TextOf(c.Saved)) << now;
        break;
    }
    struct stat after;
    ASSERT_EQ(::stat(SettingFilePath, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(CopiesKept(), c.MayBeDamaged ? 1u : 0u);
}

// Shorter texts are written with filler up to the old length, then cut: a kill or a failed cut
// in between leaves the new settings.
const InPlaceCase InPlaceCases[] = {
    {"LongerTextIsWritten", Short, FullRecord(), {}, 0, FileProblem::None, false, After::New},
    {"ShorterTextIsWrittenAndCut",
     Long,
     SettingRecord{},
     {},
     0,
     FileProblem::None,
     false,
     After::New},
    {"OneByteShorterIsWrittenAndCut",
     Windowed,
     SettingRecord{},
     {},
     0,
     FileProblem::None,
     false,
     After::New},
    {"ShorterTextWhoseCutFailsKeepsTheFiller",
     Long,
     SettingRecord{},
     {SYS_ftruncate},
     0,
     FileProblem::None,
     false,
     After::NewWithFiller},
    {"FileSizeLimitBelowTheText",
     Short,
     FullRecord(),
     {},
     Long.size() - 20,
     FileProblem::FileSizeLimit,
     false,
     After::Old},
    // The filler up to the old length is over the limit too.
    {"FileSizeLimitBelowTheOldText",
     Long,
     SettingRecord{},
     {},
     Long.size() - 20,
     FileProblem::FileSizeLimit,
     false,
     After::Old},
    {"WriteFails",
     Short,
     FullRecord(),
     {SYS_pwrite64, SYS_write},
     0,
     FileProblem::IoError,
     false,
     After::Old},
    {"TruncateFailsButIsNotNeeded",
     Short,
     FullRecord(),
     {SYS_ftruncate},
     0,
     FileProblem::None,
     false,
     After::New},
    {"SyncFailsAndSoDoesPuttingBack",
     Short,
     FullRecord(),
     {SYS_fsync},
     0,
     FileProblem::IoError,
     true,
     After::Old},
    {"SyncAndTruncateFail",
     Short,
     FullRecord(),
     {SYS_fsync, SYS_ftruncate},
     0,
     FileProblem::IoError,
     true,
     After::Either},
};

INSTANTIATE_TEST_SUITE_P(Faults, InPlace, ::testing::ValuesIn(InPlaceCases), ByCaseName());

// Killed after the padded write, before the cut: the game reads the new settings.
TEST(InPlaceKill, BeforeTheCutLeavesTheNewSettings) {
    ScratchFolder folder;
    SettingFile file;
    ScratchFolder::write(SettingFilePath, Long);
    const ChildResult killed = RunAsPlayerInPlace(folder.path(), [&] {
        LoadSetting(file);
        Setting = SettingRecord{};
        SaveControl control;
        control.OnStep = [&](SaveStep step) {
            if (step == SaveStep::Written8i)
                ::raise(SIGKILL);
        };
        SaveSetting(file, control);
        return 5;
    });
    if (killed.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(killed.Status, -1) << "the save never reached the step";
    const InPlaceCase c{"", Long, SettingRecord{}, {}, 0, FileProblem::None, false, After::New};
    EXPECT_TRUE(IsNewWithFiller(ScratchFolder::read(SettingFilePath), c));
}

// The game rewrites the file (truncating it, without a lock) while a save rewrites it in place:
// the file ends as the save wrote it, or the player is told, decides, and the file then holds
// the save's text. What the game wrote after the save's bytes is never cut, nor padded: it is
// left whole, and where the game wrote in the moment before the cut, which no read can see, the
// player is told that the file may be damaged and where the old bytes wait.
struct WriterCase : NamedCase {
    std::string Before;
    SettingRecord Saved;
    std::string Game;       // what the game writes
    const char* BeforeCall; // the primitive on the settings file before which it writes, or
                            // nullptr: once the save has checked its bytes (9i)
    bool Told;
    bool LeftWhole;    // told, the file then holds the game's text
    bool MayBeDamaged; // ... or may not, and the report names the copy of the old bytes
};

class InPlaceWriter : public ::testing::TestWithParam<WriterCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(InPlaceWriter, EndsAsTheSaveWroteItOrIsTold) {
    const WriterCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Before);
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [&] {
        WatchedFileSystem watched;
        SettingFile file(watched);
        SettingRecord record;
        file.Load(record);
        bool wrote = false;
        const auto gameWrites = [&] {
            ScratchFolder::write(SettingFilePath, c.Game);
            wrote = true;
        };
        watched.Fault = [&](const FsCall& call) {
            if (!wrote && c.BeforeCall && call.Name == c.BeforeCall && call.Path == SettingFilePath)
                gameWrites();
            return FsError::None;
        };
        SaveControl control;
        control.OnStep = [&](SaveStep step) {
            if (!wrote && !c.BeforeCall && step == SaveStep::Checked9i)
                gameWrites();
        };
        const bool saved = file.Save(c.Saved, control);
        const FileReport& report = file.SaveReport();
        if (!wrote)
            return 4;
        if (saved == c.Told)
            return 1;
        if (c.Told && report.Problem != FileProblem::ChangedOnDisk)
            return 10 + int(report.Problem);
        if (c.LeftWhole && ScratchFolder::read(SettingFilePath) != c.Game)
            return 5;
        if (report.MayBeDamaged != c.MayBeDamaged ||
            (c.MayBeDamaged && ScratchFolder::read(report.OldCopy) != c.Before))
            return 6;
        if (c.Told) {
            file.AgreeToReplaceChanged();
            if (!file.Save(c.Saved))
                return 3;
        }
        return 0;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: told wrongly, 10 + the problem, 3: the second save, "
                                   "4: the game never wrote, 5: the game's text not left whole, "
                                   "6: damage or the copy not told";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), TextOf(c.Saved));
}

// The game's other settings, longer than either text; shorter than the save's; the save's own
// text and more lines; a settings text with zero bytes (a write cut short leaves them).
const std::string LongerGame = Windowed + std::string(4, ' ') + "REPLAY:0123456789\r\n" +
                               "REPLAY:0123456789\r\nREPLAY:0123456789\r\n" +
                               "REPLAY:0123456789\r\nREPLAY:0123456789\r\n";
const std::string ShorterGame = "YPL20XP:Setting\r\nWINDOW:Disable\r\nEFFECT:1\r\n";
const std::string SavesAndMore = Short + "M@IL[player@example.jp]\r\nSCRFONT[gothic]\r\n";
const std::string WithZeroBytes = Short + std::string("\0\0\0\r\n", 5);

INSTANTIATE_TEST_SUITE_P(
    Moments, InPlaceWriter,
    ::testing::Values(
        WriterCase{"BeforeTheWrite", Short, FullRecord(), LongerGame, "WriteFromStart", false,
                   false, false},
        WriterCase{"AfterTheWrite", Short, FullRecord(), LongerGame, "Sync", true, true, false},
        WriterCase{"AfterTheReadBack", Long, SettingRecord{}, LongerGame, "Truncate", true, false,
                   true},
        WriterCase{"ShorterAfterTheCheckWithNothingToCut", Short, FullRecord(), ShorterGame,
                   nullptr, true, true, false},
        WriterCase{"BeginningWithTheSavesText", Long, SettingRecord{}, SavesAndMore, "Sync", true,
                   true, false},
        WriterCase{"WithZeroBytes", Short, FullRecord(), WithZeroBytes, "Sync", true, true, true}),
    ByCaseName());

// A file of another owner that the player may write: a new file could not keep its owner, so it
// is rewritten in place, a longer text as a shorter one.
TEST(InPlaceOwner, FileOfAnotherOwnerIsRewrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another owner";
    for (const bool longer : {true, false}) {
        SCOPED_TRACE(longer ? "longer" : "shorter");
        ScratchFolder folder;
        SettingFile file;
        ScratchFolder::write(SettingFilePath, longer ? Short : Long);
        GiveToPlayer(folder.path());
        ASSERT_EQ(::chown(SettingFilePath, 0, Nobody), 0);
        ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
        const ChildResult result = RunInChild([&] {
            if (!BecomePlayer())
                return ChildCannotDrop;
            LoadSetting(file);
            Setting = longer ? FullRecord() : SettingRecord{};
            return SaveSetting(file) ? 0 : 10 + int(file.SaveReport().Problem);
        });
        EXPECT_EQ(result.Status, 0) << "10 + the problem";
        EXPECT_EQ(ScratchFolder::read(SettingFilePath), longer ? Long : Short);
        struct stat info;
        ASSERT_EQ(::stat(SettingFilePath, &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
    }
}

} // namespace
