// The file-system primitives on Windows: wide (UTF-16) paths throughout, long ones as "\\?\"
// paths; handles opened sharing with everyone so that the game is never kept out, and never
// through a link where the contract says so; one MoveFileExW to replace (ReplaceFileW leaves a
// moment without the file), FlushFileBuffers to sync, CreateHardLinkW for a second name and
// LockFileEx between copies of this program. A file another program holds is InUse at once
// (PatientFileSystem waits), and a file that CreateUnique made and Remove could not remove for
// that reason (a scanner reading the save's new file) is removed as soon as the holder lets go,
// while this program runs and once more as it ends. Paths come in as UTF-8 with "/" or "\".
// Every Win32 call goes through one table (WindowsCalls.h), the system's own but in tests.
#include "FileSystem.h"

#include "ReadOnlyMark.h"
#include "WindowsCalls.h"
#include "WindowsPath.h"
#include "WindowsText.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD LongPathFrom = MAX_PATH - 12;
constexpr LONG StatusDeletePending = LONG(0xC0000056);
// Where TryLock locks: far past any file's data, so that a lock on a file that is read and
// written (a save's new file becomes the game's) keeps no reader or writer out.
constexpr DWORD LockedOffsetHigh = 0x40000000;

std::wstring WithBackslashes(const std::string& path) {
    std::wstring wide = path.empty() ? std::wstring(L".") : WideFromUtf8(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return path;
    std::wstring full(length, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (got == 0 || got >= length)
        return path;
    full.resize(got);
    return full;
}

bool StartsWith(const std::wstring& text, const wchar_t* start) {
    return text.rfind(start, 0) == 0;
}

FsError::Kind KindOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return FsError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return FsError::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FsError::Exists;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return FsError::Denied;
    case ERROR_WRITE_PROTECT:
        return FsError::ReadOnlyMedium;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: // a range another program locked: held like a file
    case ERROR_DELETE_PENDING:
        return FsError::InUse;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_NOT_SAME_DEVICE:
        return FsError::NotSupported;
    case ERROR_TOO_MANY_LINKS:
        return FsError::TooManyLinks;
    case ERROR_CANT_RESOLVE_FILENAME:
        return FsError::Loop;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return FsError::NameTooLong;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FsError::NoSpace;
    case ERROR_FILE_TOO_LARGE:
        return FsError::TooLarge;
    case ERROR_DIRECTORY:
        return FsError::NotRegular;
    default:
        return FsError::Io;
    }
}

FsError FromError(DWORD error) {
    return {KindOf(error), int(error)};
}

std::int64_t Nanoseconds(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return std::int64_t(ticks) * 100;
}

