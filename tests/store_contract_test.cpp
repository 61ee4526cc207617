// The promises of FileSystem.h, primitive by primitive, held to on every platform by the same
// tests (on Windows under Wine): kinds and identity, links never followed where they must not
// be, folders and pipes where a file was wanted, missing and taken names, listings, the right
// to write found out for real, writes from the start, space reserved or refused, the lock file,
// and a file another program holds. A primitive that does less on one platform fails here.
#include "FileSystem.h"
#include "PatientFileSystem.h"
#include "PlatformFiles.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include "WindowsPath.h"
#endif

namespace {

namespace fs = std::filesystem;
using Links = FileSystem::Links;
using platform::Share;

class Contract : public ::testing::Test {
  protected:
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder.path() / "closed", fs::perms::owner_all, fs::perm_options::add,
                        ignored);
    }

    static void write(const std::string& path, const std::string& bytes) {
        ScratchFolder::write(path, bytes);
    }
    static std::string read(const std::string& path) { return ScratchFolder::read(path); }
    FileInfo status(const std::string& path, Links links = Links::Stop) {
        FileInfo info;
        EXPECT_EQ(system.Status(path, links, info), FsError::None) << path;
        return info;
    }
    // The names in a folder, as the test sees them.
    static std::vector<std::string> namesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchFolder folder;
    FileSystem& system = PlatformFileSystem();
};

TEST_F(Contract, StatusTellsKindSizeAndIdentity) {
    write("rec/a", "abc");
    write("rec/b", "abc");
    EXPECT_EQ(status("rec/a").Kind, FileKind::Regular);
    EXPECT_EQ(status("rec/a").Size, 3);
    EXPECT_EQ(status("rec").Kind, FileKind::Folder);
    EXPECT_FALSE(SameFile(status("rec/a"), status("rec/b")));
    ASSERT_EQ(system.Link("rec/a", "rec/second"), FsError::None);
    EXPECT_TRUE(SameFile(status("rec/a"), status("rec/second")));

    HeldHandle open(system);
    ASSERT_EQ(system.OpenToRead("rec/a", open.handle()), FsError::None);
    FileInfo info;
    ASSERT_EQ(system.Info(open.get(), info), FsError::None);
    EXPECT_TRUE(SameFile(info, status("rec/a")));
    EXPECT_EQ(info.Kind, FileKind::Regular);
}

