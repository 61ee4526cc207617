// Every save that fails names its real cause and leaves the file as it was: a disk that fails
// while the file is read to check it, a property a new file cannot be given, a backup that cannot
// be made, too many backups, no place and no space for the in-place copy; and the copies that
// killed in-place saves left are cleared.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "PlayerHome.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "SettingFile.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const std::string Settings = StartText;
const std::string Unread = "[Settings]\r\nvolume=3\r\n";

struct CauseCase : NamedCase {
    std::string Before;
    bool ReadOnlyRec; // in place
    // Faults the call when it is this one (after the load).
    std::function<bool(const FsCall&)> Faulted;
    FsError Error;
    Property Which; // of a faulted TakeProperties
    FileProblem Problem;
    std::string Subject; // "" for the data folder
};

bool Is(const FsCall& call, const char* name, const std::string& pathStart) {
    return call.Name == name && call.Path.rfind(pathStart, 0) == 0;
}

const std::string Copies = "data/yplconfig"; // below the scratch folder

class Causes : public ::testing::TestWithParam<CauseCase> {
  protected:
    ScratchFolder folder;
};

// The report a child saw, packed into its exit status: 0 the expected one.
int SaveAndCompare(const CauseCase& c, const std::string& dataFolder) {
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    bool loaded = false;
    watched.Fault = [&](const FsCall& call) {
        return loaded && c.Faulted(call) ? c.Error : FsError();
    };
    watched.FaultedProperty = c.Which;
    loaded = true;
    if (file.Save(FullRecord()))
        return 1;
    const FileReport& report = file.SaveReport();
    if (report.Problem != c.Problem)
        return 10 + int(report.Problem);
    const std::string subject = c.Subject.empty() ? dataFolder : c.Subject;
    return report.Subject == subject ? 0 : 2;
}

TEST_P(Causes, AreNamedAndTheFileIsKept) {
    const CauseCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Before);
    const std::string dataFolder = (folder.path() / Copies).string();
    const auto body = [&] { return SaveAndCompare(c, dataFolder); };
    const ChildResult result =
        c.ReadOnlyRec ? RunAsPlayerInPlace(folder.path(), body) : RunAsPlayer(folder.path(), body);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: saved, 10 + the problem, 2: the subject";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), c.Before);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
}

// A disk error at each step of reading the file to check it is a read error, never a change by
// another program.
bool CheckOpen(const FsCall& call) {
    return Is(call, "OpenToRead", SettingFilePath);
}
bool CheckInfo(const FsCall& call) {
    return Is(call, "Info", SettingFilePath);
}
bool CheckRead(const FsCall& call) {
    return Is(call, "Read", SettingFilePath);
}
bool CheckClose(const FsCall& call) {
    return Is(call, "Close", SettingFilePath);
}
bool Properties(const FsCall& call) {
    return call.Name == "TakeProperties";
}
bool BackupLink(const FsCall& call) {
    return call.Name == "Link";
}
bool CopyWrite(const FsCall& call) {
    return call.Name == "WriteFromStart" && call.Path.find("before-saving") != std::string::npos;
}
// What the file is, asked once it is open to be rewritten in place.
std::function<bool(const FsCall&)> InfoAfterTheRewriteOpen() {
    auto opened = std::make_shared<bool>(false);
    return [opened](const FsCall& call) {
        *opened = *opened || Is(call, "OpenToRewrite", SettingFilePath);
        return *opened && Is(call, "Info", SettingFilePath);
    };
}