FileInfo InfoFrom(const BY_HANDLE_FILE_INFORMATION& found) {
    FileInfo info;
    info.Kind =
        found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? FileKind::Folder : FileKind::Regular;
    info.Device = found.dwVolumeSerialNumber;
    info.Inode = (std::uint64_t(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
    info.Size = std::int64_t((std::uint64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    info.ModifiedNanoseconds = Nanoseconds(found.ftLastWriteTime);
    return info;
}

HANDLE Native(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

enum class Reparse { None, Link, Other };

std::string UniqueName(const std::string& name) {
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string candidate = name + "-";
    for (int i = 0; i < 6; ++i)
        candidate += Letters[random() % (sizeof Letters - 1)];
    return candidate;
}

// What a link's reparse data says it points to; Windows' "\??\" form of an absolute path is the
// path itself.
struct LinkData {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteOffset;
    WORD SubstituteLength;
    WORD PrintOffset;
    WORD PrintLength;
};

std::string TargetIn(const char* data, DWORD got) {
    LinkData link;
    std::memcpy(&link, data, sizeof link);
    const bool symbolic = link.Tag == IO_REPARSE_TAG_SYMLINK;
    // A symbolic link has its flags before the names; a junction has none.
    const std::size_t names = sizeof link + (symbolic ? sizeof(ULONG) : 0);
    const bool usePrint = link.PrintLength != 0;
    const std::size_t offset = names + (usePrint ? link.PrintOffset : link.SubstituteOffset);
    const std::size_t length = usePrint ? link.PrintLength : link.SubstituteLength;
    if (offset + length > got)
        return {};
    std::wstring target(length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data + offset, length);
    if (StartsWith(target, L"\\??\\"))
        target.erase(0, 4);
    std::string text = Utf8FromWide(target.c_str());
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

LONG WINAPI NoStatus() {
    return 0;
}

// The files this program made for itself (CreateUnique) whose removal met another program's
// hold: each is removed as soon as that program lets go, by a thread that tries again every
// 100 ms while this program runs, and once more as it ends. Only the very file is removed, never
// another that has come to stand at its name.
class LateRemovals {
  public:
    explicit LateRemovals(const WindowsCalls& os) : os_(os) {}
    ~LateRemovals() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        woken_.notify_all();
        if (thread_.joinable())
            thread_.join();
        tryAll(); // as the program ends
    }
    LateRemovals(const LateRemovals&) = delete;
    LateRemovals& operator=(const LateRemovals&) = delete;

    // The file at the full path, whose identity this is.
    void add(std::wstring path, const FileInfo& identity) {
        const std::lock_guard<std::mutex> hold(mutex_);
        for (const Owed& owed : owed_)
            if (owed.Path == path && SameFile(owed.Identity, identity))
                return;
        owed_.push_back({std::move(path), identity});
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        woken_.notify_all();
    }

  private:
    struct Owed {
        std::wstring Path;
        FileInfo Identity;
    };

    // Started with the first file owed, it waits for more once none is left.
    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        while (!stopping_) {
            if (owed_.empty()) {
                woken_.wait(hold);
                continue;
            }
            woken_.wait_for(hold, std::chrono::milliseconds(100));
            hold.unlock();
            tryAll();
            hold.lock();
        }
    }

    void tryAll() {
        std::vector<Owed> owed;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            owed.swap(owed_);
        }
        std::vector<Owed> still;
        for (Owed& one : owed)
            if (!settled(one))
                still.push_back(std::move(one));
        const std::lock_guard<std::mutex> hold(mutex_);
        owed_.insert(owed_.end(), still.begin(), still.end());
    }

    // False while it is held still; true once it is gone, or is not that file, or cannot be
    // removed for any other reason.
    bool settled(const Owed& owed) const {
        const HANDLE file =
            os_.CreateFileW(owed.Path.c_str(), DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return ::GetLastError() != ERROR_SHARING_VIOLATION;
        BY_HANDLE_FILE_INFORMATION found;
        if (os_.GetFileInformationByHandle(file, &found) &&
            SameFile(InfoFrom(found), owed.Identity)) {
            FILE_DISPOSITION_INFO gone{};
            gone.DeleteFile = TRUE;
            os_.SetFileInformationByHandle(file, FileDispositionInfo, &gone, sizeof gone);
        }
        os_.CloseHandle(file);
        return true;
    }

    const WindowsCalls& os_;
    std::mutex mutex_;
    std::condition_variable woken_;
    std::vector<Owed> owed_;
    bool stopping_ = false;
    std::thread thread_;
};

class WindowsFileSystem final : public FileSystem {
  public:
    explicit WindowsFileSystem(const WindowsCalls& calls) : os_(calls), late_(os_) {}

    // Opened without access to the data, so that another program's sharing never stands in the
    // way; as the link itself where links are not followed.
    FsError Status(const std::string& path, Links links, FileInfo& info) override {
        const DWORD flags =
            FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Stop ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
        const HANDLE file = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
        if (file == INVALID_HANDLE_VALUE)
            return LastError();
        const FsError error = InfoOf(file, info);
        os_.CloseHandle(file);
        return error;
    }

    FsError ReadLink(const std::string& path, std::string& target) override {
        const HANDLE file = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (file == INVALID_HANDLE_VALUE)
            return LastError();
        std::string data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE, '\0');
        DWORD got = 0;
        const BOOL read = os_.DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0,
                                              data.data(), DWORD(data.size()), &got, nullptr);
        const FsError error = read ? FsError() : LastError();
        os_.CloseHandle(file);
        if (error != FsError::None)
            return error;
        target = got >= sizeof(LinkData) ? TargetIn(data.data(), got) : std::string();
        return target.empty() ? FsError(FsError::Io) : FsError();
    }

    FsError List(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        WIN32_FIND_DATAW entry;
        std::wstring pattern = SystemPath(folder);
        if (pattern.back() != L'\\')
            pattern += L'\\';
        pattern += L'*';
        const HANDLE listing = os_.FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                                    FindExSearchNameMatch, nullptr, 0);
        if (listing == INVALID_HANDLE_VALUE)
            return WhyNotListed(folder);
        do {
            const std::string name = Utf8FromWide(entry.cFileName);
            if (name != "." && name != "..")
                names.push_back(name);
        } while (os_.FindNextFileW(listing, &entry));
        const DWORD end = ::GetLastError();
        os_.FindClose(listing);
        if (end == ERROR_NO_MORE_FILES)
            return FsError::None;
        names.clear();
        return FromError(end);
    }

    // A file marked read-only is the player's choice: it is not written. Whether the folder and
    // the file's security let this user write is found out by trying.
    FsError MayWrite(const std::string& path) override {
        const DWORD attributes = os_.GetFileAttributesW(SystemPath(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return LastError();
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return MayMakeFileIn(path);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return FsError::ReadOnly;
        Handle probe = NoHandle;
        const FsError error = OpenFile(path, GENERIC_WRITE, OPEN_EXISTING, 0, probe);
        if (error == FsError::None)
            os_.CloseHandle(Native(probe));
        return error;
    }

    FsError MakeFolder(const std::string& path) override {
        return Checked(os_.CreateDirectoryW(SystemPath(path).c_str(), nullptr));
    }

    FsError EnterFolder(const std::string& folder) override {
        return Checked(os_.SetCurrentDirectoryW(SystemPath(folder).c_str()));
    }

    // A file of this program's own that another program holds is removed once it lets go.
    FsError Remove(const std::string& path) override {
        const std::wstring wide = SystemPath(path);
        if (os_.DeleteFileW(wide.c_str())) {
            forget(wide);
            return FsError::None;
        }
        const FsError error = LastError();
        if (IsFolder(wide))
            return {FsError::NotRegular, error.System()};
        FileInfo identity;
        if (error == FsError::InUse && made(wide) &&
            Status(path, Links::Stop, identity) == FsError::None)
            late_.add(FullPath(wide), identity);
        return error;
    }

    // One rename: the name always stands for one whole file. MOVEFILE_WRITE_THROUGH returns only
    // once the move is on the disk.
    FsError Replace(const std::string& from, const std::string& to) override {
        const std::wstring source = SystemPath(from);
        const std::wstring target = SystemPath(to);
        if (os_.MoveFileExW(source.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            forget(source);
            return FsError::None;
        }
        return WhyNotReplaced(source, target, LastError());
    }

    FsError Link(const std::string& existing, const std::string& name) override {
        return Checked(
            os_.CreateHardLinkW(SystemPath(name).c_str(), SystemPath(existing).c_str(), nullptr));
    }

    FsError OpenToRead(const std::string& path, Handle& file) override {
        return OpenFile(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file);
    }

    FsError OpenToRewrite(const std::string& path, Handle& file) override {
        return OpenRegularFile(path, GENERIC_WRITE | GENERIC_READ, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, file);
    }

    FsError CreateUnique(std::string& name, Handle& file) override {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = UniqueName(name);
            const FsError error = CreateNew(candidate, file);
            if (error != FsError::Exists) {
                if (error == FsError::None) {
                    name = candidate;
                    const std::lock_guard<std::mutex> hold(madeMutex_);
                    made_.insert(FullPath(SystemPath(name)));
                }
                return error;
            }
        }
        return FsError::Exists;
    }

    // CREATE_NEW takes no name that is there, a link to anything or nothing included.
    FsError CreateNew(const std::string& path, Handle& file) override {
        return OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        file);
    }

    FsError Info(Handle file, FileInfo& info) override { return InfoOf(Native(file), info); }

    FsError Read(Handle file, std::size_t limit, std::string& bytes) override {
        char chunk[4096];
        while (bytes.size() <= limit) {
            DWORD read = 0;
            const DWORD wanted = DWORD(std::min(sizeof chunk, limit + 1 - bytes.size()));
            if (!os_.ReadFile(Native(file), chunk, wanted, &read, nullptr))
                return LastError();
            if (read == 0)
                break;
            bytes.append(chunk, read);
        }
        return FsError::None;
    }

    // At offsets from the start, wherever the file's own position stands.
    FsError WriteFromStart(Handle file, const std::string& bytes, std::size_t& done) override {
        done = 0;
        while (done < bytes.size()) {
            OVERLAPPED at{};
            at.Offset = DWORD(std::uint64_t(done));
            at.OffsetHigh = DWORD(std::uint64_t(done) >> 32);
            DWORD wrote = 0;
            const DWORD wanted = DWORD(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            if (!os_.WriteFile(Native(file), bytes.data() + done, wanted, &wrote, &at))
                return LastError();
            if (wrote == 0)
                return FsError::Io;
            done += wrote;
        }
        return FsError::None;
    }

    FsError Reserve(Handle file, std::size_t size) override {
        FILE_ALLOCATION_INFO allocation{};
        allocation.AllocationSize.QuadPart = LONGLONG(size);
        if (os_.SetFileInformationByHandle(Native(file), FileAllocationInfo, &allocation,
                                           sizeof allocation))
            return FsError::None;
        const FsError error = LastError();
        return error == FsError::NotSupported ? FreeSpaceFor(Native(file), size) : error;
    }

    FsError Truncate(Handle file, std::size_t size) override {
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(size);
        if (!os_.SetFilePointerEx(Native(file), at, nullptr, FILE_BEGIN))
            return LastError();
        return Checked(os_.SetEndOfFile(Native(file)));
    }

    FsError Sync(Handle file) override { return Checked(os_.FlushFileBuffers(Native(file))); }

    FsError Close(Handle file) override { return Checked(os_.CloseHandle(Native(file))); }

    // The old file's attributes (hidden, archive ...); its security comes from the folder, as
    // for any new file there.
    FsError TakeProperties(const std::string& from, Handle to, Property& which) override {
        which = Property::Attributes;
        const DWORD attributes = os_.GetFileAttributesW(SystemPath(from).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return LastError();
        return SetAttributes(Native(to), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY |
                                                             FILE_ATTRIBUTE_DIRECTORY |
                                                             FILE_ATTRIBUTE_REPARSE_POINT));
    }

    FsError TakeNewFileProperties(Handle) override { return FsError::None; }

    std::uint64_t FileSizeLimit() override { return NoFileSizeLimit; }

    // Hidden, even where an older lock file was not, and locked with LockFileEx, which keeps out
    // only those who ask for the lock. A file at the name that this user may not open to lock
    // (another account's, or one marked read-only) is no lock for them: Foreign.
    FsError OpenLockFile(const std::string& path, const std::string&, Handle& handle) override {
        if (const FsError error = OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                                  FILE_ATTRIBUTE_HIDDEN, handle);
            error != FsError::None) {
            const bool there =
                os_.GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
            return error == FsError::Denied && there ? FsError(FsError::Foreign, error.System())
                                                     : error;
        }
        if (const FsError error = EmptyWithOneName(Native(handle)); error != FsError::None) {
            os_.CloseHandle(Native(handle));
            return error;
        }
        const DWORD attributes = os_.GetFileAttributesW(SystemPath(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_HIDDEN))
            SetAttributes(Native(handle), attributes | FILE_ATTRIBUTE_HIDDEN); // best effort
        return FsError::None;
    }

    FsError OwnerOf(const std::string&, std::string&) override { return FsError::NotSupported; }

    FsError OpenFolder(const std::string& folder, Handle& handle) override {
        return Opened(Open(folder, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS),
                      handle);
    }

    FsError TryLock(Handle handle) override {
        OVERLAPPED range{};
        range.OffsetHigh = LockedOffsetHigh;
        if (os_.LockFileEx(Native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                           1, 0, &range))
            return FsError::None;
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            return {FsError::WouldBlock, int(error)};
        return FromError(error);
    }

    // MOVEFILE_WRITE_THROUGH made the replacement durable already.
    FsError SyncFolder(Handle) override { return FsError::NotSupported; }

  private:
    // A file with a second name (the settings file linked at the lock's name), or with bytes (its
    // old bytes once it was replaced), is no lock file.
    FsError EmptyWithOneName(HANDLE file) const {
        BY_HANDLE_FILE_INFORMATION found;
        if (!os_.GetFileInformationByHandle(file, &found))
            return LastError();
        const bool empty = found.nFileSizeHigh == 0 && found.nFileSizeLow == 0;
        return found.nNumberOfLinks > 1 || !empty ? FsError::Exists : FsError::None;
    }

    // The system's status behind the last error: "access denied" also stands for a file whose
    // name waits for its last handle to close before it goes (pending delete), which is a
    // moment's hold, not a lack of rights.
    FsError LastError() const {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED && os_.RtlGetLastNtStatus() == StatusDeletePending)
            return {FsError::InUse, int(error)};
        return FromError(error);
    }

    FsError Checked(BOOL done) const { return done ? FsError() : LastError(); }

    // A symbolic link or a junction, opened as itself, is a name that stands for another. Other
    // reparse points (a cloud client's placeholder, deduplicated data) are the file itself.
    Reparse ReparseOf(HANDLE file) const {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!os_.GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) ||
            !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return Reparse::None;
        return IsReparseTagNameSurrogate(tag.ReparseTag) ? Reparse::Link : Reparse::Other;
    }

    // What an open handle stands for: a pipe or a device is no file, whatever else it says.
    FsError InfoOf(HANDLE file, FileInfo& info) const {
        if (os_.GetFileType(file) != FILE_TYPE_DISK) {
            info = FileInfo{};
            info.Kind = FileKind::Other;
            return FsError::None;
        }
        BY_HANDLE_FILE_INFORMATION found;
        if (!os_.GetFileInformationByHandle(file, &found))
            return LastError();
        info = InfoFrom(found);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            ReparseOf(file) == Reparse::Link)
            info.Kind = FileKind::Link;
        return FsError::None;
    }

    HANDLE Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags) const {
        return os_.CreateFileW(SystemPath(path).c_str(), access, ShareAll, nullptr, disposition,
                               flags, nullptr);
    }

    FsError Opened(HANDLE opened, Handle& handle) const {
        if (opened == INVALID_HANDLE_VALUE)
            return LastError();
        handle = reinterpret_cast<Handle>(opened);
        return FsError::None;
    }

    bool IsFolder(const std::wstring& path) const {
        const DWORD kind = os_.GetFileAttributesW(path.c_str());
        return kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY);
    }

    // Opening for a file's data: a folder at the name says "access denied", which is not the
    // cause.
    FsError WhyNotOpened(const std::string& path) const {
        const FsError error = LastError();
        if (error != FsError::Denied)
            return error;
        return IsFolder(SystemPath(path)) ? FsError(FsError::NotRegular, error.System()) : error;
    }

    // Nothing to list at all, not even "." (a drive's empty root), is an empty listing; a file is
    // no folder, whatever Windows says of it.
    FsError WhyNotListed(const std::string& folder) const {
        const FsError error = LastError();
        const DWORD kind = os_.GetFileAttributesW(SystemPath(folder).c_str());
        if (kind == INVALID_FILE_ATTRIBUTES)
            return error;
        if (!(kind & FILE_ATTRIBUTE_DIRECTORY))
            return {FsError::NotFound, error.System()};
        return error.System() == ERROR_FILE_NOT_FOUND ? FsError() : error;
    }

    FsError OpenFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                     Handle& handle) const {
        const HANDLE opened = Open(path, access, disposition, flags);
        if (opened == INVALID_HANDLE_VALUE)
            return WhyNotOpened(path);
        handle = reinterpret_cast<Handle>(opened);
        return FsError::None;
    }

    // A file behind another kind of reparse point is opened again as a program sees it (a cloud
    // client fetches its bytes then), and must be the same file.
    FsError OpenedAsAnyProgram(const std::string& path, DWORD access, DWORD flags,
                               Handle& opened) const {
        if (ReparseOf(Native(opened)) != Reparse::Other)
            return FsError::None;
        Handle again = NoHandle;
        FileInfo before;
        FileInfo now;
        FsError error = InfoOf(Native(opened), before);
        os_.CloseHandle(Native(opened));
        opened = NoHandle;
        if (error == FsError::None)
            error = OpenFile(path, access, OPEN_EXISTING, flags, again);
        if (error == FsError::None && (InfoOf(Native(again), now) != FsError::None ||
                                       !SameFile(before, now) || now.Kind != FileKind::Regular))
            error = FsError::NotRegular;
        if (error != FsError::None && again != NoHandle)
            os_.CloseHandle(Native(again));
        opened = error == FsError::None ? again : NoHandle;
        return error;
    }

    // A regular file opened as itself: a link at the name is Loop, as POSIX's O_NOFOLLOW says,
    // and anything but a file on a disk is NotRegular.
    FsError OpenRegularFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                            Handle& handle) const {
        Handle opened = NoHandle;
        if (const FsError error =
                OpenFile(path, access, disposition, flags | FILE_FLAG_OPEN_REPARSE_POINT, opened);
            error != FsError::None)
            return error;
        FileInfo info;
        FsError error = InfoOf(Native(opened), info);
        if (error == FsError::None && info.Kind != FileKind::Regular)
            error = info.Kind == FileKind::Link ? FsError::Loop : FsError::NotRegular;
        if (error != FsError::None) {
            os_.CloseHandle(Native(opened));
            return error;
        }
        if (error = OpenedAsAnyProgram(path, access, flags, opened); error != FsError::None)
            return error;
        handle = opened;
        return FsError::None;
    }

    // What opening the file for the right to delete it (which a replacement needs) says: InUse
    // where another program holds it so, Denied where this user may not delete it; None when it
    // could be opened, and whatever else the open says.
    FsError DeleteRefusedFor(const std::wstring& path) const {
        const HANDLE probe =
            os_.CreateFileW(path.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (probe == INVALID_HANDLE_VALUE)
            return LastError();
        os_.CloseHandle(probe);
        return FsError::None;
    }

    // Why MoveFileExW failed, in the contract's terms. It says "access denied" for a target that
    // another program has open, even one that shares it with everyone, and for one marked
    // read-only; "sharing violation" for either file held without sharing.
    FsError WhyNotReplaced(const std::wstring& from, const std::wstring& to, FsError error) const {
        if (error != FsError::Denied && error != FsError::InUse)
            return error;
        if (DeleteRefusedFor(from) == FsError::InUse)
            return {FsError::SourceInUse, error.System()};
        const FsError target = DeleteRefusedFor(to);
        if (target == FsError::InUse)
            return target;
        const DWORD attributes = os_.GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return {FsError::ReadOnly, error.System()};
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {FsError::NotRegular, error.System()};
        // The target's rights let this user write it but not delete, so not replace, it.
        if (target == FsError::Denied)
            return target;
        // Both could be opened to be deleted: the target is open in a program that shares it.
        return {FsError::InUse, error.System()};
    }

    // Whether a new file can be made in the folder: one is, hidden, and goes when it is closed,
    // even if this process is killed.
    FsError MayMakeFileIn(const std::string& folder) const {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string probe =
                UniqueName((folder.empty() ? std::string(".") : folder) + "/.yplconfig-may-write");
            const HANDLE made =
                Open(probe, GENERIC_WRITE | DELETE, CREATE_NEW,
                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
            if (made != INVALID_HANDLE_VALUE)
                return Checked(os_.CloseHandle(made));
            if (const FsError error = LastError(); error != FsError::Exists)
                return error;
        }
        return FsError::Exists;
    }

    FsError SetAttributes(HANDLE file, DWORD attributes) const {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        return Checked(os_.SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic));
    }

    // Where the file system cannot reserve space, at least a disk without that much free space
    // (for this user, quotas counted) is told before a byte is written.
    FsError FreeSpaceFor(HANDLE file, std::size_t size) const {
        LARGE_INTEGER now{};
        std::wstring path(32768, L'\0');
        const DWORD length = os_.GetFinalPathNameByHandleW(file, path.data(), DWORD(path.size()),
                                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (!os_.GetFileSizeEx(file, &now) || length == 0 || length >= path.size())
            return FsError::None; // nothing known: the write tells
        path.resize(length);
        path.erase(path.rfind(L'\\') + 1);
        ULARGE_INTEGER available{};
        if (!os_.GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr))
            return FsError::None;
        const std::uint64_t had = std::uint64_t(now.QuadPart);
        const std::uint64_t more = size > had ? size - had : 0;
        return more > available.QuadPart ? FromError(ERROR_DISK_FULL) : FsError();
    }

    // Whether CreateUnique made the file at the path, and it has not gone since.
    bool made(const std::wstring& path) {
        const std::lock_guard<std::mutex> hold(madeMutex_);
        return made_.count(FullPath(path)) != 0;
    }
    void forget(const std::wstring& path) {
        const std::lock_guard<std::mutex> hold(madeMutex_);
        made_.erase(FullPath(path));
    }

    const WindowsCalls os_;
    std::mutex madeMutex_;
    std::set<std::wstring> made_; // full paths
    LateRemovals late_;
};

} // namespace

