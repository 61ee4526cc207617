// The file-system primitives on POSIX (Linux): descriptors, flock, rename, link, extended
// attributes. Every system call goes through PosixCalls.h, which makes it again where a signal
// interrupts it (close excepted: Linux has closed the descriptor when it says so); nothing ever
// waits for a FIFO's writer or follows a link where the contract says it must not.
#include "FileSystem.h"

#include "LockFilePosix.h"
#include "PosixCalls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Carries out each file operation as one or a few Linux system calls and hands the outcome back as
// an FsError, which pairs a portable kind with the errno behind it. PosixFileSystem keeps no state
// but its reference to PosixCalls: an open file is its descriptor, passed out as a Handle that the
// caller must give to Close. errno carries the cause from a failed call to LastError, so nothing
// that may change it can come between them. A new file starts closed to other users, and its final
// owner, attributes and mode are put on by separate calls.
const char AccessAcl[] = "system.posix_acl_access";

// Several errno values share a kind, so FromErrno keeps the number beside it. ENXIO is what a
// non-blocking open for writing gets from a FIFO without a reader, hence NotRegular. Whatever has
// no case becomes Io, EINVAL included, which is why SyncFolder looks for that one itself.
FsError::Kind KindOf(int error) {
    switch (error) {
    case 0:
        return FsError::None;
    case ENOENT:
    case ENOTDIR:
        return FsError::NotFound;
    case EEXIST:
        return FsError::Exists;
    case EACCES:
    case EPERM:
    case ETXTBSY:
        return FsError::Denied;
    case EROFS:
        return FsError::ReadOnlyMedium;
    case EWOULDBLOCK:
        return FsError::WouldBlock;
    case EOPNOTSUPP:
        return FsError::NotSupported;
    case EMLINK:
        return FsError::TooManyLinks;
    case ELOOP:
        return FsError::Loop;
    case ENAMETOOLONG:
        return FsError::NameTooLong;
    case ENOSPC:
    case EDQUOT:
        return FsError::NoSpace;
    case EFBIG:
        return FsError::TooLarge;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return FsError::NotRegular;
    default:
        return FsError::Io;
    }
}

FsError LastError() {
    return FromErrno(errno);
}

// Only for calls that return 0 on success; a descriptor or a byte count above 0 would be taken for
// a failure.
FsError Checked(int result) {
    return result == 0 ? FsError() : LastError();
}

int Fd(Handle handle) {
    return static_cast<int>(handle);
}

} // namespace

// Link can come only from lstat, since stat reports what the link leads to. FIFOs, sockets and
// devices all become Other.
FileInfo InfoFrom(const struct stat& info) {
    FileInfo result;
    result.Kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                  : S_ISDIR(info.st_mode) ? FileKind::Folder
                  : S_ISLNK(info.st_mode) ? FileKind::Link
                                          : FileKind::Other;
    result.Device = info.st_dev;
    result.Inode = info.st_ino;
    result.Size = info.st_size;
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2,000,000,005.
    result.ModifiedNanoseconds =
        std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return result;
}

namespace {

// The handle is written only on success, so after a failure the caller's variable still has its
// old value.
FsError Opened(int fd, Handle& handle) {
    if (fd < 0)
        return LastError();
    handle = fd;
    return FsError::None;
}

// The program writes only its own file, so going over a file-size limit is an error to report,
// not a reason to be killed by SIGXFSZ.
class FileSizeSignalIgnored {
  public:
    // While the signal is ignored, a write past the limit fails with EFBIG instead, which KindOf
    // turns into TooLarge. The setting belongs to the whole process, not just to the calling
    // thread.
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    // A copy would restore the previous action a second time, perhaps over one set since.
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

