// The lock file beside a settings file, on POSIX: who may write the settings file (its mode or
// ACL, and the account database for another account's groups), and a lock file that gives
// exactly them read and write. What stands at the lock's name is judged the same way by every
// writer, so that all of them lock the same file or all look further.
#include "LockFilePosix.h"

#include "GameFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char AccessAcl[] = "system.posix_acl_access";

// An access ACL as the kernel keeps it in its attribute: a version, then entries of a tag, the
// rights and the user or group, little-endian.
constexpr std::uint32_t AclVersion = 2;
enum AclTag : std::uint16_t {
    UserObj = 0x01,
    User = 0x02,
    GroupObj = 0x04,
    Group = 0x08,
    Mask = 0x10,
    Other = 0x20,
};
constexpr std::uint16_t MayWriteBit = 2;
constexpr std::uint16_t ReadWrite = 6;

struct AclEntry {
    std::uint16_t Tag;
    std::uint16_t Rights;
    std::uint32_t Id;
};

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i, value >>= 8)
        bytes += char(value & 0xFF);
}

bool ParseAcl(const std::string& bytes, std::vector<AclEntry>& entries) {
    if (bytes.size() < 4 || (bytes.size() - 4) % 8 != 0 || LittleEndian(bytes, 0, 4) != AclVersion)
        return false;
    for (std::size_t at = 4; at < bytes.size(); at += 8)
        entries.push_back({std::uint16_t(LittleEndian(bytes, at, 2)),
                           std::uint16_t(LittleEndian(bytes, at + 2, 2)),
                           LittleEndian(bytes, at + 4, 4)});
    return true;
}

std::string AclBytes(const std::vector<AclEntry>& entries) {
    std::string bytes;
    AppendLittleEndian(bytes, AclVersion, 4);
    for (const AclEntry& entry : entries) {
        AppendLittleEndian(bytes, entry.Tag, 2);
        AppendLittleEndian(bytes, entry.Rights, 2);
        AppendLittleEndian(bytes, entry.Id, 4);
    }
    return bytes;
}

// An attribute of an open file or of a path (never through a link); empty where it has none.
std::string AttributeOf(PosixCalls& calls, int fd, const char* path) {
    const auto get = [&](char* value, std::size_t size) {
        return fd >= 0 ? Made(calls, "fgetxattr", "",
                              [&] { return ::fgetxattr(fd, AccessAcl, value, size); })
                       : Made(calls, "lgetxattr", path,
                              [&] { return ::lgetxattr(path, AccessAcl, value, size); });
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size <= 0)
            return {};
        std::string value(std::size_t(size), '\0');
        const ssize_t got = get(value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return value;
        }
    }
    return {};
}

bool InGroup(gid_t group, const std::vector<gid_t>& groups) {
    for (const gid_t member : groups)
        if (member == group)
            return true;
    return false;
}

// An account's name and own group; false where the account has no entry.
bool AccountOf(uid_t user, std::string& name, gid_t& group) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    name = found->pw_name;
    group = found->pw_gid;
    return true;
}

// The groups of an account, its own among them; none where the account has no entry.
std::vector<gid_t> GroupsOf(uid_t user) {
    std::string name;
    gid_t own = 0;
    if (!AccountOf(user, name, own))
        return {};
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(name.c_str(), own, groups.data(), &count) < 0) {
        groups.resize(std::size_t(count));
        if (::getgrouplist(name.c_str(), own, groups.data(), &count) < 0)
            return {own};
    }
    groups.resize(std::size_t(count));
    return groups;
}