TEST_F(Contract, MissingNamesAndPathsThroughAFileAreNotFound) {
    write("rec/file", "x");
    FileInfo info;
    Handle handle = NoHandle;
    std::vector<std::string> names;
    for (const std::string path : {"rec/missing", "missing/name", "rec/file/name"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(system.Status(path, Links::Stop, info), FsError::NotFound);
        EXPECT_EQ(system.Status(path, Links::Follow, info), FsError::NotFound);
        EXPECT_EQ(system.OpenToRead(path, handle), FsError::NotFound);
        EXPECT_EQ(system.OpenToRewrite(path, handle), FsError::NotFound);
        EXPECT_EQ(system.MayWrite(path), FsError::NotFound);
        EXPECT_EQ(system.Remove(path), FsError::NotFound);
        EXPECT_EQ(system.Replace(path, "rec/other"), FsError::NotFound);
        EXPECT_EQ(system.Link(path, "rec/other"), FsError::NotFound);
        EXPECT_EQ(system.List(path, names), FsError::NotFound);
        EXPECT_EQ(system.EnterFolder(path), FsError::NotFound);
        EXPECT_EQ(system.OpenFolder(path, handle), FsError::NotFound);
    }
    for (const std::string path : {"missing/name", "rec/file/name"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(system.CreateNew(path, handle), FsError::NotFound);
        EXPECT_EQ(system.MakeFolder(path), FsError::NotFound);
        EXPECT_EQ(system.OpenLockFile(path, "rec/file", handle), FsError::NotFound);
        std::string unique = path;
        EXPECT_EQ(system.CreateUnique(unique, handle), FsError::NotFound);
    }
    EXPECT_NE(system.Remove("rec/missing").System(), 0); // the system's own code, for a report
}

TEST_F(Contract, TakenNamesAreExists) {
    write("rec/file", "x");
    write("rec/other", "y");
    Handle handle = NoHandle;
    EXPECT_EQ(system.CreateNew("rec/file", handle), FsError::Exists);
    EXPECT_EQ(system.CreateNew("rec", handle), FsError::Exists);
    EXPECT_EQ(system.MakeFolder("rec"), FsError::Exists);
    EXPECT_EQ(system.MakeFolder("rec/file"), FsError::Exists);
    EXPECT_EQ(system.Link("rec/file", "rec/other"), FsError::Exists);
    EXPECT_EQ(read("rec/other"), "y");
}

// A folder where a file was wanted is no file: never "access denied", never opened for writing.
TEST_F(Contract, FolderAtTheNameIsNotRegular) {
    fs::create_directory("rec/folder");
    FileState state;
    EXPECT_EQ(ReadGameFile(system, "rec/folder", state), FsError::NotRegular);
    EXPECT_TRUE(state.Exists);
    Handle handle = NoHandle;
    EXPECT_EQ(system.OpenToRewrite("rec/folder", handle), FsError::NotRegular);
    EXPECT_EQ(system.OpenLockFile("rec/folder", "rec/folder", handle), FsError::NotRegular);
    EXPECT_EQ(system.Remove("rec/folder"), FsError::NotRegular);
    EXPECT_TRUE(fs::is_directory("rec/folder"));
}

// A pipe (a FIFO, a named pipe) is Other: never taken for a file, never waited on.
TEST_F(Contract, PipeIsNeitherAFileNorWaitedFor) {
    const auto kindOfOpened = [this](const std::string& path) {
        HeldHandle handle(system);
        const FsError error = system.OpenToRead(path, handle.handle());
        FileInfo info;
        if (error == FsError::None) {
            EXPECT_EQ(system.Info(handle.get(), info), FsError::None);
        }
        return error == FsError::None ? info.Kind : FileKind::Regular;
    };
    {
        platform::Pipe pipe;
        ASSERT_TRUE(pipe.made());
        EXPECT_EQ(status(pipe.path(), Links::Follow).Kind, FileKind::Other);
    }
    {
        platform::Pipe pipe;
        EXPECT_EQ(kindOfOpened(pipe.path()), FileKind::Other);
    }
    {
        platform::Pipe pipe;
        FileState state;
        EXPECT_EQ(ReadGameFile(system, pipe.path(), state), FsError::NotRegular);
    }
    {
        platform::Pipe pipe;
        Handle handle = NoHandle;
        EXPECT_EQ(system.OpenLockFile(pipe.path(), pipe.path(), handle), FsError::NotRegular);
    }
    {
        platform::Pipe pipe;
        Handle handle = NoHandle;
        EXPECT_EQ(system.OpenToRewrite(pipe.path(), handle), FsError::NotRegular);
    }
}

TEST_F(Contract, LinksAreToldAndNeverFollowedWhereTheyMustNotBe) {
    write("rec/target", "target");
    if (!platform::MakeLink("target", "rec/link") || !platform::MakeLink("gone", "rec/dangling"))
        GTEST_SKIP() << "no links can be made here";
    EXPECT_EQ(status("rec/link").Kind, FileKind::Link);
    EXPECT_EQ(status("rec/link", Links::Follow).Kind, FileKind::Regular);
    EXPECT_EQ(status("rec/dangling").Kind, FileKind::Link);
    FileInfo info;
    EXPECT_EQ(system.Status("rec/dangling", Links::Follow, info), FsError::NotFound);
    std::string target;
    ASSERT_EQ(system.ReadLink("rec/link", target), FsError::None);
    EXPECT_EQ(target, "target");
    EXPECT_NE(system.ReadLink("rec/target", target), FsError::None);

    Handle handle = NoHandle;
    EXPECT_EQ(system.OpenToRewrite("rec/link", handle), FsError::Loop);
    EXPECT_EQ(system.OpenLockFile("rec/link", "rec/target", handle), FsError::Loop);
    EXPECT_EQ(system.OpenLockFile("rec/dangling", "rec/target", handle), FsError::Loop);
    EXPECT_FALSE(fs::exists("rec/gone"));
    EXPECT_EQ(system.CreateNew("rec/dangling", handle), FsError::Exists);
    EXPECT_FALSE(fs::exists("rec/gone"));
    EXPECT_EQ(read("rec/target"), "target");
}

// The names but "." and "..", in place of what the vector held; nothing for an empty folder.
TEST_F(Contract, ListingGivesTheNamesAndOnlyThem) {
    write("rec/a", "");
    write("rec/.b", "");
    fs::create_directory("rec/c");
    std::vector<std::string> names = {"old"};
    ASSERT_EQ(system.List("rec", names), FsError::None);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".b", "a", "c"}));
    fs::create_directory("empty");
    ASSERT_EQ(system.List("empty", names), FsError::None);
    EXPECT_TRUE(names.empty());
    names = {"old"};
    EXPECT_EQ(system.List("rec/a", names), FsError::NotFound);
    EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"old"});
    if (const auto root = platform::EmptyDriveRoot()) {
        names = {"old"};
        EXPECT_EQ(system.List(*root, names), FsError::None);
        EXPECT_TRUE(names.empty());
    }
}