const CauseCase CauseCases[] = {
    {"OpenToCheck", Settings, false, CheckOpen, FsError::Io, Property::Owner,
     FileProblem::ReadError, SettingFilePath},
    {"StatusToCheck", Settings, false, CheckInfo, FsError::Io, Property::Owner,
     FileProblem::ReadError, SettingFilePath},
    {"ReadToCheck", Settings, false, CheckRead, FsError::Io, Property::Owner,
     FileProblem::ReadError, SettingFilePath},
    {"CloseAfterTheCheck", Settings, false, CheckClose, FsError::Io, Property::Owner,
     FileProblem::ReadError, SettingFilePath},
    {"StatusOnceOpenToRewrite", Settings, true, InfoAfterTheRewriteOpen(), FsError::Io,
     Property::Owner, FileProblem::ReadError, SettingFilePath},
    {"OwnerOfAFileThatIsNotSettings", Unread, false, Properties, FsError::Denied, Property::Owner,
     FileProblem::OwnerNotKept, SettingFilePath},
    {"AttributesOfAFileThatIsNotSettings", Unread, false, Properties, FsError::NotSupported,
     Property::Attributes, FileProblem::AttributesNotKept, SettingFilePath},
    {"DiskErrorGivingTheMode", Settings, false, Properties, FsError::Io, Property::Mode,
     FileProblem::IoError, SettingFilePath},
    {"DiskErrorLinkingTheBackup", Unread, false, BackupLink, FsError::Io, Property::Owner,
     FileProblem::IoError, "rec"},
    {"DiskErrorAtTheBackupName", Unread, false,
     [](const FsCall& call) { return call.Name == "Status" && call.Path == "rec/ypl.cfg.bak"; },
     FsError::Io, Property::Owner, FileProblem::IoError, "rec"},
    // A close can report a write that failed.
    {"NewFileFailsToClose", Settings, false,
     [](const FsCall& call) { return Is(call, "Close", "rec/ypl.cfg.yplconfig-saving"); },
     FsError::Io, Property::Owner, FileProblem::IoError, SettingFilePath},
    {"DataFolderFull", Settings, true, CopyWrite, FsError::NoSpace, Property::Owner,
     FileProblem::DiskFull, ""},
    // Space is taken before a byte of the file is rewritten.
    {"DiskFullBeforeTheRewrite", Settings, true,
     [](const FsCall& call) { return Is(call, "Reserve", SettingFilePath); }, FsError::NoSpace,
     Property::Owner, FileProblem::DiskFull, SettingFilePath},
};

INSTANTIATE_TEST_SUITE_P(Faults, Causes, ::testing::ValuesIn(CauseCases), ByCaseName());

// A disk mounted read-only, while another program holds the lock (a reader of a read-only rec/
// once could): the player is told the real cause, not that a save is under way.
TEST(CausesFirst, ReadOnlyDiskIsToldBeforeAnyLock) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Settings);
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    watched.Fault = [](const FsCall& call) {
        if (call.Name == "MayWrite")
            return FsError(FsError::ReadOnlyMedium, EROFS);
        return call.Name == "TryLock" ? FsError(FsError::WouldBlock) : FsError();
    };
    SaveControl noWaiting;
    noWaiting.KeepWaiting = [] { return false; };
    EXPECT_FALSE(file.Save(FullRecord(), noWaiting));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::ReadOnlyFileSystem);
    EXPECT_EQ(file.SaveReport().Subject, SettingFilePath);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Settings);
}

// In place, the player's data folder, where the lock and the copy of the old bytes go, is named
// with its own fault, never rec/.
struct DataFolderCase : NamedCase {
    std::function<void()> Spoil; // with "data" the folder above the data folder
    FileProblem Problem;
};

class DataFolderFaults : public ::testing::TestWithParam<DataFolderCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(DataFolderFaults, AreTheDataFolders) {
    const DataFolderCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, Settings);
    fs::create_directory("data");
    c.Spoil();
    const std::string dataFolder = (folder.path() / Copies).string();
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [&] {
        SettingFile file;
        SettingRecord record;
        file.Load(record);
        if (file.Save(FullRecord()))
            return 1;
        if (file.SaveReport().Problem != c.Problem)
            return 10 + int(file.SaveReport().Problem);
        return file.SaveReport().Subject == PlayerDataFolder() ? 0 : 2;
    });
    fs::permissions("data", fs::perms::owner_all, fs::perm_options::add);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: saved, 10 + the problem, 2: the subject";
    EXPECT_EQ(PlayerDataFolder(), dataFolder);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Settings);
}

INSTANTIATE_TEST_SUITE_P(
    Spoilt, DataFolderFaults,
    ::testing::Values(DataFolderCase{"Unwritable",
                                     [] {
                                         fs::create_directory(Copies);
                                         fs::permissions(Copies, fs::perms(0555));
                                     },
                                     FileProblem::NoPermission},
                      DataFolderCase{"DanglingLink", [] { fs::create_symlink("gone", Copies); },
                                     FileProblem::FolderMissing},
                      DataFolderCase{"FileAtItsName",
                                     [] { ScratchFolder::write(Copies, "a file"); },
                                     FileProblem::FolderMissing},
                      DataFolderCase{"ParentUnwritable",
                                     [] { fs::permissions("data", fs::perms(0555)); },
                                     FileProblem::NoPermission}),
    ByCaseName());

