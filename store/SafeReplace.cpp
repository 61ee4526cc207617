#include "SafeReplace.h"

#include "GameFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

void (*SaveStepHook)(SaveStep) = nullptr;

namespace {

constexpr std::size_t KeptBytes = 64 * 1024; // far more than any settings text
constexpr int MostLinks = 40;                // as the kernel allows in one path
constexpr int MostBackups = 1000;
constexpr int LockWaitMilliseconds = 10000; // another copy's save takes milliseconds
const char StagingMark[] = ".yplconfig-saving";
const char AccessAcl[] = "system.posix_acl_access";

void Reached(SaveStep step) {
    if (SaveStepHook)
        SaveStepHook(step);
}

void Describe(const struct stat& info, FileState& state) {
    state.Exists = true;
    state.Regular = S_ISREG(info.st_mode);
    state.Device = info.st_dev;
    state.Inode = info.st_ino;
    state.Size = info.st_size;
    state.Modified = info.st_mtim;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The program writes only its own file, so going over a file-size limit is an error to report,
// not a reason to be killed by SIGXFSZ.
class FileSizeSignalIgnored {
  public:
    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() { ::sigaction(SIGXFSZ, &previous_, nullptr); }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

  private:
    struct sigaction previous_ {};
};

// Every byte written from the start of the file, or the error that stopped it; done counts
// what went in.
int WriteAll(int fd, const std::string& text, std::size_t& done) {
    done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::pwrite(fd, text.data() + done, text.size() - done, off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += std::size_t(wrote);
    }
    return 0;
}

int WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    return WriteAll(fd, text, done);
}

// A failed sync is a failed save: the bytes may never reach the disk.
int Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int CloseChecked(int fd, int error) {
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return error != 0 ? error : closed;
}

// Up to limit + 1 bytes, so that a longer file shows as such. 0, or the error that stopped it.
int ReadUpTo(int fd, std::size_t limit, std::string& bytes) {
    char chunk[4096];
    while (bytes.size() <= limit) {
        const ssize_t read = ::read(fd, chunk, std::min(sizeof chunk, limit + 1 - bytes.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return errno;
        if (read == 0)
            break;
        bytes.append(chunk, std::size_t(read));
    }
    return 0;
}

// Held from the check of the file to its rename, so that two copies' saves never interleave.
// The folder is locked, as the file itself is replaced; a folder that may be entered but not
// listed cannot be opened, and then the file is locked instead.
class SaveLock {
  public:
    SaveLock() = default;
    ~SaveLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SaveLock(const SaveLock&) = delete;
    SaveLock& operator=(const SaveLock&) = delete;

    // 0, EWOULDBLOCK when another save holds the lock too long, or the errno.
    int take(const std::string& folder, const std::string& target) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        onFolder_ = fd_ >= 0;
        if (onFolder_)
            return wait();
        const int error = errno;
        if (error != EACCES)
            return error;
        for (int attempt = 0; attempt < 8; ++attempt) {
            fd_ = OpenToLock(target);
            if (fd_ < 0)
                return error;
            if (const int waited = wait())
                return waited;
            // The save that held the lock may have put a new file in place of the locked one.
            struct stat locked;
            struct stat now;
            if (::fstat(fd_, &locked) == 0 && ::lstat(target.c_str(), &now) == 0 &&
                SameFile(locked, now))
                return 0;
            ::close(fd_);
            fd_ = -1;
        }
        return EWOULDBLOCK;
    }

    // After the rename, so that the new name survives a power cut. Best effort: some file
    // systems cannot, and a folder that could not be opened to lock cannot be synced either.
    void syncFolder() const {
        if (onFolder_)
            ::fsync(fd_);
    }

  private:
    static int OpenToLock(const std::string& target) {
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        const int fd = ::open(target.c_str(), O_RDONLY | flags);
        return fd >= 0 ? fd : ::open(target.c_str(), O_WRONLY | flags);
    }

    int wait() {
        for (int waited = 0;; waited += 10) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
                return 0;
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR)
                return error;
            if (waited >= LockWaitMilliseconds)
                return EWOULDBLOCK;
            if (waited == 0)
                Reached(SaveStep::WaitingForLock);
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }

    int fd_ = -1;
    bool onFolder_ = false;
};

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Under the lock no other save is under way, so every regular file named as a staging file of
// this one ("ypl.cfg.yplconfig-saving" or "ypl.cfg.yplconfig-saving-XXXXXX") was left by a save
// that was killed. Nothing else is touched.
void ClearLeftovers(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::string mark = BaseName(target) + StagingMark;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return; // a folder that cannot be listed shows no leftovers either
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.compare(0, mark.size(), mark) == 0 &&
            (name.size() == mark.size() || name[mark.size()] == '-'))
            leftovers.push_back(JoinPath(folder, name));
    }
    ::closedir(listing);
    for (const std::string& leftover : leftovers) {
        struct stat info;
        if (::lstat(leftover.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.c_str());
    }
}