// For a folder, whether a file can be made there, found out without leaving one behind.
TEST_F(Contract, MayWriteAFolderTellsWhetherAFileCanBeMadeInIt) {
    EXPECT_EQ(system.MayWrite("rec"), FsError::None);
    EXPECT_TRUE(namesIn("rec").empty());
    const auto closed = platform::ClosedFolder(folder.path());
    if (!closed)
        GTEST_SKIP() << "no folder this user may not write (the test command makes one)";
    const std::vector<std::string> before = namesIn(*closed);
    const platform::AsPlayer player;
    EXPECT_EQ(system.MayWrite(*closed), FsError::Denied);
    EXPECT_EQ(system.MayWrite(JoinPath(*closed, "writable")), FsError::None);
    Handle handle = NoHandle;
    std::string unique = JoinPath(*closed, "new");
    EXPECT_EQ(system.CreateUnique(unique, handle), FsError::Denied);
    EXPECT_EQ(namesIn(*closed), before);
}

TEST_F(Contract, MayWriteAFileMarkedReadOnlyIsRefused) {
    write("rec/file", "x");
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesW(L"rec\\file", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(system.MayWrite("rec/file"), FsError::ReadOnly);
    ::SetFileAttributesW(L"rec\\file", FILE_ATTRIBUTE_NORMAL);
#else
    fs::permissions("rec/file", fs::perms(0444));
    const platform::AsPlayer player;
    EXPECT_EQ(system.MayWrite("rec/file"), FsError::Denied);
#endif
}

// From the start, wherever the file's position stands after a cut or an earlier write.
TEST_F(Contract, WriteFromStartIgnoresThePosition) {
    write("rec/file", "abcdef");
    HeldHandle file(system);
    ASSERT_EQ(system.OpenToRewrite("rec/file", file.handle()), FsError::None);
    ASSERT_EQ(system.Truncate(file.get(), 6), FsError::None);
    std::size_t done = 0;
    ASSERT_EQ(system.WriteFromStart(file.get(), "XY", done), FsError::None);
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(system.WriteFromStart(file.get(), "Z", done), FsError::None);
    ASSERT_EQ(system.Sync(file.get()), FsError::None);
    ASSERT_EQ(file.Close(), FsError::None);
    EXPECT_EQ(read("rec/file"), "ZYcdef");
}

// Up to the limit and one more, so that a longer file shows as such.
TEST_F(Contract, ReadGivesTheLimitAndOneMore) {
    write("rec/file", "abcdef");
    HeldHandle file(system);
    ASSERT_EQ(system.OpenToRead("rec/file", file.handle()), FsError::None);
    std::string bytes;
    ASSERT_EQ(system.Read(file.get(), 3, bytes), FsError::None);
    EXPECT_EQ(bytes, "abcd");
}

TEST_F(Contract, TruncateCutsAtTheSize) {
    write("rec/file", "abcdef");
    HeldHandle file(system);
    ASSERT_EQ(system.OpenToRewrite("rec/file", file.handle()), FsError::None);
    ASSERT_EQ(system.Truncate(file.get(), 2), FsError::None);
    file.Close();
    EXPECT_EQ(read("rec/file"), "ab");
}

// Space is taken before a byte is written: a disk without that much space refuses, as NoSpace,
// whether or not the file system can reserve space itself.
TEST_F(Contract, ReserveTellsAFullDisk) {
    std::string name = "rec/file";
    HeldHandle file(system);
    ASSERT_EQ(system.CreateUnique(name, file.handle()), FsError::None);
    EXPECT_EQ(system.Reserve(file.get(), 4096), FsError::None);
    const FsError full = platform::ReserveOnAFullDisk(system, file.get());
    if (full == FsError::None)
        GTEST_SKIP() << "system calls cannot be made to fail here";
    EXPECT_EQ(full, FsError::NoSpace);
    file.Close();
    EXPECT_EQ(status(name).Size, 0); // reserving writes nothing
}

TEST_F(Contract, CreateUniqueMakesANewNameEachTime) {
    std::string first = "rec/new";
    std::string second = "rec/new";
    HeldHandle a(system);
    HeldHandle b(system);
    ASSERT_EQ(system.CreateUnique(first, a.handle()), FsError::None);
    ASSERT_EQ(system.CreateUnique(second, b.handle()), FsError::None);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("rec/new-", 0), 0u) << first;
    EXPECT_EQ(second.rfind("rec/new-", 0), 0u) << second;
}