  private:
    struct sigaction previous_ {};
};

// An attribute's value by name, read without following a link.
FsError ReadAttribute(PosixCalls& calls, const std::string& path, const char* name,
                      std::string& value) {
    // The first call, with no buffer, asks for the length; the second fetches the value. If the
    // value grows from 20 to 30 bytes in between, the second fails with ERANGE and the next round
    // makes room for 30. After four such rounds it gives up with Io.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = Made(calls, "lgetxattr", path.c_str(),
                                  [&] { return ::lgetxattr(path.c_str(), name, nullptr, 0); });
        if (size < 0)
            return LastError();
        value.resize(std::size_t(size));
        const ssize_t got = Made(calls, "lgetxattr", path.c_str(), [&] {
            return ::lgetxattr(path.c_str(), name, value.data(), value.size());
        });
        if (got >= 0) {
            value.resize(std::size_t(got));
            return FsError::None;
        }
        if (errno != ERANGE) // it grew in between: ask again
            return LastError();
    }
    return FsError::Io;
}

// The names of a file's extended attributes, each ended by a zero byte.
FsError ListAttributes(PosixCalls& calls, const std::string& path, std::string& names) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = Made(calls, "llistxattr", path.c_str(),
                                  [&] { return ::llistxattr(path.c_str(), nullptr, 0); });
        if (size < 0)
            return errno == ENOTSUP ? FsError() : LastError(); // none to copy here
        names.resize(std::size_t(size));
        // An empty list is not fetched: a size of 0 makes llistxattr answer with the length and no
        // names, so a list that had just grown would come back as zero bytes.
        const ssize_t got = size == 0 ? 0 : Made(calls, "llistxattr", path.c_str(), [&] {
            return ::llistxattr(path.c_str(), names.data(), names.size());
        });
        if (got >= 0) {
            names.resize(std::size_t(got));
            return FsError::None;
        }
        if (errno != ERANGE)
            return LastError();
    }
    return FsError::Io;
}

// Every extended attribute of the old file, ACLs among them, on the new one; and no access ACL
// that the folder's default ACL gave the new file where the old one had none.
FsError CopyAttributes(PosixCalls& calls, const std::string& from, int to) {
    std::string names;
    if (const FsError error = ListAttributes(calls, from, names); error != FsError::None)
        return error;
    bool hasAccessAcl = false;
    // Steps from name to name over the zero bytes. For "user.a" and "user.bc", 15 bytes with their
    // zeros, it stands at 0, then 7, then 15, where it ends.
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        std::string value;
        if (const FsError error = ReadAttribute(calls, from, name, value); error != FsError::None)
            return error;
        // Flags of 0 both create and replace, so an ACL inherited from the folder gives way to the
        // old file's. A failure leaves the attributes copied so far on the new file.
        if (Made(calls, "fsetxattr", "",
                 [&] { return ::fsetxattr(to, name, value.data(), value.size(), 0); }) != 0)
            return LastError();
        hasAccessAcl = hasAccessAcl || std::strcmp(name, AccessAcl) == 0;
    }
    // ENODATA means that the new file had no such ACL, ENOTSUP that the file system has none;
    // either way nothing is left to remove.
    if (!hasAccessAcl &&
        Made(calls, "fremovexattr", "", [&] { return ::fremovexattr(to, AccessAcl); }) != 0 &&
        errno != ENODATA && errno != ENOTSUP)
        return LastError();
    return FsError::None;
}

class PosixFileSystem final : public FileSystem {
  public:
    // The calls are kept by reference and must outlive this object.
    explicit PosixFileSystem(PosixCalls& calls) : calls_(calls) {}

    FsError Status(const std::string& path, Links links, FileInfo& info) override {
        struct stat found;
        const int result =
            links == Links::Follow
                ? Made(calls_, "stat", path.c_str(), [&] { return ::stat(path.c_str(), &found); })
                : Made(calls_, "lstat", path.c_str(),
                       [&] { return ::lstat(path.c_str(), &found); });
        if (result != 0)
            return LastError();
        info = InfoFrom(found);
        return FsError::None;
    }

    FsError ReadLink(const std::string& path, std::string& target) override {
        // readlink cuts a long target without saying so, so a full buffer proves nothing and only
        // a shorter result is taken. A target of 300 bytes fills 256, then fits in 512. The last
        // try has 131072 bytes.
        for (std::size_t size = 256;; size *= 2) {
            target.resize(size);
            const ssize_t length = Made(calls_, "readlink", path.c_str(), [&] {
                return ::readlink(path.c_str(), target.data(), target.size());
            });
            if (length < 0)
                return LastError();
            if (std::size_t(length) < size) {
                target.resize(std::size_t(length));
                return FsError::None;
            }
            if (size > 65536)
                return FsError::NameTooLong;
        }
    }

