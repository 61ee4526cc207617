// The file-system primitives that the store's procedures are made of, behind one interface: each
// primitive does one system thing and says how it failed in terms shared by every platform. The
// procedures (the lookup in any case, the safe save) call only these, so that one implementation
// per platform sits beside them (POSIX, Windows) and a test can watch or fault any single step.
#pragma once

#include "FileReport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How a primitive failed: the kind, in terms shared by every platform, and the system's own
// code (errno, GetLastError) for a message's detail and a bug report. Compares, switches and
// converts as its kind.
class FsError {
  public:
    enum Kind : std::uint8_t {
        None,
        NotFound,       // no such name, or a part of the path is no folder
        Exists,         // the name is taken (for a lock file: by something that is no lock)
        Denied,         // this user may not (permissions)
        ReadOnlyMedium, // the file system is mounted read-only, or the medium is write-protected
        ReadOnly,       // the file itself is marked read-only (a Windows attribute)
        InUse,          // another program holds the file and does not share it (Windows)
        SourceInUse,    // ... the file that Replace was to put in place, not the one it replaces
        WouldBlock,     // the lock is held by someone else
        NotSupported,   // this file system cannot (no second names, no attributes)
        TooManyLinks,   // the file has as many names as it may have
        Loop,           // links that point at each other
        NameTooLong,    // a path or a link's target longer than the system takes
        NoSpace,        // the disk or the quota is full
        TooLarge,       // over the file-size limit of this process
        NotRegular,     // a folder, FIFO or device where a file was wanted
        Foreign,        // a lock file that this user cannot use (another account's)
        Io,             // anything else the system reported
    };

    constexpr FsError(Kind kind = None, int system = 0) : kind_(kind), system_(system) {}
    constexpr operator Kind() const { return kind_; }
    // The system's code; 0 where the error was decided here, not reported by the system.
    constexpr int System() const { return system_; }

  private:
    Kind kind_;
    int system_;
};

// What the store was doing when a primitive failed: the same error stands for a different
// problem of the player's in each.
enum class FsOperation : std::uint8_t {
    Reading,       // loading the file
    Checking,      // reading it again under the save's lock: a failing disk is no change
    Looking,       // listing a folder to find a name in any case
    Writing,       // making, writing, locking or replacing a file: a missing name is its folder
    KeepingBackup, // keeping a file that is not settings under a backup name beside it
};

// The player's problem that a failed primitive stands for in that operation.
FileProblem ProblemOf(FsOperation operation, FsError error);

// Fills the report with that problem, the subject and the system's code; false.
bool FailWithSystemError(FileReport& report, FsOperation operation, FsError error,
                         const std::string& subject);

enum class FileKind : std::uint8_t { Regular, Folder, Link, Other };

// What the system says of a file: its kind and identity, and enough to tell a rewrite.
struct FileInfo {
    FileKind Kind = FileKind::Other;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNanoseconds = 0;
};

inline bool SameFile(const FileInfo& a, const FileInfo& b) {
    return a.Device == b.Device && a.Inode == b.Inode;
}

// An open file or folder of the platform (a descriptor, a handle).
using Handle = std::intptr_t;
constexpr Handle NoHandle = -1;