// Who may write the settings file: its mode, or its access ACL where it has one (whose group
// bits in the mode are only the mask).
class Writers {
  public:
    // The settings file at path; where there is none yet, those whom a new file would let write:
    // this user, and the group a new file takes (the folder's where it passes its group on).
    FsError read(PosixCalls& calls, const std::string& path, mode_t umask) {
        if (Made(calls, "stat", path.c_str(), [&] { return ::stat(path.c_str(), &file_); }) == 0) {
            acl_.clear();
            if (!ParseAcl(AttributeOf(calls, -1, path.c_str()), acl_))
                acl_.clear();
            return FsError::None;
        }
        if (errno != ENOENT)
            return FromErrno(errno);
        const std::string folder = FolderOf(path);
        struct stat in {};
        const bool passesGroup =
            Made(calls, "stat", folder.c_str(), [&] { return ::stat(folder.c_str(), &in); }) == 0 &&
            (in.st_mode & S_ISGID);
        file_ = {};
        file_.st_uid = ::geteuid();
        file_.st_gid = passesGroup ? in.st_gid : ::getegid();
        file_.st_mode = S_IFREG | (0666 & ~umask);
        return FsError::None;
    }

    uid_t owner() const { return file_.st_uid; }
    gid_t group() const { return file_.st_gid; }
    bool isFile(const struct stat& other) const {
        return file_.st_ino != 0 && other.st_dev == file_.st_dev && other.st_ino == file_.st_ino;
    }
    // Whose lock file the writers take for theirs: the owner's, or a writer's as the account
    // database says (every writer asks the same database, and so judges alike).
    bool accepts(uid_t user) const { return user == owner() || mayWrite(user); }

    bool mayWrite(uid_t user) const {
        if (user == 0)
            return true;
        if (user == file_.st_uid)
            return acl_.empty() ? (file_.st_mode & S_IWUSR) != 0 : writes(UserObj);
        for (const AclEntry& entry : acl_)
            if (entry.Tag == User && entry.Id == user)
                return entry.Rights & mask() & MayWriteBit;
        const std::vector<gid_t> groups = GroupsOf(user);
        bool inGroupClass = false;
        bool groupWrites = false;
        if (InGroup(file_.st_gid, groups)) {
            inGroupClass = true;
            groupWrites = acl_.empty() ? (file_.st_mode & S_IWGRP) != 0 : writes(GroupObj);
        }
        for (const AclEntry& entry : acl_)
            if (entry.Tag == Group && InGroup(gid_t(entry.Id), groups)) {
                inGroupClass = true;
                groupWrites = groupWrites || (entry.Rights & mask() & MayWriteBit);
            }
        if (inGroupClass)
            return groupWrites;
        return acl_.empty() ? (file_.st_mode & S_IWOTH) != 0 : writes(Other);
    }

    // The lock file's rights: read and write for each who may write the file, else none.
    bool hasAcl() const { return !acl_.empty(); }
    mode_t lockMode() const {
        return S_IRUSR | S_IWUSR | (file_.st_mode & S_IWGRP ? S_IRGRP | S_IWGRP : 0) |
               (file_.st_mode & S_IWOTH ? S_IROTH | S_IWOTH : 0);
    }
    std::string lockAcl() const {
        std::vector<AclEntry> entries = acl_;
        bool groupClassWrites = false;
        for (AclEntry& entry : entries) {
            const bool masked = entry.Tag == User || entry.Tag == GroupObj || entry.Tag == Group;
            const std::uint16_t rights =
                masked ? std::uint16_t(entry.Rights & mask()) : entry.Rights;
            if (entry.Tag != Mask)
                entry.Rights = entry.Tag == UserObj || (rights & MayWriteBit) ? ReadWrite : 0;
            groupClassWrites = groupClassWrites || (masked && entry.Rights);
        }
        for (AclEntry& entry : entries)
            if (entry.Tag == Mask)
                entry.Rights = groupClassWrites ? ReadWrite : 0;
        return AclBytes(entries);
    }
    // Whether the lock file's group must be the settings file's.
    bool groupMatters() const {
        if (acl_.empty())
            return (file_.st_mode & S_IWGRP) != 0;
        return writes(GroupObj);
    }

  private:
    std::uint16_t mask() const {
        for (const AclEntry& entry : acl_)
            if (entry.Tag == Mask)
                return entry.Rights;
        return 7;
    }
    // The owner's, the owning group's (masked) or the others' entry.
    bool writes(std::uint16_t tag) const {
        for (const AclEntry& entry : acl_)
            if (entry.Tag == tag)
                return (tag == GroupObj ? entry.Rights & mask() : entry.Rights) & MayWriteBit;
        return false;
    }