TEST_F(Contract, ReplacePutsTheFileInPlaceInOneStep) {
    write("rec/new", "new");
    write("rec/old", "old");
    const FileInfo moved = status("rec/new");
    ASSERT_EQ(system.Replace("rec/new", "rec/old"), FsError::None);
    EXPECT_EQ(read("rec/old"), "new");
    EXPECT_TRUE(SameFile(status("rec/old"), moved));
    EXPECT_FALSE(fs::exists("rec/new"));
}

// The new file gets what the old one has that a new file does not.
TEST_F(Contract, TakePropertiesGivesTheOldFilesOwnProperties) {
    write("rec/old", "old");
#ifdef _WIN32
    ASSERT_TRUE(::SetFileAttributesW(L"rec\\old", FILE_ATTRIBUTE_HIDDEN));
#else
    fs::permissions("rec/old", fs::perms(0640));
#endif
    std::string name = "rec/new";
    HeldHandle file(system);
    ASSERT_EQ(system.CreateUnique(name, file.handle()), FsError::None);
    Property which = Property::Owner;
    ASSERT_EQ(system.TakeProperties("rec/old", file.get(), which), FsError::None);
    file.Close();
#ifdef _WIN32
    EXPECT_TRUE(platform::IsHidden(name));
#else
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0640));
#endif
}

// A regular file, hidden, made once and met again by the next save; its lock keeps a second
// holder out until the first lets go.
TEST_F(Contract, LockFileIsAHiddenRegularFileWhoseLockKeepsOthersOut) {
    write("rec/ypl.cfg", "x");
    const std::string lock = JoinPath("rec", BaseName(LockFileBeside("rec/ypl.cfg")));
    HeldHandle first(system);
    HeldHandle second(system);
    ASSERT_EQ(system.OpenLockFile(lock, "rec/ypl.cfg", first.handle()), FsError::None);
    ASSERT_EQ(system.OpenLockFile(lock, "rec/ypl.cfg", second.handle()), FsError::None);
    EXPECT_EQ(status(lock).Kind, FileKind::Regular);
    EXPECT_TRUE(platform::IsHidden(lock));
    FileInfo a;
    FileInfo b;
    ASSERT_EQ(system.Info(first.get(), a), FsError::None);
    ASSERT_EQ(system.Info(second.get(), b), FsError::None);
    EXPECT_TRUE(SameFile(a, b));
    ASSERT_EQ(system.TryLock(first.get()), FsError::None);
    EXPECT_EQ(system.TryLock(second.get()), FsError::WouldBlock);
    first.Close();
    EXPECT_EQ(system.TryLock(second.get()), FsError::None);
#ifdef _WIN32
    // Hidden by the attribute, not only by a name that begins with ".".
    HeldHandle plain(system);
    ASSERT_EQ(system.OpenLockFile("rec/plain-lock", "rec/ypl.cfg", plain.handle()), FsError::None);
    EXPECT_TRUE(platform::IsHidden("rec/plain-lock"));
#endif
}