const WindowsCalls& SystemCalls() {
    static const WindowsCalls calls = [] {
        using LastStatus = LONG(WINAPI*)();
        const auto lastStatus = reinterpret_cast<LastStatus>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
        return WindowsCalls{&::CreateFileW,
                            &::CloseHandle,
                            &::GetFileType,
                            &::GetFileInformationByHandle,
                            &::GetFileInformationByHandleEx,
                            &::SetFileInformationByHandle,
                            &::GetFileAttributesW,
                            &::DeviceIoControl,
                            &::FindFirstFileExW,
                            &::FindNextFileW,
                            &::FindClose,
                            &::CreateDirectoryW,
                            &::SetCurrentDirectoryW,
                            &::DeleteFileW,
                            &::MoveFileExW,
                            &::CreateHardLinkW,
                            &::ReadFile,
                            &::WriteFile,
                            &::SetFilePointerEx,
                            &::SetEndOfFile,
                            &::FlushFileBuffers,
                            &::LockFileEx,
                            &::GetFinalPathNameByHandleW,
                            &::GetFileSizeEx,
                            &::GetDiskFreeSpaceExW,
                            lastStatus ? lastStatus : &NoStatus};
    }();
    return calls;
}

std::unique_ptr<FileSystem> WindowsFileSystemOver(const WindowsCalls& calls) {
    return std::make_unique<WindowsFileSystem>(calls);
}

