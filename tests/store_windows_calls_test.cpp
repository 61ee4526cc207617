// What the Windows primitives make of what Windows answers, through stand-ins for its calls
// (WindowsCalls.h) that fail where asked, so that the errors Wine never gives are tested too:
// every system error's kind, a pending delete, a lock another program holds, a listing that
// fails on the way, links and other reparse points seen without following them, a pipe, the
// space a disk does or does not have, and a lock file this user may not open. Every call that
// no test stands in for is Windows' own, on a scratch folder.
#include "CaseTable.h"
#include "ScratchFolder.h"
#include "WindowsCalls.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LONG DeletePending = LONG(0xC0000056);

// What the stand-ins answer, set by each test.
struct Answers {
    DWORD Error = 0;             // the error a failing call sets
    LONG Status = 0;             // the status behind it
    ULONG Tag = 0;               // the reparse point at every name
    DWORD Type = FILE_TYPE_DISK; // what every handle is
    ULONGLONG Available = 0;     // free space; 0: the disk does not say
    std::wstring RefusedName;    // the name whose opening fails
};
Answers Said;

BOOL WINAPI FailsMakingFolder(LPCWSTR, LPSECURITY_ATTRIBUTES) {
    ::SetLastError(Said.Error);
    return FALSE;
}

LONG WINAPI StatusSaid() {
    return Said.Status;
}