// The folder that the new name must survive in: one this user may not open cannot be synced
// and is no failure; one that fails to open otherwise is a disk error after the new text was
// written, told as such.
TEST(CausesAfterWriting, AFolderThatFailsToOpenForItsSyncIsTold) {
    for (const FsError::Kind error : {FsError::Denied, FsError::Io}) {
        SCOPED_TRACE(int(error));
        ScratchFolder folder;
        ScratchFolder::write(SettingFilePath, Settings);
        WatchedFileSystem watched;
        SettingFile file(watched);
        SettingRecord record;
        ASSERT_TRUE(file.Load(record));
        watched.Fault = [error](const FsCall& call) {
            return Is(call, "OpenFolder", "rec") ? FsError(error, 5) : FsError();
        };
        EXPECT_EQ(file.Save(FullRecord()), error == FsError::Denied);
        if (error == FsError::Io) {
            EXPECT_EQ(file.SaveReport().Problem, FileProblem::IoError);
            EXPECT_EQ(file.SaveReport().Subject, "rec");
            EXPECT_TRUE(file.SaveReport().WrittenAnyway);
        }
        EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    }
}

// rec/ made a link loop, or a link to an overlong name, between the folders' lookup and the read:
// the load names the folder where the lookup now fails, not the file.
TEST(CausesAtLoad, AFolderSpoiledAfterTheLookupIsNamed) {
    for (const FsError::Kind error : {FsError::Loop, FsError::NameTooLong}) {
        SCOPED_TRACE(int(error));
        ScratchFolder folder;
        ScratchFolder::write(SettingFilePath, Settings);
        WatchedFileSystem watched;
        bool spoiled = false;
        watched.Fault = [error, &spoiled](const FsCall& call) {
            spoiled = spoiled || Is(call, "OpenToRead", SettingFilePath);
            return spoiled && (Is(call, "OpenToRead", SettingFilePath) || Is(call, "Status", "rec"))
                       ? FsError(error, 40)
                       : FsError();
        };
        SettingFile file(watched);
        SettingRecord record;
        EXPECT_FALSE(file.Load(record));
        EXPECT_EQ(file.LoadReport().Problem,
                  error == FsError::Loop ? FileProblem::LinkLoop : FileProblem::NameTooLong);
        EXPECT_EQ(file.LoadReport().Subject, "rec");
    }
}

// The same after a file that is no settings was read, before its backup is planned: what no save
// could then do is told, with the folder where it fails.
TEST(CausesAtLoad, AFolderSpoiledBeforeTheBackupIsPlannedIsNamed) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, "[Game]\r\n");
    WatchedFileSystem watched;
    bool read = false;
    watched.Fault = [&read](const FsCall& call) {
        if (Is(call, "Read", SettingFilePath))
            read = true;
        return read && (Is(call, "Status", SettingFilePath) || Is(call, "Status", "rec"))
                   ? FsError(FsError::Loop, 40)
                   : FsError();
    };
    SettingFile file(watched);
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::LinkLoop);
    EXPECT_EQ(file.LoadReport().Subject, "rec");
}

// A property this user cannot give a new file is no refusal for a settings file: it is
// rewritten in place.
TEST(CausesInPlace, OwnerNotKeptRewritesASettingsFileInPlace) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Settings);
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    watched.Fault = [](const FsCall& call) {
        return Properties(call) ? FsError::Denied : FsError::None;
    };
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_GE(watched.find("OpenToRewrite", SettingFilePath), 0);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
}

// Every backup name taken: the load says the first save will refuse, and why; the save does.
TEST(CausesBackups, TooManyBackupsAreNamedWithTheirFolder) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Unread);
    ScratchFolder::write("rec/ypl.cfg.bak", "");
    for (int number = 1; number < 1000; ++number)
        ScratchFolder::write("rec/ypl.cfg.bak." + std::to_string(number), "");
    SettingFile file;
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::NotSettings);
    EXPECT_EQ(file.LoadReport().SaveRefusal, FileProblem::TooManyBackups);
    EXPECT_FALSE(file.Save(FullRecord()));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::TooManyBackups);
    EXPECT_EQ(file.SaveReport().Subject, "rec");
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Unread);
}