    FsError List(const std::string& folder, std::vector<std::string>& names) override {
        // open refuses an empty path, so the working folder gets its explicit name.
        const char* path = folder.empty() ? "." : folder.c_str();
        const int fd = Made(calls_, "open", path,
                            [&] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0)
            return LastError();
        // On success the listing owns the descriptor and closedir closes it; on failure it is
        // still ours to close.
        DIR* listing = ::fdopendir(fd);
        if (!listing) {
            // Taken before Closed, which overwrites errno.
            const FsError error = LastError();
            Closed(calls_, fd);
            return error;
        }
        names.clear();
        const FsError error = ReadNames(listing, path, names);
        ::closedir(listing);
        // A listing that broke off is not handed out as if it were whole.
        if (error != FsError::None)
            names.clear();
        return error;
    }

    // As this process may: its effective user and powers, not its real user's.
    FsError MayWrite(const std::string& path) override {
        return Checked(Made(calls_, "faccessat", path.c_str(),
                            [&] { return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS); }));
    }

    FsError MakeFolder(const std::string& path) override {
        return Checked(
            Made(calls_, "mkdir", path.c_str(), [&] { return ::mkdir(path.c_str(), 0700); }));
    }

    // The working folder belongs to the whole process: every relative path used afterwards, in any
    // thread, starts from the new one.
    FsError EnterFolder(const std::string& folder) override {
        return Checked(
            Made(calls_, "chdir", folder.c_str(), [&] { return ::chdir(folder.c_str()); }));
    }

    FsError Remove(const std::string& path) override {
        return Checked(
            Made(calls_, "unlink", path.c_str(), [&] { return ::unlink(path.c_str()); }));
    }

    // rename swaps the name in one step, so it stands for either the old file or the new one. Both
    // paths must be on one file system; EXDEV comes back as Io.
    FsError Replace(const std::string& from, const std::string& to) override {
        return Checked(
            Made(calls_, "rename", to.c_str(), [&] { return ::rename(from.c_str(), to.c_str()); }));
    }

    // Unlike Replace, it never takes over a name that exists: that is Exists.
    FsError Link(const std::string& existing, const std::string& name) override {
        if (Made(calls_, "link", name.c_str(),
                 [&] { return ::link(existing.c_str(), name.c_str()); }) == 0)
            return FsError::None;
        // link() says EPERM where the file system has no second names, or where the kernel
        // protects files this user does not own: either way, no link can be had.
        return errno == EPERM ? FsError(FsError::NotSupported, EPERM) : LastError();
    }

    FsError OpenToRead(const std::string& path, Handle& file) override {
        // Without O_NONBLOCK, opening a FIFO would wait for a writer forever.
        return Opened(Made(calls_, "open", path.c_str(),
                           [&] {
                               // A folder or a device can be opened this way too, so success does
                               // not show that the path is a regular file; Info on the handle
                               // tells.
                               return ::open(path.c_str(),
                                             O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                           }),
                      file);
    }

    FsError OpenToRewrite(const std::string& path, Handle& file) override {
        return Opened(Made(calls_, "open", path.c_str(),
                           [&] {
                               // A link at the name fails with ELOOP, so Loop. There is no
                               // O_TRUNC: the old bytes stay until they are written over or cut
                               // off by Truncate.
                               return ::open(path.c_str(),
                                             O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                           }),
                      file);
    }

    FsError CreateUnique(std::string& name, Handle& file) override {
        // mkostemp needs the six X's at the end and replaces them in place: "save" may become
        // "save-k3Xb9Q". The name is changed even when the call fails.
        const std::string pattern = name + "-XXXXXX";
        return Opened(Made(calls_, "mkostemp", pattern.c_str(),
                           [&] {
                               name = pattern; // a failed try may have filled in the X's
                               return ::mkostemp(name.data(), O_CLOEXEC);
                           }),
                      file); // exclusive: never a planted link
    }

    FsError CreateNew(const std::string& path, Handle& file) override {
        return Opened(Made(calls_, "open", path.c_str(),
                           [&] {
                               // With O_EXCL an existing name fails, even a link that leads
                               // nowhere. Mode 0600 keeps other users out until the file gets its
                               // final properties.
                               return ::open(path.c_str(),
                                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                             0600);
                           }),
                      file);
    }

    FsError Info(Handle file, FileInfo& info) override {
        struct stat found;
        if (Made(calls_, "fstat", "", [&] { return ::fstat(Fd(file), &found); }) != 0)
            return LastError();
        info = InfoFrom(found);
        return FsError::None;
    }

    // Reads from the descriptor's position and adds to what bytes already holds. It takes up to
    // one byte more than the limit, which tells the caller that the file is too large: with a
    // limit of 10, a file of 50 bytes leaves 11 in an empty string.
    FsError Read(Handle file, std::size_t limit, std::string& bytes) override {
        char chunk[4096];
        while (bytes.size() <= limit) {
            const ssize_t read = Made(calls_, "read", "", [&] {
                return ::read(Fd(file), chunk, std::min(sizeof chunk, limit + 1 - bytes.size()));
            });
            if (read < 0)
                return LastError();
            if (read == 0)
                break;
            bytes.append(chunk, std::size_t(read));
        }
        return FsError::None;
    }

    // A short write goes on where it stopped: if 4,096 of 10,000 bytes are taken, the next call
    // writes 5,904 at offset 4,096. On failure done says how many bytes were already replaced. A
    // longer old file keeps its tail until Truncate.
    FsError WriteFromStart(Handle file, const std::string& bytes, std::size_t& done) override {
        const FileSizeSignalIgnored noSignal;
        done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = Made(calls_, "pwrite", "", [&] {
                return ::pwrite(Fd(file), bytes.data() + done, bytes.size() - done, off_t(done));
            });
            // A write of 0 bytes sets no errno and would repeat forever, so it ends as a plain Io.
            if (wrote <= 0)
                return wrote < 0 ? LastError() : FsError(FsError::Io);
            done += std::size_t(wrote);
        }
        return FsError::None;
    }

    // KEEP_SIZE sets blocks aside without changing the file's length, so no reader sees a tail of
    // zeros.
    FsError Reserve(Handle file, std::size_t size) override {
        const FileSizeSignalIgnored noSignal;
        if (Made(calls_, "fallocate", "",
                 [&] { return ::fallocate(Fd(file), FALLOC_FL_KEEP_SIZE, 0, off_t(size)); }) == 0)
            return FsError::None;
        // A file system that cannot reserve space still takes the write.
        return errno == EOPNOTSUPP || errno == ENOSYS ? FsError() : LastError();
    }

    FsError Truncate(Handle file, std::size_t size) override {
        return Checked(
            Made(calls_, "ftruncate", "", [&] { return ::ftruncate(Fd(file), off_t(size)); }));
    }

    // Makes the file's contents last; a new or changed name needs SyncFolder on its folder as
    // well.
    FsError Sync(Handle file) override {
        return Checked(Made(calls_, "fsync", "", [&] { return ::fsync(Fd(file)); }));
    }

    // The descriptor is gone even when this reports an error, so it must not be closed again: its
    // number may already belong to another file.
    FsError Close(Handle file) override { return Checked(Closed(calls_, Fd(file))); }

    // The order matters: fchown can clear the set-id bits and file capabilities, and setting an
    // ACL can change the mode, so the owner comes first and the mode last. Before each step which
    // is set to it, so that after a failure it names the one that went wrong.
    FsError TakeProperties(const std::string& from, Handle to, Property& which) override {
        struct stat old;
        struct stat now;
        which = Property::Owner;
        if (Made(calls_, "lstat", from.c_str(), [&] { return ::lstat(from.c_str(), &old); }) != 0 ||
            Made(calls_, "fstat", "", [&] { return ::fstat(Fd(to), &now); }) != 0)
            return LastError();
        // An ordinary user may be refused a change of owner, so none is asked for where both ids
        // already match.
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
            Made(calls_, "fchown", "", [&] { return ::fchown(Fd(to), old.st_uid, old.st_gid); }) !=
                0)
            return LastError();
        which = Property::Attributes;
        if (const FsError error = CopyAttributes(calls_, from, Fd(to)); error != FsError::None)
            return error;
        which = Property::Mode;
        // The mask drops the file type from st_mode. The owner can always read the result: 0200
        // becomes 0600, while 0444 stays as it is.
        return Checked(Made(calls_, "fchmod", "",
                            [&] { return ::fchmod(Fd(to), (old.st_mode & 07777) | S_IRUSR); }));
    }

    FsError TakeNewFileProperties(Handle file) override {
        // Replaces the private 0600 with what an ordinary new file would get: a umask of 022 gives
        // 0644.
        return Checked(
            Made(calls_, "fchmod", "", [&] { return ::fchmod(Fd(file), 0666 & ~CurrentUmask()); }));
    }

    // The soft limit, the one that writes are held to. If it cannot be read, it counts as none.
    std::uint64_t FileSizeLimit() override {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return NoFileSizeLimit;
        return limit.rlim_cur;
    }

    FsError OpenLockFile(const std::string& path, const std::string& like,
                         Handle& handle) override {
        int fd = -1;
        const FsError error = OpenPosixLockFile(calls_, path, like, fd);
        if (error == FsError::None)
            handle = fd;
        return error;
    }

    FsError OwnerOf(const std::string& path, std::string& owner) override {
        return PosixOwnerOf(calls_, path, owner);
    }

    FsError OpenFolder(const std::string& folder, Handle& handle) override {
        return Opened(
            Made(calls_, "open", folder.c_str(),
                 [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }),
            handle);
    }

    // The lock belongs to this opening of the file and lasts until its descriptor, with any
    // duplicates, is closed. A second opening conflicts with it even in this process. It binds
    // only those who also call flock.
    FsError TryLock(Handle handle) override {
        return Checked(
            Made(calls_, "flock", "", [&] { return ::flock(Fd(handle), LOCK_EX | LOCK_NB); }));
    }

    // Some file systems cannot sync a folder (EINVAL): their names last by themselves.
    FsError SyncFolder(Handle folder) override {
        if (Made(calls_, "fsync", "", [&] { return ::fsync(Fd(folder)); }) == 0)
            return FsError::None;
        return errno == EINVAL ? FsError(FsError::NotSupported, EINVAL) : LastError();
    }

  private:
    // The names but "." and ".."; an error on the way (readdir's null with errno set) fails it.
    FsError ReadNames(DIR* listing, const char* path, std::vector<std::string>& names) {
        for (;;) {
            const int fault = calls_.Fault("getdents64", path);
            // readdir returns null both at the end and on an error, and leaves errno alone at the
            // end, so errno must be 0 beforehand. A fault takes the place of the read: its number
            // stays in errno and is handled below like a real one.
            errno = fault;
            const dirent* entry = fault != 0 ? nullptr : ::readdir(listing);
            if (!entry) {
                if (errno == EINTR)
                    continue;
                return errno != 0 ? LastError() : FsError();
            }
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
    }

    PosixCalls& calls_;
};

} // namespace

FsError FromErrno(int error) {
    return {KindOf(error), error};
}

// Gives "ENOENT 2" for a code the C library can name, and "errno 9999" for one it cannot.
std::string SystemErrorName(int code) {
    const char* name = ::strerrorname_np(code);
    return (name ? std::string(name) + " " : std::string("errno ")) + std::to_string(code);
}

// The descriptor is really closed even when a fault is to be reported, so none leaks. It does not
// go through Made, because a repeated close could hit a descriptor another thread has just been
// given. A real error wins over the fault, and on success errno becomes 0, so callers must save an
// earlier error first.
int Closed(PosixCalls& calls, int fd) {
    const int fault = calls.Fault("close", "");
    if (::close(fd) != 0 && errno != EINTR)
        return -1;
    errno = fault;
    return fault != 0 && fault != EINTR ? -1 : 0;
}

// The caller owns the file system but not the calls, which must live at least as long.
std::unique_ptr<FileSystem> PosixFileSystemOver(PosixCalls& calls) {
    return std::make_unique<PosixFileSystem>(calls);
}

FileSystem& PlatformFileSystem() {
    // Declared first, so that it is destroyed after the file system that refers to it.
    static PosixCalls system;
    static PosixFileSystem posix(system);
    return posix;
}