HANDLE WINAPI FailsListing(LPCWSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID, DWORD) {
    ::SetLastError(Said.Error);
    return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FailsListingOn(HANDLE, LPWIN32_FIND_DATAW) {
    ::SetLastError(Said.Error);
    return FALSE;
}

BOOL WINAPI FailsLocking(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    ::SetLastError(Said.Error);
    return FALSE;
}

BOOL WINAPI InfoWithReparsePoint(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    const BOOL got = ::GetFileInformationByHandle(file, info);
    info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return got;
}

BOOL WINAPI TagSaid(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out, DWORD size) {
    if (kind != FileAttributeTagInfo)
        return ::GetFileInformationByHandleEx(file, kind, out, size);
    auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(out);
    tag->FileAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    tag->ReparseTag = Said.Tag;
    return TRUE;
}

DWORD WINAPI TypeSaid(HANDLE) {
    return Said.Type;
}

BOOL WINAPI FailsReserving(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID in, DWORD size) {
    if (kind != FileAllocationInfo)
        return ::SetFileInformationByHandle(file, kind, in, size);
    ::SetLastError(Said.Error);
    return FALSE;
}

BOOL WINAPI SpaceSaid(LPCWSTR, PULARGE_INTEGER available, PULARGE_INTEGER, PULARGE_INTEGER) {
    if (Said.Available == 0) {
        ::SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    available->QuadPart = Said.Available;
    return TRUE;
}

HANDLE WINAPI RefusesOpening(LPCWSTR name, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE like) {
    const std::wstring path = name;
    if (path.size() >= Said.RefusedName.size() &&
        path.compare(path.size() - Said.RefusedName.size(), std::wstring::npos, Said.RefusedName) ==
            0) {
        ::SetLastError(Said.Error);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name, access, share, security, disposition, flags, like);
}

class StandIn : public ::testing::Test {
  protected:
    void SetUp() override { Said = Answers{}; }
    // The primitives over the calls as they stand.
    std::unique_ptr<FileSystem> windows() const { return WindowsFileSystemOver(calls); }

    ScratchFolder folder;
    WindowsCalls calls = SystemCalls();
};

// Each error Windows reports, as the kind the contract names, its code kept for the message.
struct ErrorCase : NamedCase {
    DWORD Error;
    LONG Status;
    FsError::Kind Kind;
};

class EveryError : public StandIn, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(EveryError, BecomesItsKind) {
    const ErrorCase& c = GetParam();
    Said.Error = c.Error;
    Said.Status = c.Status;
    calls.CreateDirectoryW = &FailsMakingFolder;
    calls.RtlGetLastNtStatus = &StatusSaid;
    const FsError error = windows()->MakeFolder("rec/new");
    EXPECT_EQ(FsError::Kind(error), c.Kind);
    EXPECT_EQ(error.System(), int(c.Error));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, EveryError,
    ::testing::Values(
        ErrorCase{{"FileNotFound"}, ERROR_FILE_NOT_FOUND, 0, FsError::NotFound},
        ErrorCase{{"PathNotFound"}, ERROR_PATH_NOT_FOUND, 0, FsError::NotFound},
        ErrorCase{{"InvalidName"}, ERROR_INVALID_NAME, 0, FsError::NotFound},
        ErrorCase{{"InvalidDrive"}, ERROR_INVALID_DRIVE, 0, FsError::NotFound},
        ErrorCase{{"BadNetPath"}, ERROR_BAD_NETPATH, 0, FsError::NotFound},
        ErrorCase{{"FileExists"}, ERROR_FILE_EXISTS, 0, FsError::Exists},
        ErrorCase{{"AlreadyExists"}, ERROR_ALREADY_EXISTS, 0, FsError::Exists},
        ErrorCase{{"AccessDenied"}, ERROR_ACCESS_DENIED, 0, FsError::Denied},
        ErrorCase{
            {"AccessDeniedWhileDeletePending"}, ERROR_ACCESS_DENIED, DeletePending, FsError::InUse},
        ErrorCase{{"PrivilegeNotHeld"}, ERROR_PRIVILEGE_NOT_HELD, 0, FsError::Denied},
        ErrorCase{{"WriteProtect"}, ERROR_WRITE_PROTECT, 0, FsError::ReadOnlyMedium},
        ErrorCase{{"SharingViolation"}, ERROR_SHARING_VIOLATION, 0, FsError::InUse},
        ErrorCase{{"LockViolation"}, ERROR_LOCK_VIOLATION, 0, FsError::InUse},
        ErrorCase{{"DeletePending"}, ERROR_DELETE_PENDING, 0, FsError::InUse},
        ErrorCase{{"NotSupported"}, ERROR_NOT_SUPPORTED, 0, FsError::NotSupported},
        ErrorCase{{"InvalidFunction"}, ERROR_INVALID_FUNCTION, 0, FsError::NotSupported},
        ErrorCase{{"CallNotImplemented"}, ERROR_CALL_NOT_IMPLEMENTED, 0, FsError::NotSupported},
        ErrorCase{{"NotSameDevice"}, ERROR_NOT_SAME_DEVICE, 0, FsError::NotSupported},
        ErrorCase{{"TooManyLinks"}, ERROR_TOO_MANY_LINKS, 0, FsError::TooManyLinks},
        ErrorCase{{"CantResolveFilename"}, ERROR_CANT_RESOLVE_FILENAME, 0, FsError::Loop},
        ErrorCase{{"FilenameExcedRange"}, ERROR_FILENAME_EXCED_RANGE, 0, FsError::NameTooLong},
        ErrorCase{{"BufferOverflow"}, ERROR_BUFFER_OVERFLOW, 0, FsError::NameTooLong},
        ErrorCase{{"DiskFull"}, ERROR_DISK_FULL, 0, FsError::NoSpace},
        ErrorCase{{"HandleDiskFull"}, ERROR_HANDLE_DISK_FULL, 0, FsError::NoSpace},
        ErrorCase{{"FileTooLarge"}, ERROR_FILE_TOO_LARGE, 0, FsError::TooLarge},
        ErrorCase{{"Directory"}, ERROR_DIRECTORY, 0, FsError::NotRegular},
        ErrorCase{{"NetnameDeleted"}, ERROR_NETNAME_DELETED, 0, FsError::Io},
        ErrorCase{{"CRC"}, ERROR_CRC, 0, FsError::Io}),
    ByCaseName());

// A name whose delete is pending waits for its last handle: a moment's hold, even for a folder's
// name, never a lack of rights.
TEST_F(StandIn, ANameWhoseDeleteIsPendingIsInUse) {
    ScratchFolder::write("rec/going", "x");
    Said.Error = ERROR_ACCESS_DENIED;
    Said.Status = DeletePending;
    Said.RefusedName = L"going";
    calls.CreateFileW = &RefusesOpening;
    calls.RtlGetLastNtStatus = &StatusSaid;
    Handle file = NoHandle;
    EXPECT_EQ(windows()->OpenToRead("rec/going", file), FsError::InUse);
    EXPECT_EQ(windows()->OpenToRewrite("rec/going", file), FsError::InUse);
    Said.Status = 0;
    EXPECT_EQ(windows()->OpenToRead("rec/going", file), FsError::Denied);
}

// Another copy of the program holds the lock: WouldBlock, however Windows says so; any other
// error is told as itself.
TEST_F(StandIn, ALockHeldElsewhereWouldBlock) {
    ScratchFolder::write("rec/ypl.cfg", "x");
    const auto real = windows();
    HeldHandle lock(*real);
    ASSERT_EQ(real->OpenLockFile("rec/lock", "rec/ypl.cfg", lock.handle()), FsError::None);
    calls.LockFileEx = &FailsLocking;
    const auto faulty = windows();
    for (const DWORD held : {DWORD(ERROR_LOCK_VIOLATION), DWORD(ERROR_IO_PENDING)}) {
        Said.Error = held;
        EXPECT_EQ(faulty->TryLock(lock.get()), FsError::WouldBlock) << held;
    }
    Said.Error = ERROR_INVALID_HANDLE;
    EXPECT_EQ(faulty->TryLock(lock.get()), FsError::Io);
}

// A listing that fails, at once or on the way, fails whole; a folder with nothing at all in it
// (a drive's empty root says "not found") lists as empty.
TEST_F(StandIn, AListingThatFailsFailsWhole) {
    ScratchFolder::write("rec/a", "");
    ScratchFolder::write("rec/b", "");
    std::vector<std::string> names = {"old"};
    calls.FindNextFileW = &FailsListingOn;
    Said.Error = ERROR_NETNAME_DELETED;
    EXPECT_EQ(windows()->List("rec", names), FsError::Io);
    EXPECT_TRUE(names.empty());
    Said.Error = ERROR_ACCESS_DENIED;
    EXPECT_EQ(windows()->List("rec", names), FsError::Denied);
    calls = SystemCalls();
    calls.FindFirstFileExW = &FailsListing;
    names = {"old"};
    EXPECT_EQ(windows()->List("rec", names), FsError::Denied);
    EXPECT_TRUE(names.empty());
    Said.Error = ERROR_FILE_NOT_FOUND;
    names = {"old"};
    EXPECT_EQ(windows()->List("rec", names), FsError::None);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(windows()->List("rec/a", names), FsError::NotFound);
}

// Seen without following it, a symbolic link or a junction is a Link, and never opened as a file
// (Loop); any other reparse point (a cloud client's placeholder, deduplicated data) is the file
// it stands for.
struct ReparseCase : NamedCase {
    ULONG Tag;
    FileKind Kind;
    FsError::Kind Opened;
};

class ReparsePoints : public StandIn, public ::testing::WithParamInterface<ReparseCase> {};

TEST_P(ReparsePoints, AreToldWithoutFollowingThem) {
    const ReparseCase& c = GetParam();
    ScratchFolder::write("rec/file", ""); // empty, as a lock file is
    Said.Tag = c.Tag;
    calls.GetFileInformationByHandle = &InfoWithReparsePoint;
    calls.GetFileInformationByHandleEx = &TagSaid;
    const auto windows = this->windows();
    FileInfo info;
    ASSERT_EQ(windows->Status("rec/file", FileSystem::Links::Stop, info), FsError::None);
    EXPECT_EQ(info.Kind, c.Kind);
    HeldHandle file(*windows);
    EXPECT_EQ(windows->OpenToRewrite("rec/file", file.handle()), c.Opened);
    HeldHandle lock(*windows);
    EXPECT_EQ(windows->OpenLockFile("rec/file", "rec/file", lock.handle()), c.Opened);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ReparsePoints,
    ::testing::Values(
        ReparseCase{{"SymbolicLink"}, ULONG(IO_REPARSE_TAG_SYMLINK), FileKind::Link, FsError::Loop},
        ReparseCase{{"Junction"}, ULONG(IO_REPARSE_TAG_MOUNT_POINT), FileKind::Link, FsError::Loop},
        ReparseCase{
            {"Deduplicated"}, ULONG(IO_REPARSE_TAG_DEDUP), FileKind::Regular, FsError::None},
        ReparseCase{
            {"CloudPlaceholder"}, ULONG(IO_REPARSE_TAG_CLOUD), FileKind::Regular, FsError::None}),
    ByCaseName());

// A pipe or a device is no file, whatever else its handle says.
TEST_F(StandIn, AHandleThatIsNoDiskFileIsOther) {
    ScratchFolder::write("rec/file", "x");
    Said.Type = FILE_TYPE_PIPE;
    calls.GetFileType = &TypeSaid;
    FileInfo info;
    ASSERT_EQ(windows()->Status("rec/file", FileSystem::Links::Stop, info), FsError::None);
    EXPECT_EQ(info.Kind, FileKind::Other);
    Handle file = NoHandle;
    EXPECT_EQ(windows()->OpenToRewrite("rec/file", file), FsError::NotRegular);
}

// Space is reserved, or refused as the disk says; where the file system cannot reserve it, only
// a disk that says it has less free space refuses.
TEST_F(StandIn, ReserveTellsWhatTheDiskSays) {
    calls.SetFileInformationByHandle = &FailsReserving;
    calls.GetDiskFreeSpaceExW = &SpaceSaid;
    const auto windows = this->windows();
    std::string name = "rec/new";
    HeldHandle file(*windows);
    ASSERT_EQ(windows->CreateUnique(name, file.handle()), FsError::None);
    Said.Error = ERROR_DISK_FULL;
    EXPECT_EQ(windows->Reserve(file.get(), 4096), FsError::NoSpace);
    Said.Error = ERROR_ACCESS_DENIED;
    EXPECT_EQ(windows->Reserve(file.get(), 4096), FsError::Denied);
    Said.Error = ERROR_INVALID_FUNCTION; // no reserving here
    Said.Available = 100;
    const FsError full = windows->Reserve(file.get(), 4096);
    EXPECT_EQ(full, FsError::NoSpace);
    EXPECT_EQ(full.System(), ERROR_DISK_FULL);
    Said.Available = 1 << 20;
    EXPECT_EQ(windows->Reserve(file.get(), 4096), FsError::None);
    Said.Available = 0; // the disk does not say: the write will
    EXPECT_EQ(windows->Reserve(file.get(), 4096), FsError::None);
}

// A lock file that another account put there and this user may not open to lock is no lock for
// them (the save takes the player's own instead); a name this user may not make is Denied.
TEST_F(StandIn, ALockFileThisUserMayNotOpenIsForeign) {
    ScratchFolder::write("rec/ypl.cfg", "x");
    ScratchFolder::write("rec/theirs", "");
    Said.Error = ERROR_ACCESS_DENIED;
    calls.CreateFileW = &RefusesOpening;
    const auto windows = this->windows();
    Handle lock = NoHandle;
    Said.RefusedName = L"theirs";
    const FsError theirs = windows->OpenLockFile("rec/theirs", "rec/ypl.cfg", lock);
    EXPECT_EQ(theirs, FsError::Foreign);
    EXPECT_EQ(theirs.System(), ERROR_ACCESS_DENIED);
    Said.RefusedName = L"missing";
    EXPECT_EQ(windows->OpenLockFile("rec/missing", "rec/ypl.cfg", lock), FsError::Denied);
}

} // namespace