// The staging file's descriptor, or -1 with error set.
int CreateStaging(const std::string& target, std::string& staging, int& error) {
    staging = target + StagingMark + "-XXXXXX";
    const int fd = ::mkostemp(staging.data(), O_CLOEXEC); // exclusive: never through a planted link
    error = fd < 0 ? errno : 0;
    return fd;
}

// An attribute's value by name, read without following a link. 0 or the errno.
int ReadAttribute(const std::string& path, const char* name, std::string& value) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(std::size_t(size));
        const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) // it grew in between: ask again
            return errno;
    }
    return ERANGE;
}

// The names of a file's extended attributes, each ended by a zero byte.
int ListAttributes(const std::string& path, std::string& names) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? 0 : errno; // a file system without them: nothing to copy
        names.resize(std::size_t(size));
        const ssize_t got = size == 0 ? 0 : ::llistxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

// Every extended attribute of the old file, ACLs among them, on the new one.
bool CopyAttributes(const std::string& from, int to) {
    std::string names;
    if (ListAttributes(from, names) != 0)
        return false;
    bool hasAccessAcl = false;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        std::string value;
        if (ReadAttribute(from, name, value) != 0 ||
            ::fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
        hasAccessAcl = hasAccessAcl || std::strcmp(name, AccessAcl) == 0;
    }
    if (!hasAccessAcl)
        ::fremovexattr(to, AccessAcl); // one the folder's default ACL gave the new file
    return true;
}

// The new file takes the old one's owner, attributes and mode, so that the game, whoever runs
// it, and everyone the player let in can go on using it; its owner can always read it. 0, or
// the errno of what this user could not give it.
int TakeProperties(int fd, const std::string& old, const struct stat& info) {
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return errno;
    if ((now.st_uid != info.st_uid || now.st_gid != info.st_gid) &&
        ::fchown(fd, info.st_uid, info.st_gid) != 0)
        return errno;
    if (!CopyAttributes(old, fd))
        return EPERM;
    return ::fchmod(fd, (info.st_mode & 07777) | S_IRUSR) == 0 ? 0 : errno;
}

