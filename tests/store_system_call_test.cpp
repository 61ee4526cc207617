// Faults at the system call itself, below the one translation of errno (PosixCalls.h): each errno
// becomes the error it stands for, a storm of interrupted calls fails no load and no save on any
// of its ways, a close that Linux reports interrupted is a close, and a failing disk under the
// save's first look, its folder's sync or a read-only mount is told as what it is.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "FaultyCalls.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "SettingFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// What a primitive says when the system call under it fails with the errno.
struct TranslationCase : NamedCase {
    const char* Call;
    int Errno;
    std::function<FsError(FileSystem&)> Primitive;
    FsError::Kind Kind;
};

class Translation : public ::testing::TestWithParam<TranslationCase> {
  protected:
    ScratchFolder folder;
    FaultyCalls calls;
    std::unique_ptr<FileSystem> system = PosixFileSystemOver(calls);
};

TEST_P(Translation, EachErrnoIsTheErrorItStandsFor) {
    const TranslationCase& c = GetParam();
    ScratchFolder::write("rec/file", "bytes");
    calls.Failing = FailingCall(c.Call, "", c.Errno);
    const FsError error = c.Primitive(*system);
    EXPECT_EQ(error, c.Kind);
    if (c.Kind != FsError::None) {
        EXPECT_EQ(error.System(), c.Errno);
    }
}

FsError OpenToRead(FileSystem& system) {
    HeldHandle file(system);
    return system.OpenToRead("rec/file", file.handle());
}

// The call on a file opened for it, the opening itself not failed.
FsError OnOpenFile(FileSystem& system, const std::function<FsError(Handle)>& use) {
    HeldHandle file(system);
    std::string name = "rec/new";
    if (system.CreateUnique(name, file.handle()) != FsError::None)
        return FsError::Io;
    return use(file.get());
}

FsError SyncFolder(FileSystem& system) {
    HeldHandle folder(system);
    if (system.OpenFolder("rec", folder.handle()) != FsError::None)
        return FsError::Io;
    return system.SyncFolder(folder.get());
}

FsError Reserve(FileSystem& system) {
    return OnOpenFile(system, [&](Handle file) { return system.Reserve(file, 4096); });
}

FsError Close(FileSystem& system) {
    Handle file = NoHandle;
    std::string name = "rec/new";
    if (system.CreateUnique(name, file) != FsError::None)
        return FsError::Io;
    return system.Close(file);
}

FsError TakeProperties(FileSystem& system) {
    return OnOpenFile(system, [&](Handle file) {
        Property which = Property::Owner;
        return system.TakeProperties("rec/file", file, which);
    });
}

// Every name, or Io where any is missing.
FsError ListEveryName(FileSystem& system) {
    std::vector<std::string> names;
    const FsError error = system.List("rec", names);
    return error == FsError::None && names != std::vector<std::string>{"file"}
               ? FsError(FsError::Io)
               : error;
}

FsError List(FileSystem& system) {
    std::vector<std::string> names;
    const FsError error = system.List("rec", names);
    return error != FsError::None && !names.empty() ? FsError() : error;
}