    struct stat file_ {};
    std::vector<AclEntry> acl_;
};

// This user's own lock file, given the rights the settings file's writers should have; root
// gives it to the settings file's owner. The group only a member may give; without it, the group
// gets no rights. Best effort: a lock left with other rights is Foreign to the others.
void BringUpToDate(PosixCalls& calls, int fd, const struct stat& lock, const Writers& writers) {
    if (::geteuid() == 0 && lock.st_uid != writers.owner())
        Made(calls, "fchown", "", [&] { return ::fchown(fd, writers.owner(), writers.group()); });
    const bool group =
        !writers.groupMatters() || lock.st_gid == writers.group() ||
        Made(calls, "fchown", "", [&] { return ::fchown(fd, uid_t(-1), writers.group()); }) == 0;
    if (writers.hasAcl()) {
        const std::string acl = writers.lockAcl();
        if (AttributeOf(calls, fd, nullptr) != acl)
            Made(calls, "fsetxattr", "",
                 [&] { return ::fsetxattr(fd, AccessAcl, acl.data(), acl.size(), 0); });
        return;
    }
    Made(calls, "fremovexattr", "",
         [&] { return ::fremovexattr(fd, AccessAcl); }); // none where none is wanted
    mode_t mode = writers.lockMode();
    if (!group)
        mode &= ~mode_t(S_IRGRP | S_IWGRP);
    if ((lock.st_mode & 07777) != mode)
        Made(calls, "fchmod", "", [&] { return ::fchmod(fd, mode); });
}

// Whether what stands at the lock's name is the writers' lock file: an empty regular file with no
// other name (not the settings file linked there, nor any other file; nor, once a save has
// replaced the settings file, its old bytes left under the lock's name alone), owned by someone
// whose lock the writers take. Anything else is no lock, whoever looks, and stays none.
bool IsWritersLock(const struct stat& there, const Writers& writers) {
    return S_ISREG(there.st_mode) && there.st_nlink == 1 && there.st_size == 0 &&
           !writers.isFile(there) && writers.accepts(there.st_uid);
}

// Another account's lock file, usable by this user: its rights are the writers' exactly.
bool Usable(PosixCalls& calls, int fd, const struct stat& lock, const Writers& writers) {
    if (writers.groupMatters() && lock.st_gid != writers.group())
        return false;
    if (writers.hasAcl())
        return AttributeOf(calls, fd, nullptr) == writers.lockAcl();
    return AttributeOf(calls, fd, nullptr).empty() && (lock.st_mode & 07777) == writers.lockMode();
}

constexpr int LockFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int OpenAt(PosixCalls& calls, const std::string& path, int flags = 0, mode_t mode = 0) {
    return Made(calls, "open", path.c_str(),
                [&] { return ::open(path.c_str(), LockFlags | flags, mode); });
}

void CloseAndForget(PosixCalls& calls, int& fd) {
    Closed(calls, fd);
    fd = -1;
}