// A new file is made as any program makes one: 0666 less the umask.
int TakeNewFileMode(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

// Writes the bytes into the new file at the path, syncs and closes it, and removes it again if
// any of that fails. 0 or the errno.
int WriteNewFile(int fd, const std::string& bytes, const std::string& path) {
    int error = WriteAll(fd, bytes);
    if (error == 0)
        error = Sync(fd);
    error = CloseChecked(fd, error);
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

int CopyFile(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    std::string bytes;
    int error = ReadUpTo(in, KeptBytes * 16, bytes);
    if (error == 0 && bytes.size() > KeptBytes * 16)
        error = EFBIG; // no settings text is that long; not worth keeping whole
    ::close(in);
    if (error != 0) {
        ::close(out);
        ::unlink(to.c_str());
        return error;
    }
    return WriteNewFile(out, bytes, to);
}

// The old bytes beside the file under a backup name: a second name for the same file where the
// file system allows one, else a copy. made tells whether this call created the name.
int KeepBackup(const std::string& target, std::string& backup, bool& made) {
    struct stat file;
    if (::lstat(target.c_str(), &file) != 0)
        return errno;
    for (int attempt = 0; attempt < MostBackups; ++attempt) {
        backup = BackupNameFor(target);
        if (backup.empty())
            return EEXIST;
        struct stat there;
        if (::lstat(backup.c_str(), &there) == 0 && SameFile(there, file)) {
            made = false; // a save that was killed after this step kept it already
            return 0;
        }
        if (::link(target.c_str(), backup.c_str()) == 0) {
            made = true;
            return 0;
        }
        const int error = errno;
        if (error == EEXIST)
            continue; // taken meanwhile: the next name
        if (error != EPERM && error != EOPNOTSUPP && error != EMLINK)
            return error;
        made = true;
        return CopyFile(target, backup); // no second names here, or not for this user
    }
    return EEXIST;
}

// A copy of the old bytes in the player's data folder, made durable before the file is
// rewritten in place. 0 or the errno.
int KeepCopy(const std::string& folder, const std::string& bytes, std::string& copy) {
    if (folder.empty())
        return ENOENT;
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    copy = folder + "/ypl.cfg.before-saving-XXXXXX";
    const int fd = ::mkostemp(copy.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    return WriteNewFile(fd, bytes, copy);
}

bool OverFileSizeLimit(std::size_t size) {
    rlimit limit{};
    return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           size > limit.rlim_cur;
}

FileProblem ProblemWriting(int error) {
    const FileProblem problem = ProblemOf(error);
    return problem == FileProblem::Missing ? FileProblem::FolderMissing : problem;
}

// One save, in the steps of the table in the header.
class Saving {
  public:
    explicit Saving(const SaveRequest& request) : request_(request) {}

    SaveReport run() {
        if (!resolve())
            return report_;
        if (const int error = lock_.take(FolderOf(target_), target_)) {
            fail(error == EWOULDBLOCK ? FileProblem::Busy : ProblemWriting(error),
                 FolderOf(target_));
            return report_;
        }
        Reached(SaveStep::Locked);
        ClearLeftovers(target_);
        if (!check())
            return report_;
        Reached(SaveStep::Checked);
        const FileSizeSignalIgnored noSignal;
        switch (replace()) {
        case Replaced::Done:
            break;
        case Replaced::Failed:
            return report_;
        case Replaced::OnlyInPlace:
            if (!rewriteInPlace())
                return report_;
            break;
        }
        describeNewFile();
        return report_; // the lock goes with this save
    }

  private:
    enum class Replaced { Done, Failed, OnlyInPlace };

    bool fail(FileProblem problem, const std::string& subject) {
        report_.Problem = problem;
        report_.Subject = subject;
        return false;
    }

    // Where the text goes: through links to their target.
    bool resolve() {
        const int error = FollowLinks(request_.Path, target_);
        if (error != 0)
            return fail(ProblemWriting(error), WhereLookupFails(request_.Path, error));
        viaLink_ = target_ != request_.Path;
        return true;
    }

    // What is there now decides: only the file last seen is replaced, through a link only a
    // settings file, and a file that is not one is kept first.
    bool check() {
        const FileProblem read = ReadGameFile(target_, current_);
        if (current_.Exists && !current_.Regular)
            return fail(FileProblem::NotRegularFile, target_);
        if (!SameContents(current_, request_.Expected)) {
            report_.Now = current_;
            return fail(FileProblem::ChangedOnDisk, target_);
        }
        ours_ = read == FileProblem::None && current_.Complete && request_.IsOurs &&
                request_.IsOurs(current_.Bytes);
        if (!current_.Exists)
            return true;
        if (viaLink_ && !ours_)
            return fail(FileProblem::LinkToOtherFile, target_);
        if (::access(target_.c_str(), W_OK) != 0)
            return fail(FileProblem::NoPermission, target_); // the player keeps it as it is
        if (::lstat(target_.c_str(), &old_) != 0)
            return fail(ProblemOf(errno), target_);
        return true;
    }

    // Steps 4 to 8.
    Replaced replace() {
        std::string staging;
        int error = 0;
        const int fd = CreateStaging(target_, staging, error);
        if (fd < 0) {
            if ((error == EACCES || error == EPERM) && current_.Exists)
                return Replaced::OnlyInPlace;
            fail(ProblemWriting(error), FolderOf(target_));
            return Replaced::Failed;
        }
        Reached(SaveStep::Staged);
        error = current_.Exists ? TakeProperties(fd, target_, old_) : TakeNewFileMode(fd);
        if (error != 0) {
            ::close(fd);
            ::unlink(staging.c_str());
            if (current_.Exists)
                return Replaced::OnlyInPlace; // this user cannot give a new file all of them
            fail(ProblemWriting(error), target_);
            return Replaced::Failed;
        }
        error = WriteAll(fd, request_.Text);
        if (error == 0)
            error = Sync(fd);
        error = CloseChecked(fd, error);
        if (error == 0)
            Reached(SaveStep::Written);
        bool madeBackup = false;
        if (error == 0 && current_.Exists && !ours_) {
            error = KeepBackup(target_, report_.Backup, madeBackup);
            if (error != 0) {
                ::unlink(staging.c_str());
                fail(FileProblem::BackupImpossible, FolderOf(target_));
                return Replaced::Failed;
            }
            Reached(SaveStep::BackupKept);
        }
        if (error == 0 && ::rename(staging.c_str(), target_.c_str()) != 0)
            error = errno;
        if (error != 0) {
            ::unlink(staging.c_str());
            if (madeBackup)
                ::unlink(report_.Backup.c_str()); // the file itself still holds those bytes
            report_.Backup.clear();
            fail(ProblemWriting(error), target_);
            return Replaced::Failed;
        }
        Reached(SaveStep::Renamed);
        lock_.syncFolder();
        return Replaced::Done;
    }

    // Steps 5i to 8i: the folder takes no new file, or not one with the old one's properties.
    bool rewriteInPlace() {
        const std::string folder = FolderOf(target_);
        if (!ours_)
            return fail(FileProblem::BackupImpossible, folder); // nowhere to keep it beside
        const std::string& old = current_.Bytes;
        if (request_.Text.size() < old.size())
            return fail(FileProblem::ShorterInPlace, folder);
        if (OverFileSizeLimit(request_.Text.size()))
            return fail(FileProblem::DiskFull, target_);
        std::string copy;
        if (const int error = KeepCopy(request_.CopyFolder, old, copy))
            return fail(ProblemWriting(error), request_.CopyFolder);
        Reached(SaveStep::CopyKept);

        const int fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            ::unlink(copy.c_str());
            return fail(ProblemWriting(error), target_);
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !SameFile(info, old_)) {
            ::close(fd);
            ::unlink(copy.c_str());
            return fail(FileProblem::ChangedOnDisk, target_);
        }
        // Space taken before a byte is written, so that a full disk fails the save up front.
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(request_.Text.size()));
        std::size_t done = 0;
        int error = WriteAll(fd, request_.Text, done);
        if (error == 0)
            error = Sync(fd);
        if (error != 0) {
            const bool putBack = done == 0 || PutBack(fd, old);
            ::close(fd);
            if (putBack) {
                ::unlink(copy.c_str());
            } else {
                report_.MayBeDamaged = true;
                report_.OldCopy = copy;
            }
            return fail(ProblemWriting(error), target_);
        }
        ::close(fd); // synced: a late close error loses nothing
        Reached(SaveStep::WrittenInPlace);
        ::unlink(copy.c_str());
        return true;
    }

    // The old bytes again, cut to their length and synced. Where the cut fails, the file holds
    // the new text whole instead, as it did before: never the old bytes with the new tail.
    bool PutBack(int fd, const std::string& old) {
        if (WriteAll(fd, old) != 0 || ::ftruncate(fd, off_t(old.size())) != 0) {
            WriteAll(fd, request_.Text);
            return false;
        }
        return Sync(fd) == 0;
    }

    void describeNewFile() {
        struct stat now;
        report_.Now = FileState{};
        if (::stat(target_.c_str(), &now) == 0)
            Describe(now, report_.Now);
        report_.Now.Complete = true;
        report_.Now.Bytes = request_.Text;
    }

    const SaveRequest& request_;
    SaveLock lock_; // held until the save is done with
    SaveReport report_;
    std::string target_;
    bool viaLink_ = false;
    FileState current_;
    bool ours_ = false;
    struct stat old_ {};
};

} // namespace

