// What a save does that leaves nothing on disk to look at afterwards, watched call by call: the
// copy of the old bytes is durable before the file is rewritten in place, the folder is synced
// after the replacement, and a file that is no longer the one checked is not rewritten.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "PlayerHome.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "SettingFile.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string Short = StartText;
const std::string Long = FullText;

// Loads what is there and saves the full record through the watched file system.
bool LoadThenSave(WatchedFileSystem& watched, FileProblem& problem) {
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    watched.Calls.clear();
    const bool saved = file.Save(FullRecord());
    problem = file.SaveReport().Problem;
    return saved;
}

TEST(SaveSteps, FolderIsSyncedAfterTheReplacement) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Short);
    WatchedFileSystem watched;
    FileProblem problem;
    ASSERT_TRUE(LoadThenSave(watched, problem));
    const int replaced = watched.find("Replace", SettingFilePath);
    ASSERT_GE(replaced, 0);
    EXPECT_GT(watched.find("SyncFolder", "rec"), replaced);
    EXPECT_LT(watched.find("Sync", "rec/ypl.cfg.yplconfig-saving"), replaced);
}

// In place (rec/ may not be written): the copy is synced before the file is opened to be
// rewritten, so that a crash in between still has the old bytes.
TEST(SaveSteps, InPlaceCopyIsDurableBeforeTheRewrite) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Short);
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [] {
        WatchedFileSystem watched;
        FileProblem problem;
        if (!LoadThenSave(watched, problem))
            return 10 + int(problem);
        const std::string copies = PlayerDataFolder() + "/ypl.cfg.before-saving";
        const int synced = watched.find("Sync", copies);
        const int opened = watched.find("OpenToRewrite", SettingFilePath);
        if (synced < 0 || opened < 0)
            return 2;
        return synced < opened ? 0 : 3;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem, 2: no sync or no rewrite, 3: out of order";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Long);
}

// Another file put at the name between the check and the rewrite (the system reports another
// identity for the file opened) is left alone, and the copy goes with the save.
TEST(SaveSteps, InPlaceRewriteLeavesAFileThatIsNoLongerTheOneChecked) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Short);
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [] {
        WatchedFileSystem watched;
        watched.Alter = [&](const FsCall& call, FileInfo& info) {
            if (call.Path == SettingFilePath && watched.find("OpenToRewrite") >= 0)
                info.Inode += 1;
        };
        FileProblem problem;
        if (LoadThenSave(watched, problem))
            return 1;
        if (problem != FileProblem::ChangedOnDisk)
            return 10 + int(problem);
        return watched.find("WriteFromStart", SettingFilePath) < 0 ? 0 : 2;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: saved, 10 + the problem, 2: written";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Short);
    EXPECT_EQ(ScratchFolder::copiesInData(), std::vector<std::string>{});
}

// The disk fails after the new text is in the file: the save fails as a disk error about the
// file's folder, never as a change by another program; the file holds the new text, and the
// next save replaces it without asking. A failed sync of the data folder fails the save before
// the file is touched.
struct DiskCase : NamedCase {
    bool InPlace;
    const char* Fails;    // the primitive that fails with EIO ...
    const char* About;    // ... on this file or folder ("data": the player's data folder) ...
    const char* AfterAll; // ... once this one has run on the settings file ("" from the start)
    bool WrittenAnyway;
};

class DiskErrors : public ::testing::TestWithParam<DiskCase> {
  protected:
    ScratchFolder folder;
};

// The report a child saw, packed into its exit status: 0 the expected one.
int SaveThroughTheFault(const DiskCase& c) {
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    const bool inData = std::string(c.About) == "data";
    const std::string about = inData ? PlayerDataFolder() : c.About;
    watched.Fault = [&](const FsCall& call) {
        const bool armed = !*c.AfterAll || watched.find(c.AfterAll, SettingFilePath) >= 0;
        return armed && call.Name == c.Fails && call.Path.rfind(about, 0) == 0
                   ? FsError(FsError::Io, EIO)
                   : FsError();
    };
    if (file.Save(SettingRecord{}))
        return 1;
    const FileReport& report = file.SaveReport();
    if (report.Problem != FileProblem::IoError || report.SystemError != EIO)
        return 10 + int(report.Problem);
    if (report.WrittenAnyway != c.WrittenAnyway)
        return 2;
    if (report.Subject != (inData ? about : std::string("rec")))
        return 3;
    if (c.InPlace && c.WrittenAnyway && ScratchFolder::read(report.OldCopy) != Long)
        return 5;
    watched.Fault = [](const FsCall&) { return FsError(); };
    return file.Save(FullRecord()) ? 0 : 4; // not asked: nothing changed on disk
}

TEST_P(DiskErrors, AfterTheNewTextAreToldAsSuch) {
    const DiskCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, Long);
    const auto body = [&] { return SaveThroughTheFault(c); };
    const ChildResult result =
        c.InPlace ? RunAsPlayerInPlace(folder.path(), body) : RunAsPlayer(folder.path(), body);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: saved, 10 + the problem, 2: the file said untouched, "
                                   "3: another subject, 4: the next save refused, "
                                   "5: no copy named";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Long);
    // In place, the old bytes stay where the report named them for the player.
    EXPECT_EQ(ScratchFolder::copiesInData().size(), c.InPlace && c.WrittenAnyway ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiskErrors,
    ::testing::Values(
        DiskCase{"FolderSyncAfterTheReplacement", false, "SyncFolder", "rec", "Replace", true},
        DiskCase{"DataFolderSyncAfterTheCopy", true, "SyncFolder", "data", "", false},
        DiskCase{"ReadBackBeforeTheCut", true, "Read", "rec/ypl.cfg", "WriteFromStart", true},
        DiskCase{"CloseOfTheReadBack", true, "Close", "rec/ypl.cfg", "Sync", true},
        DiskCase{"SyncAfterTheCut", true, "Sync", "rec/ypl.cfg", "Truncate", true},
        DiskCase{"ReadBackAfterTheCut", true, "Read", "rec/ypl.cfg", "Truncate", true}),
    ByCaseName());

} // namespace