// A new lock file at the name, with the writers' rights from its first moment: made without a
// name, given them and then linked there, so that no other writer ever opens one that is not yet
// for it. Where the file system makes no file without a name (or /proc is missing), it is made at
// the name and given them at once. -1 with EEXIST where another save made it meanwhile.
int MakeLockFile(PosixCalls& calls, const std::string& path, const Writers& writers) {
    const std::string folder = FolderOf(path);
    int fd = Made(calls, "open", folder.c_str(),
                  [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd >= 0) {
        struct stat made;
        if (Made(calls, "fstat", "", [&] { return ::fstat(fd, &made); }) == 0)
            BringUpToDate(calls, fd, made, writers);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (Made(calls, "linkat", path.c_str(), [&] {
                return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
            }) == 0)
            return fd;
        const int error = errno;
        CloseAndForget(calls, fd);
        if (error == EEXIST) {
            errno = EEXIST;
            return -1;
        }
    }
    fd = OpenAt(calls, path, O_CREAT | O_EXCL, 0600);
    struct stat made;
    if (fd >= 0 && Made(calls, "fstat", "", [&] { return ::fstat(fd, &made); }) == 0)
        BringUpToDate(calls, fd, made, writers);
    return fd;
}

// Why the name could not be opened, the same for every writer: a writers' lock this user cannot
// open is Foreign; anything else there, or something gone meanwhile, is no lock (Exists).
FsError WhyNotOpened(PosixCalls& calls, const std::string& path, const Writers& writers,
                     int error) {
    struct stat there;
    const bool taken =
        Made(calls, "lstat", path.c_str(), [&] { return ::lstat(path.c_str(), &there); }) == 0;
    if (taken && (error == EACCES || error == EPERM))
        return {IsWritersLock(there, writers) ? FsError::Foreign : FsError::Exists, error};
    if (!taken && (error == EACCES || error == EPERM || error == EROFS))
        return {FsError::Denied, error}; // no lock file can be made here
    return FromErrno(error);
}

// The private lock in the player's own folder: this user's alone.
FsError OpenPrivateLockFile(PosixCalls& calls, const std::string& path, int& fd) {
    fd = OpenAt(calls, path);
    if (fd < 0 && errno == ENOENT) {
        fd = OpenAt(calls, path, O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
            fd = OpenAt(calls, path); // made meanwhile by another save
    }
    if (fd < 0)
        return FromErrno(errno);
    struct stat lock;
    if (Made(calls, "fstat", "", [&] { return ::fstat(fd, &lock); }) != 0) {
        const FsError error = FromErrno(errno);
        CloseAndForget(calls, fd);
        return error;
    }
    if (!S_ISREG(lock.st_mode) || lock.st_nlink != 1 || lock.st_uid != ::geteuid()) {
        CloseAndForget(calls, fd);
        return S_ISREG(lock.st_mode) ? FsError::Foreign : FsError::NotRegular;
    }
    if ((lock.st_mode & 07777) != 0600)
        Made(calls, "fchmod", "", [&] { return ::fchmod(fd, 0600); });
    return FsError::None;
}

} // namespace

mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    return mode_t(mask & 0777);
}

FsError OpenPosixLockFile(PosixCalls& calls, const std::string& path, const std::string& like,
                          int& fd) {
    if (like.empty())
        return OpenPrivateLockFile(calls, path, fd);
    Writers writers;
    if (const FsError error = writers.read(calls, like, CurrentUmask()); error != FsError::None)
        return error;
    fd = OpenAt(calls, path);
    if (fd < 0 && errno == ENOENT) {
        if (::geteuid() != 0 && ::geteuid() != writers.owner())
            return {FsError::Denied, 0}; // the owner's to make: see LockFilePosix.h
        fd = MakeLockFile(calls, path, writers);
        if (fd < 0 && errno == EEXIST)
            fd = OpenAt(calls, path); // made meanwhile by another save
    }
    if (fd < 0)
        return WhyNotOpened(calls, path, writers, errno);
    struct stat lock;
    if (Made(calls, "fstat", "", [&] { return ::fstat(fd, &lock); }) != 0) {
        const FsError error = FromErrno(errno);
        CloseAndForget(calls, fd);
        return error;
    }
    FsError verdict = FsError::None;
    if (!S_ISREG(lock.st_mode))
        verdict = FsError::NotRegular; // a FIFO or a device, opened without waiting
    else if (!IsWritersLock(lock, writers))
        verdict = FsError::Exists;
    else if (lock.st_uid == ::geteuid() || ::geteuid() == 0)
        BringUpToDate(calls, fd, lock, writers);
    else if (!Usable(calls, fd, lock, writers))
        verdict = FsError::Foreign;
    if (verdict != FsError::None)
        CloseAndForget(calls, fd);
    return verdict;
}

FsError PosixOwnerOf(PosixCalls& calls, const std::string& path, std::string& owner) {
    struct stat info;
    if (Made(calls, "lstat", path.c_str(), [&] { return ::lstat(path.c_str(), &info); }) != 0)
        return FromErrno(errno);
    gid_t group = 0;
    if (!AccountOf(info.st_uid, owner, group))
        owner = std::to_string(info.st_uid);
    return FsError::None;
}