// Nothing but an empty file with one name is a lock file: the settings file linked at the lock's
// name, or a file with bytes, is Exists, and is left as it was (not hidden, not changed).
TEST_F(Contract, ALinkedOrNonEmptyFileIsNoLockFile) {
    write("rec/ypl.cfg", "settings");
    write("rec/.ypl.cfg.yplconfig-lock-1", "bytes");
    const std::string lock = JoinPath("rec", BaseName(LockFileBeside("rec/ypl.cfg")));
    ASSERT_EQ(system.Link("rec/ypl.cfg", lock), FsError::None);
    Handle handle = NoHandle;
    EXPECT_EQ(system.OpenLockFile(lock, "rec/ypl.cfg", handle), FsError::Exists);
    EXPECT_EQ(system.OpenLockFile("rec/.ypl.cfg.yplconfig-lock-1", "rec/ypl.cfg", handle),
              FsError::Exists);
    EXPECT_FALSE(platform::IsHidden("rec/ypl.cfg"));
    EXPECT_EQ(read("rec/ypl.cfg"), "settings");
    EXPECT_EQ(read("rec/.ypl.cfg.yplconfig-lock-1"), "bytes");
}

// A lock on a file that is read and written (a save's new file, locked until it replaces the
// settings file) keeps out only another lock, never a reader or a writer of its bytes.
TEST_F(Contract, TryLockKeepsOutOnlyAnotherLock) {
    write("rec/file", "abc");
    HeldHandle locked(system);
    ASSERT_EQ(system.OpenToRead("rec/file", locked.handle()), FsError::None);
    ASSERT_EQ(system.TryLock(locked.get()), FsError::None);
    HeldHandle writer(system);
    ASSERT_EQ(system.OpenToRewrite("rec/file", writer.handle()), FsError::None);
    std::size_t done = 0;
    EXPECT_EQ(system.WriteFromStart(writer.get(), "xyz", done), FsError::None);
    writer.Close();
    HeldHandle reader(system);
    ASSERT_EQ(system.OpenToRead("rec/file", reader.handle()), FsError::None);
    std::string bytes;
    EXPECT_EQ(system.Read(reader.get(), 16, bytes), FsError::None);
    EXPECT_EQ(bytes, "xyz");
    EXPECT_EQ(system.TryLock(reader.get()), FsError::WouldBlock);
    locked.Close();
    EXPECT_EQ(system.TryLock(reader.get()), FsError::None);
}

// Another program (the game, a scanner) holds the file: what needs it says InUse, never that the
// player may not, and what does not need it goes on.
TEST_F(Contract, FileHeldWithoutSharingIsInUse) {
    if (!platform::HasSharing)
        GTEST_SKIP() << "no sharing modes here: no program keeps another out";
    write("rec/held", "held");
    write("rec/new", "new");
    platform::Held game("rec/held", Share::Nothing);
    ASSERT_TRUE(game.holds());
    Handle handle = NoHandle;
    EXPECT_EQ(system.OpenToRead("rec/held", handle), FsError::InUse);
    EXPECT_EQ(system.OpenToRewrite("rec/held", handle), FsError::InUse);
    EXPECT_EQ(system.MayWrite("rec/held"), FsError::InUse);
    EXPECT_EQ(system.Remove("rec/held"), FsError::InUse);
    EXPECT_EQ(system.Replace("rec/new", "rec/held"), FsError::InUse);
    EXPECT_EQ(system.Replace("rec/held", "rec/new"), FsError::SourceInUse);
    EXPECT_EQ(status("rec/held").Size, 4);
    game.release();
    EXPECT_EQ(read("rec/held"), "held");
    EXPECT_EQ(read("rec/new"), "new");
}

