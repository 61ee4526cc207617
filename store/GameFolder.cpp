#include "GameFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t KeptBytes = 64 * 1024; // far more than any settings text
constexpr int MostLinks = 40;                // as the kernel allows in one path

FileProblem ProblemOf(int error) {
    switch (error) {
    case 0:
        return FileProblem::None;
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return FileProblem::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileProblem::DiskFull;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return FileProblem::NotRegularFile;
    default:
        return FileProblem::IoError;
    }
}

void Describe(const struct stat& info, FileState& state) {
    state.Exists = true;
    state.Regular = S_ISREG(info.st_mode);
    state.Device = info.st_dev;
    state.Inode = info.st_ino;
    state.Size = info.st_size;
    state.Modified = info.st_mtim;
    state.Changed = info.st_ctim;
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The same file, not rewritten since: a new file at a reused inode has another change time.
bool SameUnchangedFile(const FileState& a, const FileState& b) {
    return a.Exists && b.Exists && a.Device == b.Device && a.Inode == b.Inode &&
           SameTime(a.Changed, b.Changed);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The first name in the folder, in sorted order, that matches ignoring case; empty if none.
std::string MatchIgnoringCase(const std::string& folder, const std::string& name) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return {};
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(listing)) {
        if (SameIgnoringAsciiCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    if (matches.empty())
        return {};
    return *std::min_element(matches.begin(), matches.end());
}

// The file a chain of links ends at; the path itself when it is no link or does not exist.
bool FollowLinks(std::string path, std::string& target) {
    for (int hop = 0; hop < MostLinks; ++hop) {
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return true;
        }
        std::vector<char> link(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0)
            return false;
        if (std::size_t(length) == link.size()) { // the link grew since lstat: look again
            --hop;
            continue;
        }
        const std::string next(link.data(), std::size_t(length));
        path = next.front() == '/' ? next : Join(FolderOf(path), next);
    }
    errno = ELOOP;
    return false;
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

// Every byte written from the start of the file, or the error that stopped it.
int WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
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

// A failed sync is a failed save: the bytes may never reach the disk.
int Sync(int fd) {
    return ::fsync(fd) == 0 ? 0 : errno;
}

int CloseChecked(int fd, int error) {
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return error != 0 ? error : closed;
}

// The new file is written under this name beside the old one, then renamed over it. A save
// killed between those steps leaves a whole file under a name no player would choose, which the
// next save clears away; only a regular file is cleared, and the name is created exclusively,
// never through a link, so that nothing but the settings file is ever written.
const char StagingSuffix[] = ".yplconfig-saving";

int CreateExclusive(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int OpenStaging(const std::string& target, std::string& staging) {
    staging = target + StagingSuffix;
    struct stat leftover;
    if (::lstat(staging.c_str(), &leftover) == 0 && S_ISREG(leftover.st_mode))
        ::unlink(staging.c_str());
    int fd = CreateExclusive(staging);
    // Something else stands at the fixed name: a random one beside it instead.
    std::random_device random;
    for (int attempt = 0; fd < 0 && errno == EEXIST && attempt < 8; ++attempt) {
        staging = target + StagingSuffix + "-" + std::to_string(random());
        fd = CreateExclusive(staging);
    }
    return fd;
}

// The new file takes the old one's owner, group and mode, so that the game, whoever runs it,
// can go on writing it. False when the owner cannot be kept by this user.
bool TakeOwnerAndMode(int fd, const struct stat& old, int& error) {
    struct stat now;
    if (::fstat(fd, &now) != 0) {
        error = errno;
        return true;
    }
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    error = ::fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
    return true;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // some file systems cannot; the rename itself has been done
        ::close(fd);
    }
}

enum class Staged { Done, Failed, Refused }; // Refused: this folder cannot take a new file

Staged ReplaceAtomically(const std::string& target, const std::string& text, const struct stat* old,
                         bool keepOld, int& error) {
    std::string staging;
    const int fd = OpenStaging(target, staging);
    if (fd < 0) {
        error = errno;
        return error == EACCES || error == EPERM ? Staged::Refused : Staged::Failed;
    }
    error = 0;
    if (old && !TakeOwnerAndMode(fd, *old, error)) {
        ::close(fd);
        ::unlink(staging.c_str());
        return Staged::Refused;
    }
    if (error == 0)
        error = WriteAll(fd, text);
    if (error == 0)
        error = Sync(fd);
    error = CloseChecked(fd, error);
    const std::string backup = target + ".bak";
    if (error == 0 && keepOld && ::rename(target.c_str(), backup.c_str()) != 0)
        error = errno;
    if (error == 0 && ::rename(staging.c_str(), target.c_str()) != 0) {
        error = errno;
        if (keepOld)
            ::rename(backup.c_str(), target.c_str());
    }
    if (error != 0) {
        ::unlink(staging.c_str());
        return Staged::Failed;
    }
    SyncFolder(FolderOf(target));
    return Staged::Done;
}

// Only where the folder takes no new file but the file itself may be written: the bytes go into
// the file where it stands. This gives up the all-or-nothing replacement, so it is the last way.
int WriteInPlace(const std::string& target, const std::string& text) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info;
    int error = ::fstat(fd, &info) == 0 ? 0 : errno;
    if (error == 0 && !S_ISREG(info.st_mode))
        error = EISDIR;
    if (error == 0)
        error = WriteAll(fd, text);
    if (error == 0 && ::ftruncate(fd, off_t(text.size())) != 0)
        error = errno;
    if (error == 0)
        error = Sync(fd);
    return CloseChecked(fd, error);
}

// The file's first KeptBytes + 1 bytes, one more than is kept, so that a longer file shows as
// such. 0, or the error that stopped the reading.
int ReadStart(int fd, std::string& bytes) {
    char chunk[4096];
    while (bytes.size() <= KeptBytes) {
        const ssize_t read =
            ::read(fd, chunk, std::min(sizeof chunk, KeptBytes + 1 - bytes.size()));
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

FileProblem ProblemWriting(int error) {
    const FileProblem problem = ProblemOf(error);
    return problem == FileProblem::Missing ? FileProblem::FolderMissing : problem;
}

} // namespace

bool SameContents(const FileState& a, const FileState& b) {
    if (a.Exists != b.Exists)
        return false;
    if (!a.Exists)
        return true;
    if (a.Regular != b.Regular)
        return false;
    if (a.Complete && b.Complete)
        return a.Bytes == b.Bytes;
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           SameTime(a.Modified, b.Modified);
}

std::string FindGamePath(const std::string& relative) {
    if (Exists(relative))
        return relative; // the usual case costs no folder listing
    std::string found;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        std::string match = name;
        if (!name.empty() && !Exists(Join(found, name))) {
            const std::string other = MatchIgnoringCase(found, name);
            if (!other.empty())
                match = other;
        }
        found = Join(found, match);
        start = end + 1;
    }
    return found;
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
    const int error = CloseChecked(fd, ReadStart(fd, bytes));
    if (error != 0)
        return ProblemOf(error);
    state.Complete = bytes.size() <= KeptBytes;
    bytes.resize(std::min(bytes.size(), KeptBytes));
    state.Bytes = std::move(bytes);
    return FileProblem::None;
}

FileProblem ReplaceGameFile(const std::string& path, const std::string& text,
                            const FileState* unread, FileState& written) {
    std::string target;
    if (!FollowLinks(path, target))
        return ProblemWriting(errno);
    struct stat old;
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT)
        return ProblemWriting(errno);
    if (exists && !S_ISREG(old.st_mode))
        return FileProblem::NotRegularFile; // never replaced: it is not a file of ours
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return FileProblem::NoPermission; // the player keeps this file as it is

    FileState current;
    if (exists)
        Describe(old, current);
    const bool keepOld = unread && SameUnchangedFile(current, *unread);

    const FileSizeSignalIgnored noSignal;
    int error = 0;
    const Staged staged = ReplaceAtomically(target, text, exists ? &old : nullptr, keepOld, error);
    if (staged == Staged::Refused) {
        if (!exists || keepOld) // nothing to write into, or the old bytes would be lost
            return ProblemWriting(error != 0 ? error : EACCES);
        error = WriteInPlace(target, text);
    }
    if (error != 0)
        return ProblemWriting(error);

    struct stat now;
    written = FileState{};
    if (::stat(target.c_str(), &now) == 0)
        Describe(now, written);
    written.Complete = true;
    written.Bytes = text;
    return FileProblem::None;
}