const TranslationCase TranslationCases[] = {
    {"NoSuchName", "open", ENOENT, OpenToRead, FsError::NotFound},
    {"NoFolderOnTheWay", "open", ENOTDIR, OpenToRead, FsError::NotFound},
    {"NameTaken", "open", EEXIST, OpenToRead, FsError::Exists},
    {"AccessDenied", "open", EACCES, OpenToRead, FsError::Denied},
    {"NotPermitted", "open", EPERM, OpenToRead, FsError::Denied},
    {"ProgramRunning", "open", ETXTBSY, OpenToRead, FsError::Denied},
    {"ReadOnlyMount", "open", EROFS, OpenToRead, FsError::ReadOnlyMedium},
    {"WouldBlock", "open", EWOULDBLOCK, OpenToRead, FsError::WouldBlock},
    {"NotSupported", "open", EOPNOTSUPP, OpenToRead, FsError::NotSupported},
    {"TooManyLinks", "open", EMLINK, OpenToRead, FsError::TooManyLinks},
    {"LinksInALoop", "open", ELOOP, OpenToRead, FsError::Loop},
    {"NameTooLong", "open", ENAMETOOLONG, OpenToRead, FsError::NameTooLong},
    {"DiskFull", "open", ENOSPC, OpenToRead, FsError::NoSpace},
    {"QuotaFull", "open", EDQUOT, OpenToRead, FsError::NoSpace},
    {"FileSizeLimit", "open", EFBIG, OpenToRead, FsError::TooLarge},
    {"AFolder", "open", EISDIR, OpenToRead, FsError::NotRegular},
    {"NoReader", "open", ENXIO, OpenToRead, FsError::NotRegular},
    {"ADevice", "open", ENODEV, OpenToRead, FsError::NotRegular},
    {"DiskError", "open", EIO, OpenToRead, FsError::Io},
    {"FolderSyncNotSupported", "fsync", EINVAL, SyncFolder, FsError::NotSupported},
    {"FolderSyncFails", "fsync", EIO, SyncFolder, FsError::Io},
    {"NoSecondNames", "link", EPERM,
     [](FileSystem& system) { return system.Link("rec/file", "rec/second"); },
     FsError::NotSupported},
    {"NoReservingHere", "fallocate", EOPNOTSUPP, Reserve, FsError::None},
    {"NoReservingCall", "fallocate", ENOSYS, Reserve, FsError::None},
    {"NoSpaceToReserve", "fallocate", ENOSPC, Reserve, FsError::NoSpace},
    {"LockHeld", "flock", EWOULDBLOCK,
     [](FileSystem& system) {
         return OnOpenFile(system, [&](Handle file) { return system.TryLock(file); });
     },
     FsError::WouldBlock},
    {"CloseInterruptedIsClosed", "close", EINTR, Close, FsError::None},
    {"CloseFails", "close", EIO, Close, FsError::Io},
    {"ListingFailsOnTheWay", "getdents64", EIO, List, FsError::Io},
    {"ListingInterruptedGoesOn", "getdents64", EINTR, ListEveryName, FsError::None},
    // A file system that keeps no attributes, and a file without an ACL to take off the new one.
    {"NoAttributesHere", "llistxattr", ENOTSUP, TakeProperties, FsError::None},
    {"NoAclToRemove", "fremovexattr", ENODATA, TakeProperties, FsError::None},
};

INSTANTIATE_TEST_SUITE_P(Errno, Translation, ::testing::ValuesIn(TranslationCases), ByCaseName());

// A new lock file has its writers' rights from the moment it has its name: no writer ever opens
// one that is not yet for it.
TEST(LockFile, HasItsRightsFromItsFirstMoment) {
    ScratchFolder folder;
    ScratchFolder::write("rec/ypl.cfg", "settings");
    ASSERT_EQ(::chmod("rec/ypl.cfg", 0664), 0);
    const std::string lock = LockFileBeside("rec/ypl.cfg");
    FaultyCalls calls;
    bool linked = false;
    mode_t named = 0; // its mode at the first call after it was given its name
    calls.Failing = [&](const std::string& call, const std::string&) {
        struct stat there;
        if (linked && named == 0 && ::lstat(lock.c_str(), &there) == 0)
            named = there.st_mode & 07777;
        linked = linked || call == "linkat";
        return 0;
    };
    const std::unique_ptr<FileSystem> system = PosixFileSystemOver(calls);
    HeldHandle handle(*system);
    ASSERT_EQ(system->OpenLockFile(lock, "rec/ypl.cfg", handle.handle()), FsError::None);
    if (!linked)
        GTEST_SKIP() << "this file system makes no file without a name";
    EXPECT_EQ(named, 0660u);
}

// A load and then a save, every system call interrupted once before it goes through; the child's
// exit status: 0 saved, 1 the load failed, 10 + the save's problem.
int LoadAndSaveInAStorm(const std::string& saved) {
    FaultyCalls calls;
    calls.Failing = EveryCallInterruptedOnce();
    const std::unique_ptr<FileSystem> system = PosixFileSystemOver(calls);
    SettingFile file(*system);
    SettingRecord record;
    const bool loaded = file.Load(record);
    if (!loaded && file.LoadReport().Problem != FileProblem::NotSettings)
        return 1;
    if (!file.Save(FullRecord()))
        return 10 + int(file.SaveReport().Problem);
    return ScratchFolder::read(SettingFilePath) == saved ? 0 : 2;
}