TEST_F(Contract, FileAScannerReadsIsInUseForReplacingOnly) {
    if (!platform::HasSharing)
        GTEST_SKIP() << "no sharing modes here: no program keeps another out";
    write("rec/held", "held");
    write("rec/new", "new");
    platform::Held scanner("rec/held", Share::Reading);
    ASSERT_TRUE(scanner.holds());
    FileState state;
    EXPECT_EQ(ReadGameFile(system, "rec/held", state), FsError::None);
    EXPECT_EQ(state.Bytes, "held");
    EXPECT_EQ(system.MayWrite("rec/held"), FsError::InUse);
    EXPECT_EQ(system.Replace("rec/new", "rec/held"), FsError::InUse);
    EXPECT_EQ(system.Replace("rec/held", "rec/new"), FsError::SourceInUse);
}

// Held for a moment (less than the wait), a file is waited for and the call goes through; held
// for longer, InUse after the wait, and at once once the caller stops waiting.
TEST_F(Contract, PatientPrimitivesWaitForAMomentsHold) {
    if (!platform::HasSharing)
        GTEST_SKIP() << "no sharing modes here: no program keeps another out";
    write("rec/held", "held");
    write("rec/new", "new");
    auto scanner = std::make_unique<platform::Held>("rec/held", Share::Reading);
    std::thread lettingGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        scanner->release();
    });
    int asked = 0;
    PatientFileSystem patient(system, [&asked] { return ++asked > 0; });
    EXPECT_EQ(patient.Replace("rec/new", "rec/held"), FsError::None);
    lettingGo.join();
    EXPECT_GT(asked, 0);
    EXPECT_EQ(read("rec/held"), "new");

    write("rec/new", "new");
    platform::Held game("rec/held", Share::Nothing);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(PatientFileSystem(system, {}).Remove("rec/held"), FsError::InUse);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
    asked = 0;
    PatientFileSystem stopping(system, [&asked] { return ++asked < 3; });
    EXPECT_EQ(stopping.Replace("rec/new", "rec/held"), FsError::InUse);
    EXPECT_EQ(asked, 3);
}

// The wait for a held file, on any platform: every try that meets a held file is made again
// after a pause of 25, 50, 75 ... ms, 15 pauses and 3 s in all; no other error is tried twice,
// nor a Close; the caller's window is asked to go on throughout, and may stop the wait.
class Patience : public ::testing::Test {
  protected:
    // The first `times` calls of the primitive meet a held file.
    void holdFor(const std::string& name, int times, FsError held = FsError::InUse) {
        watched.Fault = [name, times, held, this](const FsCall& call) {
            return call.Name == name && ++met <= times ? held : FsError();
        };
    }
    int callsOf(const std::string& name) const {
        return int(std::count_if(watched.Calls.begin(), watched.Calls.end(),
                                 [&](const FsCall& call) { return call.Name == name; }));
    }

    ScratchFolder folder;
    WatchedFileSystem watched;
    int met = 0;
    int asked = 0;
    PatientFileSystem patient{watched, [this] { return ++asked > 0; }};
};

TEST_F(Patience, AMomentsHoldIsWaitedFor) {
    ScratchFolder::write("rec/new", "new");
    holdFor("Replace", 3, FsError::SourceInUse);
    EXPECT_EQ(patient.Replace("rec/new", "rec/old"), FsError::None);
    EXPECT_EQ(callsOf("Replace"), 4);
    EXPECT_GE(asked, 3); // in each pause, every 10 ms of it
    EXPECT_EQ(ScratchFolder::read("rec/old"), "new");
}

TEST_F(Patience, AHoldPastTheWaitIsInUseAfterAboutThreeSeconds) {
    holdFor("OpenToRead", 1000);
    Handle file = NoHandle;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(patient.OpenToRead("rec/missing", file), FsError::InUse);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(callsOf("OpenToRead"), 1 + PatientFileSystem::MostPauses);
    EXPECT_GE(waited, std::chrono::milliseconds(3000));
    EXPECT_LT(waited, std::chrono::milliseconds(6000));
}

