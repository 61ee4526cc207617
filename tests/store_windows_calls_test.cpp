// What the Windows primitives make of what Windows answers, through stand-ins for its calls
// (WindowsCalls.h) that fail where asked, so that the errors Wine never gives are tested too:
// every system error's kind, a pending delete, a lock another program holds, a listing that
// fails on the way, links and other reparse points seen without following them, a pipe, the
// space a disk does or does not have, and a lock file this user may not open. Every call that
// no test stands in for is Windows' own, on a scratch folder.
#include "CaseTable.h"
#include "ScratchFolder.h"
#include "WindowsCalls.h"
#include "WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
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
    std::wstring Substitute;     // a link's names, as its reparse data gives them
    std::wstring Print;
};
Answers Said;
std::atomic<bool> Holding{false}; // another program holds every file against deleting it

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

// A link's reparse data: the tag, then (after a symbolic link's flags) its two names.
BOOL WINAPI ReparseDataSaid(HANDLE, DWORD code, LPVOID, DWORD, LPVOID out, DWORD size, LPDWORD got,
                            LPOVERLAPPED) {
    std::string data;
    const auto put = [&data](std::uint32_t value, int bytes) {
        data.append(reinterpret_cast<const char*>(&value), std::size_t(bytes));
    };
    const std::size_t substitute = Said.Substitute.size() * sizeof(wchar_t);
    const std::size_t print = Said.Print.size() * sizeof(wchar_t);
    put(Said.Tag, 4);
    put(0, 2); // the data's length, which the primitive takes from what it got
    put(0, 2);
    put(0, 2);
    put(std::uint32_t(substitute), 2);
    put(std::uint32_t(substitute), 2);
    put(std::uint32_t(print), 2);
    if (Said.Tag == IO_REPARSE_TAG_SYMLINK)
        put(1, 4); // its flags: relative
    data.append(reinterpret_cast<const char*>(Said.Substitute.data()), substitute);
    data.append(reinterpret_cast<const char*>(Said.Print.data()), print);
    if (code != FSCTL_GET_REPARSE_POINT || data.size() > size) {
        ::SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    std::memcpy(out, data.data(), data.size());
    *got = DWORD(data.size());
    return TRUE;
}

BOOL WINAPI FailsDeletingHeld(LPCWSTR name) {
    if (Holding) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return ::DeleteFileW(name);
}

HANDLE WINAPI HeldAgainstDeleting(LPCWSTR name, DWORD access, DWORD share,
                                  LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                  HANDLE like) {
    if (Holding && (access & DELETE)) {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(name, access, share, security, disposition, flags, like);
}

BOOL WINAPI FailsMoving(LPCWSTR, LPCWSTR, DWORD) {
    ::SetLastError(Said.Error);
    return FALSE;
}

// Each look at the file finds another one (a cloud client put a new file at the name).
BOOL WINAPI InfoOfAnotherFileEachTime(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    static DWORD looks = 0;
    const BOOL got = InfoWithReparsePoint(file, info);
    info->nFileIndexLow ^= ++looks;
    return got;
}

// A link at the name "link" (an empty file standing in for it, as Wine makes no links), pointing at
// "target" beside it: opened as itself only where the open says so, as Windows does.
bool IsTheLink(const std::wstring& path) {
    return path.size() >= 5 && path.compare(path.size() - 5, 5, L"\\link") == 0;
}

bool HandleIsTheLink(HANDLE file) {
    std::wstring path(1024, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()), 0);
    path.resize(length < path.size() ? length : 0);
    return IsTheLink(path);
}

HANDLE WINAPI FollowsTheLink(LPCWSTR name, DWORD access, DWORD share,
                             LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                             HANDLE like) {
    std::wstring path = name;
    if (IsTheLink(path) && !(flags & FILE_FLAG_OPEN_REPARSE_POINT))
        path.replace(path.size() - 4, 4, L"target");
    return ::CreateFileW(path.c_str(), access, share, security, disposition, flags, like);
}

BOOL WINAPI InfoOfTheLink(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    const BOOL got = ::GetFileInformationByHandle(file, info);
    if (got && HandleIsTheLink(file))
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    return got;
}

BOOL WINAPI TagOfTheLink(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID out, DWORD size) {
    if (kind != FileAttributeTagInfo || !HandleIsTheLink(file))
        return ::GetFileInformationByHandleEx(file, kind, out, size);
    auto* tag = static_cast<FILE_ATTRIBUTE_TAG_INFO*>(out);
    tag->FileAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT;
    tag->ReparseTag = IO_REPARSE_TAG_SYMLINK;
    return TRUE;
}

// Files whose hidden mark is taken off (Wine marks every name that begins with a dot hidden) until
// a handle gives it back.
std::atomic<bool> MarkedHidden{false};

DWORD WINAPI AttributesWithoutHidden(LPCWSTR name) {
    const DWORD attributes = ::GetFileAttributesW(name);
    return attributes == INVALID_FILE_ATTRIBUTES || MarkedHidden
               ? attributes
               : attributes & ~DWORD(FILE_ATTRIBUTE_HIDDEN);
}

BOOL WINAPI NotesTheHiddenMark(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID in, DWORD size) {
    if (kind == FileBasicInfo &&
        (static_cast<const FILE_BASIC_INFO*>(in)->FileAttributes & FILE_ATTRIBUTE_HIDDEN))
        MarkedHidden = true;
    return ::SetFileInformationByHandle(file, kind, in, size);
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

// A link is told as one where links are not followed, and is its target where they are.
TEST_F(StandIn, ALinkIsItselfOnlyWhereLinksAreNotFollowed) {
    ScratchFolder::write("rec/target", "target");
    ScratchFolder::write("rec/link", "");
    calls.CreateFileW = &FollowsTheLink;
    calls.GetFileInformationByHandle = &InfoOfTheLink;
    calls.GetFileInformationByHandleEx = &TagOfTheLink;
    const auto windows = this->windows();
    FileInfo link;
    FileInfo followed;
    FileInfo target;
    ASSERT_EQ(windows->Status("rec/link", FileSystem::Links::Stop, link), FsError::None);
    EXPECT_EQ(link.Kind, FileKind::Link);
    ASSERT_EQ(windows->Status("rec/link", FileSystem::Links::Follow, followed), FsError::None);
    ASSERT_EQ(windows->Status("rec/target", FileSystem::Links::Stop, target), FsError::None);
    EXPECT_EQ(followed.Kind, FileKind::Regular);
    EXPECT_TRUE(SameFile(followed, target));
    HeldHandle file(*windows);
    EXPECT_EQ(windows->OpenToRewrite("rec/link", file.handle()), FsError::Loop);
}

// A placeholder whose file is another one once opened as any program opens it is no file to write.
TEST_F(StandIn, APlaceholderThatOpensAsAnotherFileIsNoFile) {
    ScratchFolder::write("rec/file", "");
    Said.Tag = IO_REPARSE_TAG_CLOUD;
    calls.GetFileInformationByHandle = &InfoOfAnotherFileEachTime;
    calls.GetFileInformationByHandleEx = &TagSaid;
    const auto windows = this->windows();
    HeldHandle file(*windows);
    EXPECT_EQ(windows->OpenToRewrite("rec/file", file.handle()), FsError::NotRegular);
}

// Where a link points, as its reparse data says: after a symbolic link's flags, a junction having
// none; the print name where there is one; an absolute target in Windows' "\??\" form is the path.
struct LinkTargetCase : NamedCase {
    ULONG Tag;
    const wchar_t* Substitute;
    const wchar_t* Print;
    const char* Target;
};

class LinkTargets : public StandIn, public ::testing::WithParamInterface<LinkTargetCase> {};

TEST_P(LinkTargets, AreWhatTheLinkSays) {
    const LinkTargetCase& c = GetParam();
    ScratchFolder::write("rec/link", "");
    Said.Tag = c.Tag;
    Said.Substitute = c.Substitute;
    Said.Print = c.Print;
    calls.DeviceIoControl = &ReparseDataSaid;
    std::string target;
    ASSERT_EQ(windows()->ReadLink("rec/link", target), FsError::None);
    EXPECT_EQ(target, c.Target);
}

INSTANTIATE_TEST_SUITE_P(Windows, LinkTargets,
                         ::testing::Values(LinkTargetCase{{"RelativeSymbolicLink"},
                                                          ULONG(IO_REPARSE_TAG_SYMLINK),
                                                          L"..\\elsewhere\\real.cfg",
                                                          L"..\\elsewhere\\real.cfg",
                                                          "../elsewhere/real.cfg"},
                                           LinkTargetCase{{"AbsoluteSymbolicLink"},
                                                          ULONG(IO_REPARSE_TAG_SYMLINK),
                                                          L"\\??\\C:\\Games\\real.cfg",
                                                          L"C:\\Games\\real.cfg",
                                                          "C:/Games/real.cfg"},
                                           LinkTargetCase{{"JunctionWithoutAPrintName"},
                                                          ULONG(IO_REPARSE_TAG_MOUNT_POINT),
                                                          L"\\??\\C:\\Games",
                                                          L"",
                                                          "C:/Games"}),
                         ByCaseName());

// A file of this program's own that another program held when it was to go goes once that
// program lets go, but only that very file: neither another file that came to stand at its name
// meanwhile, nor a file this program did not make (the game's).
TEST_F(StandIn, OnlyItsOwnHeldFileGoesOnceLetGo) {
    ScratchFolder::write("rec/ypl.cfg", "the game's");
    calls.DeleteFileW = &FailsDeletingHeld;
    calls.CreateFileW = &HeldAgainstDeleting;
    const auto windows = this->windows();
    std::string made = "rec/new";
    HeldHandle file(*windows);
    ASSERT_EQ(windows->CreateUnique(made, file.handle()), FsError::None);
    file.Close();
    Holding = true;
    EXPECT_EQ(windows->Remove(made), FsError::InUse);
    EXPECT_EQ(windows->Remove("rec/ypl.cfg"), FsError::InUse);
    ScratchFolder::write("rec/other", "another file at its name");
    ASSERT_TRUE(::MoveFileExW(WideFromUtf8("rec\\other").c_str(), WideFromUtf8(made).c_str(),
                              MOVEFILE_REPLACE_EXISTING));
    Holding = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ScratchFolder::read(made), "another file at its name");
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg"), "the game's");
}

// Why a replacement failed, where MoveFileExW says "access denied": a target marked read-only is
// ReadOnly; one whose rights refuse this user its deletion is Denied; one that another program
// has open, sharing it, is in use.
TEST_F(StandIn, AReplacementDeniedTellsWhy) {
    ScratchFolder::write("rec/new", "new");
    ScratchFolder::write("rec/ypl.cfg", "old");
    Said.Error = ERROR_ACCESS_DENIED;
    calls.MoveFileExW = &FailsMoving;
    const auto windows = this->windows();
    ASSERT_TRUE(::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_READONLY));
    const FsError marked = windows->Replace("rec/new", "rec/ypl.cfg");
    ::SetFileAttributesW(L"rec\\ypl.cfg", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(marked, FsError::ReadOnly);
    EXPECT_EQ(windows->Replace("rec/new", "rec/ypl.cfg"), FsError::InUse);

    calls.CreateFileW = &RefusesOpening; // for the right to delete it, too
    Said.RefusedName = L"ypl.cfg";
    EXPECT_EQ(this->windows()->Replace("rec/new", "rec/ypl.cfg"), FsError::Denied);
}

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
    std::size_t done = 0;
    ASSERT_EQ(windows->WriteFromStart(file.get(), std::string(4000, ' '), done), FsError::None);
    Said.Available = 100; // enough for what the file does not hold yet
    EXPECT_EQ(windows->Reserve(file.get(), 4096), FsError::None);
}

// A lock file left without its hidden mark (by an older copy, or the player) is hidden again.
TEST_F(StandIn, ALockFileThatIsNotHiddenIsHiddenAgain) {
    ScratchFolder::write("rec/ypl.cfg", "x");
    ScratchFolder::write("rec/.lock", "");
    MarkedHidden = false;
    calls.GetFileAttributesW = &AttributesWithoutHidden;
    calls.SetFileInformationByHandle = &NotesTheHiddenMark;
    const auto windows = this->windows();
    HeldHandle opened(*windows);
    ASSERT_EQ(windows->OpenLockFile("rec/.lock", "rec/ypl.cfg", opened.handle()), FsError::None);
    EXPECT_TRUE(MarkedHidden);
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