std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = WithBackslashes(path);
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\"))
        return wide; // already the system's own form, or a device
    const std::wstring full = FullPath(wide);
    if (full.size() < LongPathFrom || StartsWith(full, L"\\\\.\\"))
        return wide;
    if (StartsWith(full, L"\\\\?\\"))
        return full; // below a working folder entered as such a path
    if (StartsWith(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2); // a share: \\server\share\...
    return L"\\\\?\\" + full;
}

// Found out by giving the file the attributes it has: the system checks the right to change them
// as it would for taking the mark off, and nothing changes. Wine refuses that right to open a
// file marked read-only, but takes the change through any handle, and refuses it only where the
// file is not this user's; Windows never takes it through a handle opened without that right.
bool PlayerMayClearReadOnly(const std::string& path) {
    const WindowsCalls& os = SystemCalls();
    const std::wstring wide = SystemPath(path);
    HANDLE file = INVALID_HANDLE_VALUE;
    for (const DWORD access :
         {DWORD(FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES), DWORD(FILE_READ_ATTRIBUTES)}) {
        file = os.CreateFileW(wide.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO basic{};
    bool may = os.GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    if (may) {
        const DWORD attributes = basic.FileAttributes;
        basic = FILE_BASIC_INFO{}; // times of 0 are left as they are
        basic.FileAttributes = attributes;
        may = os.SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    os.CloseHandle(file);
    return may;
}

std::string SystemErrorName(int code) {
    return "Windows error " + std::to_string(code);
}

FileSystem& PlatformFileSystem() {
    static WindowsFileSystem windows(SystemCalls());
    return windows;
}