bool SameContents(const FileState& a, const FileState& b) {
    if (a.Exists != b.Exists)
        return false;
    if (!a.Exists)
        return true;
    if (a.Regular != b.Regular || a.Complete != b.Complete)
        return false;
    if (a.Complete)
        return a.Bytes == b.Bytes;
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
}

FileProblem ReadGameFile(const std::string& path, FileState& state) {
    state = FileState{};
    // Without O_NONBLOCK, opening a FIFO would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0) {
        const int error = errno;
        if (::stat(path.c_str(), &info) == 0)
            Describe(info, state);
        return ProblemOf(error);
    }
    if (::fstat(fd, &info) != 0)
        return ProblemOf(CloseChecked(fd, errno));
    Describe(info, state);
    if (!state.Regular) {
        ::close(fd);
        return FileProblem::NotRegularFile;
    }
    std::string bytes;
    const int error = CloseChecked(fd, ReadUpTo(fd, KeptBytes, bytes));
    if (error != 0)
        return ProblemOf(error);
    state.Complete = bytes.size() <= KeptBytes;
    bytes.resize(std::min(bytes.size(), KeptBytes));
    state.Bytes = std::move(bytes);
    return FileProblem::None;
}

int FollowLinks(std::string path, std::string& target) {
    for (int hop = 0; hop < MostLinks; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) {
            const int error = errno;
            if (error != ENOENT)
                return error;
            target = path; // nothing there yet: this is where the new file goes
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            target = path;
            return 0;
        }
        std::vector<char> link(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return errno;
        if (std::size_t(length) == link.size()) { // the link grew since lstat: look again
            --hop;
            continue;
        }
        const std::string next(link.data(), std::size_t(length));
        path = next.front() == '/' ? next : JoinPath(FolderOf(path), next);
    }
    return ELOOP;
}

std::string BackupNameFor(const std::string& target) {
    struct stat file;
    const bool exists = ::lstat(target.c_str(), &file) == 0;
    for (int number = 0; number < MostBackups; ++number) {
        const std::string name = target + ".bak" + (number ? "." + std::to_string(number) : "");
        struct stat there;
        if (::lstat(name.c_str(), &there) != 0)
            return errno == ENOENT ? name : std::string();
        if (exists && SameFile(there, file))
            return name;
    }
    return {};
}

SaveReport SaveGameFile(const SaveRequest& request) {
    return Saving(request).run();
}