// The backup's second name: one taken meanwhile moves it on to the next name, and where no more
// names can be had (a file system without them, a file with all it may have) it is a copy.
struct BackupLinkCase : NamedCase {
    FsError Error; // what the first Link says
    std::string Backup;
};

class BackupLinks : public ::testing::TestWithParam<BackupLinkCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(BackupLinks, KeepTheOldBytes) {
    const BackupLinkCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, Unread);
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    bool said = false;
    watched.Fault = [&](const FsCall& call) {
        if (said || !BackupLink(call))
            return FsError();
        said = true;
        if (c.Error == FsError::Exists)
            ScratchFolder::write(call.Path, "taken meanwhile");
        return c.Error;
    };
    ASSERT_TRUE(file.Save(FullRecord())) << int(file.SaveReport().Problem);
    EXPECT_EQ(file.SaveReport().Backup, c.Backup);
    EXPECT_EQ(ScratchFolder::read(c.Backup), Unread);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    if (c.Error == FsError::Exists) {
        EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), "taken meanwhile");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, BackupLinks,
    ::testing::Values(
        BackupLinkCase{{"NameTakenMeanwhile"}, {FsError::Exists, EEXIST}, "rec/ypl.cfg.bak.1"},
        BackupLinkCase{{"FileHasAllItsNames"}, {FsError::TooManyLinks, EMLINK}, "rec/ypl.cfg.bak"},
        BackupLinkCase{{"NoSecondNamesHere"}, {FsError::NotSupported, EPERM}, "rec/ypl.cfg.bak"}),
    ByCaseName());

// A folder that takes no new file, with no file in it yet to rewrite: no permission there.
TEST(CausesFirst, AFolderThatTakesNoNewFileRefusesTheFirstOne) {
    ScratchFolder folder;
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    file.Load(record);
    watched.Fault = [](const FsCall& call) {
        return Is(call, "CreateUnique", "rec/") ? FsError(FsError::Denied, EACCES) : FsError();
    };
    EXPECT_FALSE(file.Save(FullRecord()));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::NoPermission);
    EXPECT_EQ(file.SaveReport().Subject, "rec");
    EXPECT_FALSE(fs::exists(SettingFilePath));
}

// Without a data folder (no usable home) an in-place rewrite has nowhere to keep the old bytes.
TEST(CausesInPlace, NoDataFolderIsNamedAsSuch) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Settings);
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [] {
        FileState known;
        ReadGameFile(PlatformFileSystem(), SettingFilePath, known);
        FileState now;
        SaveRequest request;
        request.Path = SettingFilePath;
        request.Text = FullText;
        request.Expected = known;
        request.IsOurs = [](const std::string&) { return true; };
        const FileReport report = SaveGameFile(request, now); // DataFolder: none
        return report.Problem == FileProblem::NoPlaceForCopy ? 0 : 10 + int(report.Problem);
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Settings);
}

// The copies that killed in-place saves of this file left are cleared under the lock; another
// file's copies, and a copy a report named, are not; the new copy and its folder are synced
// before the file is rewritten.
TEST(CausesInPlace, LeftoverCopiesOfThisFileAreCleared) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Settings);
    struct stat file;
    ASSERT_EQ(::stat(SettingFilePath, &file), 0);
    const std::string identity = std::to_string(file.st_dev) + "-" + std::to_string(file.st_ino);
    fs::create_directories(Copies);
    const std::string mine = Copies + "/ypl.cfg.before-saving-" + identity + "-abcdef";
    const std::string other = Copies + "/ypl.cfg.before-saving-1-2-abcdef";
    const std::string kept = Copies + "/ypl.cfg.kept-" + identity + "-abcdef";
    for (const std::string& copy : {mine, other, kept})
        ScratchFolder::write(copy, Settings);
    const ChildResult result = RunAsPlayerInPlace(folder.path(), [] {
        WatchedFileSystem watched;
        SettingFile settings(watched);
        SettingRecord record;
        settings.Load(record);
        watched.Calls.clear();
        if (!settings.Save(FullRecord()))
            return 10 + int(settings.SaveReport().Problem);
        const int synced = watched.find("SyncFolder", PlayerDataFolder());
        const int opened = watched.find("OpenToRewrite", SettingFilePath);
        return synced >= 0 && synced < opened ? 0 : 2;
    });
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem, 2: the data folder was not synced first";
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_EQ(ScratchFolder::copiesInData().size(), 2u);
}

} // namespace