struct StormCase : NamedCase {
    std::string Before;
    bool InPlace;
};

class Storm : public ::testing::TestWithParam<StormCase> {
  protected:
    ScratchFolder folder;
};

TEST_P(Storm, InterruptsNoLoadAndNoSave) {
    const StormCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, c.Before);
    const auto body = [] { return LoadAndSaveInAStorm(FullText); };
    const ChildResult result =
        c.InPlace ? RunAsPlayerInPlace(folder.path(), body) : RunAsPlayer(folder.path(), body);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "1: the load, 2: the bytes, 10 + the save's problem";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    for (const std::string& name : ScratchFolder::strangersInRec())
        EXPECT_EQ(name, "ypl.cfg.bak"); // the kept file that was not settings, nothing else
}

INSTANTIATE_TEST_SUITE_P(Ways, Storm,
                         ::testing::Values(StormCase{"Replaced", StartText, false},
                                           StormCase{"KeptFirst", "[Settings]\r\n", false},
                                           StormCase{"InPlace", StartText, true}),
                         ByCaseName());

// What a save says when one system call under it fails; the child's exit status: 0 as expected.
struct SaveFaultCase : NamedCase {
    bool InPlace;
    const char* Call;
    const char* Path; // the start of the path it is about ("" for an open file)
    int Nth;          // which of those calls (0: the first after the load)
    int Errno;
    FileProblem Problem; // None: saved
    const char* Subject;
    bool WrittenAnyway;
};

class SaveFaults : public ::testing::TestWithParam<SaveFaultCase> {
  protected:
    ScratchFolder folder;
};

int SaveWithOneFault(const SaveFaultCase& c) {
    FaultyCalls calls;
    const std::unique_ptr<FileSystem> system = PosixFileSystemOver(calls);
    SettingFile file(*system);
    SettingRecord record;
    file.Load(record);
    calls.Failing = FailingCall(c.Call, c.Path, c.Errno, c.Nth);
    const bool saved = file.Save(FullRecord());
    const FileReport& report = file.SaveReport();
    if (saved != (c.Problem == FileProblem::None) || report.Problem != c.Problem)
        return 10 + int(report.Problem);
    if (saved)
        return 0;
    if (report.Subject != c.Subject)
        return 2;
    if (report.SystemError != c.Errno)
        return 3;
    return report.WrittenAnyway == c.WrittenAnyway ? 0 : 4;
}

TEST_P(SaveFaults, AreToldAsWhatTheyAre) {
    const SaveFaultCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, StartText);
    const auto body = [&] { return SaveWithOneFault(c); };
    const ChildResult result =
        c.InPlace ? RunAsPlayerInPlace(folder.path(), body) : RunAsPlayer(folder.path(), body);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0) << "10 + the problem, 2: the subject, 3: the system's error, "
                                   "4: written anyway";
    const bool written = c.Problem == FileProblem::None || c.WrittenAnyway;
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), written ? FullText : StartText);
}

INSTANTIATE_TEST_SUITE_P(
    OneCall, SaveFaults,
    ::testing::Values(SaveFaultCase{"ReadOnlyMount", false, "faccessat", "rec/ypl.cfg", 0, EROFS,
                                    FileProblem::ReadOnlyFileSystem, "rec/ypl.cfg", false},
                      SaveFaultCase{"DiskErrorOnTheFirstLook", true, "stat", "rec/ypl.cfg", 0, EIO,
                                    FileProblem::IoError, "rec/ypl.cfg", false},
                      SaveFaultCase{"FirstLookInterrupted", true, "stat", "rec/ypl.cfg", 0, EINTR,
                                    FileProblem::None, "", false},
                      // The staging file's sync comes first, then the folder's.
                      SaveFaultCase{"FolderSyncFails", false, "fsync", "", 1, EIO,
                                    FileProblem::IoError, "rec", true},
                      SaveFaultCase{"FolderSyncNotSupported", false, "fsync", "", 1, EINVAL,
                                    FileProblem::None, "", false}),
    ByCaseName());

} // namespace