// The properties a new file takes from the one it replaces, one at a time so that a refusal
// names what could not be kept.
enum class Property : std::uint8_t { Owner, Attributes, Mode };

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Names. Paths are UTF-8 on Windows (any length: long ones reach the system as "\\?\"
    // paths), the bytes the system takes elsewhere. A path through a file is NotFound, as a
    // missing name is.
    enum class Links { Follow, Stop };
    // With Stop, a link at the path is told as a Link (on Windows a symbolic link or a junction;
    // other reparse points, such as a cloud client's placeholders, are the files they stand
    // for). A FIFO, device or pipe is Other.
    virtual FsError Status(const std::string& path, Links links, FileInfo& info) = 0;
    // Where the link at the path points, as it says ("/" between names on every platform); a
    // path that is no link fails.
    virtual FsError ReadLink(const std::string& path, std::string& target) = 0;
    // The names in the folder but "." and "..", in place of whatever names held: empty for an
    // empty folder. An error the system reports on the way fails the whole listing.
    virtual FsError List(const std::string& folder, std::vector<std::string>& names) = 0;
    // Whether this user may write the file itself (its permissions; its read-only mark is
    // ReadOnly) or, for a folder, make a file in it: found out by making one and removing it
    // where the system cannot say for sure (Windows), so that nothing is promised that a save
    // cannot do.
    virtual FsError MayWrite(const std::string& path) = 0;
    // A new folder: on POSIX only this user may enter it; on Windows it takes the security its
    // parent gives new folders (a home's folders are the player's, as are those in
    // %LOCALAPPDATA%).
    virtual FsError MakeFolder(const std::string& path) = 0;
    // Makes the folder this process's working folder.
    virtual FsError EnterFolder(const std::string& folder) = 0;
    // On Windows a file that CreateUnique made and another program holds (a scanner reading a
    // save's new file) is InUse, and goes as soon as that program lets go, at the latest as this
    // program ends.
    virtual FsError Remove(const std::string& path) = 0;
    // Puts the file at from in place of to in one step: to always names one whole file. InUse
    // where another program holds to, SourceInUse where it holds from.
    virtual FsError Replace(const std::string& from, const std::string& to) = 0;
    // A second name for the file.
    virtual FsError Link(const std::string& existing, const std::string& name) = 0;

    // Opening. Nothing here ever waits for a writer (a FIFO) or keeps another program out. A
    // folder at the name is NotRegular (or, on POSIX, opens to read, and Info tells a Folder); on
    // Windows, a file that another program holds without sharing it is InUse at once: the
    // procedures wait for it through PatientFileSystem.h.
    virtual FsError OpenToRead(const std::string& path, Handle& file) = 0;
    // An existing file, for writing over its bytes; never through a link (Loop).
    virtual FsError OpenToRewrite(const std::string& path, Handle& file) = 0;
    // A new file at a name no one else has: name + a unique ending, which is put into name. On
    // POSIX it is private to this user until it is given properties; on Windows it takes the
    // security its folder gives new files, as the game's own new files do.
    virtual FsError CreateUnique(std::string& name, Handle& file) = 0;
    // A new file at exactly this name, which must be free; never through a link.
    virtual FsError CreateNew(const std::string& path, Handle& file) = 0;

    // Open files.
    virtual FsError Info(Handle file, FileInfo& info) = 0;
    // Up to limit + 1 bytes from where the file stands, so that a longer file shows as such.
    virtual FsError Read(Handle file, std::size_t limit, std::string& bytes) = 0;
    // All the bytes from the start of the file; done counts what went in.
    virtual FsError WriteFromStart(Handle file, const std::string& bytes, std::size_t& done) = 0;
    // Space for this many bytes, taken before they are written: a full disk fails here. Where the
    // file system cannot reserve space, only a disk without that much free space fails; every
    // other error is told.
    virtual FsError Reserve(Handle file, std::size_t size) = 0;
    virtual FsError Truncate(Handle file, std::size_t size) = 0;
    // The bytes on the disk: a failed sync is a failed save.
    virtual FsError Sync(Handle file) = 0;
    virtual FsError Close(Handle file) = 0;
    // What the file at from has that a new file does not, on the new file: on POSIX its owner,
    // extended attributes (ACLs among them) and mode, its owner always able to read it; on
    // Windows its attributes (hidden, archive ...), its security coming from the folder. On
    // failure, which says what could not be given.
    virtual FsError TakeProperties(const std::string& from, Handle to, Property& which) = 0;
    // The properties any program's new file gets here: on POSIX the mode less the umask; on
    // Windows nothing to give.
    virtual FsError TakeNewFileProperties(Handle file) = 0;
    // The largest file this process may write (its file-size limit), or NoFileSizeLimit.
    virtual std::uint64_t FileSizeLimit() = 0;

    // Locks between copies of this program: only programs that ask for the lock are kept apart
    // (flock on POSIX; on Windows LockFileEx on a range far past any file's data, so that no one
    // who reads or writes the file meets it).
    // The lock file for the settings file like, at path: an empty regular file with no other
    // name, made if missing, never through a link, checked and brought up to date at each opening.
    // What the result says of the name is the same for every writer of like who looks, so that
    // they all lock the same file, or all look elsewhere:
    // - None: the lock file, opened;
    // - Loop, NotRegular, Exists: no lock file stands there but a link, a folder, a FIFO or a
    //   device, a file with another name (like itself linked there) or with bytes, or, on POSIX,
    //   one owned by someone the account database does not show may write like (planted);
    // - Foreign: a lock file of like's writers that this user cannot use (on POSIX rights that
    //   its owner has not brought up to date since like's changed; on Windows another
    //   account's);
    // - Denied: no lock file may be made there by this user: the folder takes no new file, or,
    //   on POSIX, this user is not like's owner, whose to make it is.
    // Who can hold it: on POSIX exactly those who may write like can open it (its mode, or its
    // ACL, follows like's), so no one else can hold it; on Windows it takes the security its
    // folder gives new files, as like did, and is hidden, so that those whom that security lets
    // open it can hold it: like's writers where like's security came from the folder too.
    // With like empty, a lock file private to this user.
    virtual FsError OpenLockFile(const std::string& path, const std::string& like,
                                 Handle& handle) = 0;
    virtual FsError OpenFolder(const std::string& folder, Handle& handle) = 0;
    // Exclusive, on any open file (a lock file, or a save's new file while it is written);
    // WouldBlock when it is held. Held until the handle is closed.
    virtual FsError TryLock(Handle handle) = 0;
    // The account that owns the file at path, by name, for a message; NotSupported where the
    // platform does not say.
    virtual FsError OwnerOf(const std::string& path, std::string& owner) = 0;
    // After a replace, so that the new name survives a power cut; NotSupported where the
    // platform's replace is durable by itself.
    virtual FsError SyncFolder(Handle folder) = 0;
};

constexpr std::uint64_t NoFileSizeLimit = ~std::uint64_t(0);

// The system's own name for one of its error codes (errno, GetLastError), for a bug report.
std::string SystemErrorName(int code);

// This platform's file system.
FileSystem& PlatformFileSystem();

// A handle that is closed when it goes out of scope; Close() tells the error.
class HeldHandle {
  public:
    explicit HeldHandle(FileSystem& fs, Handle handle = NoHandle) : fs_(fs), handle_(handle) {}
    ~HeldHandle() { Close(); }
    HeldHandle(const HeldHandle&) = delete;
    HeldHandle& operator=(const HeldHandle&) = delete;

    Handle& handle() { return handle_; }
    Handle get() const { return handle_; }
    bool isOpen() const { return handle_ != NoHandle; }
    FsError Close() {
        if (handle_ == NoHandle)
            return FsError::None;
        const Handle closing = handle_;
        handle_ = NoHandle;
        return fs_.Close(closing);
    }

  private:
    FileSystem& fs_;
    Handle handle_;
};
