// What a save does that leaves nothing on disk to look at afterwards, watched call by call: the
// copy of the old bytes is durable before the file is rewritten in place, the folder is synced
// after the replacement, and a file that is no longer the one checked is not rewritten.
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

const std::string Short = TextOf(SettingRecord{});
const std::string Long = TextOf(FullRecord());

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
    EXPECT_FALSE(fs::exists("data/yplconfig") && !fs::is_empty("data/yplconfig"));
}

} // namespace