TEST_F(Patience, TheCallerMayStopTheWait) {
    holdFor("Remove", 1000);
    int allowed = 0;
    PatientFileSystem stopping(watched, [&allowed] { return ++allowed < 3; });
    EXPECT_EQ(stopping.Remove("rec/held"), FsError::InUse);
    EXPECT_EQ(allowed, 3);           // never asked again once told to stop
    EXPECT_LE(callsOf("Remove"), 3); // and no try after it: one before each pause's end
}

TEST_F(Patience, OtherErrorsAndClosesAreNeverTriedAgain) {
    watched.Fault = [](const FsCall& call) {
        return call.Name == "MayWrite" ? FsError(FsError::Denied) : FsError();
    };
    EXPECT_EQ(patient.MayWrite("rec"), FsError::Denied);
    EXPECT_EQ(callsOf("MayWrite"), 1);
    holdFor("Close", 1000);
    std::string name = "rec/new";
    Handle file = NoHandle;
    ASSERT_EQ(patient.CreateUnique(name, file), FsError::None);
    EXPECT_EQ(patient.Close(file), FsError::InUse);
    EXPECT_EQ(callsOf("Close"), 1);
    EXPECT_EQ(asked, 0);
    PlatformFileSystem().Close(file); // the faulted close closed nothing
}

// Paths longer than the old limit of 260 characters work like any other.
TEST_F(Contract, LongPathsWork) {
    std::string path = "rec";
    while (path.size() < 300) {
        path += "/" + std::string(40, 'd');
        ASSERT_EQ(system.MakeFolder(path), FsError::None) << path.size();
    }
    std::string name = path + "/ypl.cfg";
    HeldHandle file(system);
    ASSERT_EQ(system.CreateNew(name, file.handle()), FsError::None);
    std::size_t done = 0;
    ASSERT_EQ(system.WriteFromStart(file.get(), "long", done), FsError::None);
    file.Close();
    EXPECT_EQ(status(name).Size, 4);
    std::vector<std::string> names;
    ASSERT_EQ(system.List(path, names), FsError::None);
    EXPECT_EQ(names, std::vector<std::string>{"ypl.cfg"});
    EXPECT_EQ(system.Replace(name, path + "/moved"), FsError::None);
    EXPECT_EQ(system.MayWrite(path), FsError::None);
    EXPECT_EQ(system.Remove(path + "/moved"), FsError::None);
    // ... and so do names below such a folder entered as the working folder.
    ASSERT_EQ(system.EnterFolder(path), FsError::None);
    ASSERT_EQ(system.CreateNew("inside", file.handle()), FsError::None);
    file.Close();
    EXPECT_EQ(system.List("", names), FsError::None);
    EXPECT_EQ(names, std::vector<std::string>{"inside"});
    EXPECT_EQ(system.Remove("inside"), FsError::None);
    ASSERT_EQ(system.EnterFolder(folder.path().string()), FsError::None);
}

#ifdef _WIN32
// Past 248 characters a path reaches the system whole, as an absolute "\\?\" path.
TEST(WindowsPaths, LongPathsTakeTheLongForm) {
    EXPECT_EQ(SystemPath("rec/ypl.cfg"), L"rec\\ypl.cfg");
    const std::string drive = "C:/" + std::string(300, 'a') + "/ypl.cfg";
    EXPECT_EQ(SystemPath(drive), L"\\\\?\\C:\\" + std::wstring(300, L'a') + L"\\ypl.cfg");
    const std::string share = "//host/share/" + std::string(300, 'a');
    EXPECT_EQ(SystemPath(share), L"\\\\?\\UNC\\host\\share\\" + std::wstring(300, L'a'));
    const std::wstring relative = SystemPath(std::string(300, 'r'));
    EXPECT_EQ(relative.rfind(L"\\\\?\\", 0), 0u);
    EXPECT_EQ(relative.substr(relative.size() - 301), L"\\" + std::wstring(300, L'r'));
}
#endif

} // namespace
