/*
 * Resolves absolute paths one name at a time and asks the mount table about each name before
 * touching it, so a search does not stall on a network share. Reach does the walk and yields a
 * path free of links along with its lstat result. EntriesIn and ReadConfig open only what Reach
 * has resolved, and GameFolderLacks hands the game-folder rule a file system whose lookups take
 * the same way. The mounts and the resolved home, both set at construction, decide what is kept
 * out.
 */
#include "SearchGuard.h"

#include "FileSystem.h"
#include "FolderEntries.h"
#include "PosixCalls.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int MostLinks = 40;                        // as the kernel follows in one path
constexpr std::size_t MostConfigBytes = 1024 * 1024; // a layer's configuration file, read so far

// Folders whose whole tree is the system's, and the system's own folders at the top, which no
// launcher keeps prefixes in (a removable disk's /run/media/... and /mnt/... below are fine).
const char* const SystemTrees[] = {"/proc", "/sys", "/dev"};
// Matched as whole paths, not as trees: /home is refused, but /home/ann is not.
const char* const SystemFolders[] = {
    "/",    "/bin", "/boot", "/etc", "/home", "/lib", "/lib32", "/lib64", "/libx32", "/media",
    "/mnt", "/opt", "/root", "/run", "/sbin", "/srv", "/tmp",   "/usr",   "/var"};

// The names of a path, last first.
std::vector<std::string> NamesLastFirst(const std::string& path) {
    std::vector<std::string> names = NamesOf(path);
    std::reverse(names.begin(), names.end());
    return names;
}

// readlink cuts a long target without an error, so a full buffer counts as failure. An empty
// target fails too, which lets Reach look at target[0].
bool ReadLinkAt(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length <= 0 || std::size_t(length) >= sizeof buffer)
        return false;
    target.assign(buffer, std::size_t(length));
    return true;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The lookups the game-folder rule makes, each through the guard; it makes nothing else.
class GuardedLookup : public FileSystem {
  public:
    explicit GuardedLookup(const SearchGuard& guard) : guard_(guard) {}
    bool KeptOut() const { return keptOut_; }

    // A path that is kept out looks just like a missing one here; only KeptOut() tells them apart,
    // and once set it stays set for the life of this object.
    FsError Status(const std::string& path, Links links, FileInfo& info) override {
        std::string real;
        struct stat found;
        if (!guard_.Reach(path, links == Links::Follow, real, found, &keptOut_))
            return FsError::NotFound;
        info = InfoFrom(found);
        return FsError::None;
    }
    FsError ReadLink(const std::string& path, std::string& target) override {
        std::string real;
        struct stat found;
        // The last link is not followed, since the link itself is to be read; for anything but a
        // link, readlink fails and the answer is NotFound.
        if (!guard_.Reach(path, false, real, found, &keptOut_) || !ReadLinkAt(real, target))
            return FsError::NotFound;
        return FsError::None;
    }
    FsError List(const std::string& folder, std::vector<std::string>& names) override {
        names.clear();
        std::string real;
        struct stat found;
        if (!guard_.Reach(folder, true, real, found, &keptOut_) || !S_ISDIR(found.st_mode))
            return FsError::NotFound;
        // The path has no links left, so O_NOFOLLOW fails only if the last name has become a link
        // since the walk.
        const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return FsError(FsError::Io, errno);
        ForEachEntry(fd, [&](const char* name, unsigned char) { names.emplace_back(name); });
        ::close(fd);
        return FsError::None;
    }

    // Nothing else is needed to tell a game folder.
    FsError MayWrite(const std::string&) override { return FsError::NotSupported; }
    FsError MakeFolder(const std::string&) override { return FsError::NotSupported; }
    FsError EnterFolder(const std::string&) override { return FsError::NotSupported; }
    FsError Remove(const std::string&) override { return FsError::NotSupported; }
    FsError Replace(const std::string&, const std::string&) override {
        return FsError::NotSupported;
    }
    FsError Link(const std::string&, const std::string&) override { return FsError::NotSupported; }
    FsError OpenToRead(const std::string&, Handle&) override { return FsError::NotSupported; }
    FsError OpenToRewrite(const std::string&, Handle&) override { return FsError::NotSupported; }
    FsError CreateUnique(std::string&, Handle&) override { return FsError::NotSupported; }
    FsError CreateNew(const std::string&, Handle&) override { return FsError::NotSupported; }
    FsError Info(Handle, FileInfo&) override { return FsError::NotSupported; }
    FsError Read(Handle, std::size_t, std::string&) override { return FsError::NotSupported; }
    FsError WriteFromStart(Handle, const std::string&, std::size_t&) override {
        return FsError::NotSupported;
    }
    FsError Reserve(Handle, std::size_t) override { return FsError::NotSupported; }
    FsError Truncate(Handle, std::size_t) override { return FsError::NotSupported; }
    FsError Sync(Handle) override { return FsError::NotSupported; }
    FsError Close(Handle) override { return FsError::NotSupported; }
    FsError TakeProperties(const std::string&, Handle, Property&) override {
        return FsError::NotSupported;
    }
    FsError TakeNewFileProperties(Handle) override { return FsError::NotSupported; }
    // This one has no error to return, so it answers with no limit; the writing calls around it
    // refuse anyway.
    std::uint64_t FileSizeLimit() override { return NoFileSizeLimit; }
    FsError OpenLockFile(const std::string&, const std::string&, Handle&) override {
        return FsError::NotSupported;
    }
    FsError OpenFolder(const std::string&, Handle&) override { return FsError::NotSupported; }
    FsError TryLock(Handle) override { return FsError::NotSupported; }
    FsError OwnerOf(const std::string&, std::string&) override { return FsError::NotSupported; }
    FsError SyncFolder(Handle) override { return FsError::NotSupported; }

  private:
    const SearchGuard& guard_;
    bool keptOut_ = false;
};

} // namespace

bool IsSystemFolder(const std::string& realPath) {
    for (const char* tree : SystemTrees)
        if (IsWithin(realPath, tree))
            return true;
    return std::find(std::begin(SystemFolders), std::end(SystemFolders), realPath) !=
           std::end(SystemFolders);
}

// Empty names are kept, so "/a//b/" gives "", "a", "", "b", "". Reach skips them, but a trailing
// one still tells it that a slash followed the last name.
std::vector<std::string> NamesOf(const std::string& path) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

// Appends to text, and what text already holds counts towards the limit. The end of the file, an
// error and the limit all end it alike, so the caller cannot tell a cut text from a whole one.
void ReadUpTo(int fd, std::size_t most, std::string& text) {
    char buffer[16 * 1024];
    while (text.size() < most) {
        const ssize_t read = ::read(fd, buffer, std::min(sizeof buffer, most - text.size()));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return;
        text.append(buffer, std::size_t(read));
    }
}

SearchGuard::SearchGuard(const MountTable& mounts, const std::string& home) : mounts_(mounts) {
    if (char* real = home.empty() ? nullptr : ::realpath(home.c_str(), nullptr)) {
        homeReal_ = real; // the home itself is where the program runs: it answers
        std::free(real);
    }
}

// A mount that is not local is still let through where the home lies below it, or no path to the
// home could be walked. With a home of /net/ann, /net passes but /net/bob gets no such exception.
// If the home could not be resolved, there is no exception at all.
bool SearchGuard::KeptOut(const std::string& real) const {
    const Mount* mount = mounts_.At(real);
    if (!mount || IsLocalFileSystem(mount->Type))
        return false;
    return homeReal_.empty() || !IsWithin(homeReal_, real);
}

// On false, real and info may hold leftovers of a walk cut short. keptOut is only ever set to
// true, so the caller must start it at false and may gather several lookups in one flag.
bool SearchGuard::Reach(const std::string& path, bool followLast, std::string& real,
                        struct stat& info, bool* keptOut) const {
    if (path.empty() || path[0] != '/')
        return false;
    // Kept last first so that the next name is popped from the back and a link's names can be
    // pushed on top of those still to come.
    std::vector<std::string> names = NamesLastFirst(path);
    real.clear(); // the root
    int links = 0;
    bool looked = false; // info is of real
    while (!names.empty()) {
        const std::string name = std::move(names.back());
        names.pop_back();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // "/a/b" becomes "/a", and "/a" becomes the empty root. At the root rfind finds
            // nothing and the size, 0, is taken, so ".." stays there. As links are already
            // resolved, this is the true parent.
            real.resize(std::min(real.size(), real.rfind('/')));
            looked = false;
            continue;
        }
        const std::string next = real + "/" + name;
        if (KeptOut(next)) { // asked before the name is touched
            if (keptOut)
                *keptOut = true;
            return false;
        }
        if (::lstat(next.c_str(), &info) != 0)
            return false;
        // A link in the middle is followed whatever followLast says. So is a last link with a
        // slash after it, because the empty name behind it is still waiting.
        if (S_ISLNK(info.st_mode) && (followLast || !names.empty())) {
            std::string target;
            // The count covers the whole walk, so links that point at each other end in false
            // instead of looping.
            if (++links > MostLinks || !ReadLinkAt(next, target))
                return false;
            // A relative target goes on from the link's folder, which real still holds. For
            // /a/link/c with link pointing to b/d, the names left become c, d, b, and the walk
            // arrives at /a/b/d/c.
            if (target[0] == '/')
                real.clear();
            const std::vector<std::string> more = NamesLastFirst(target);
            names.insert(names.end(), more.begin(), more.end());
            looked = false;
            continue;
        }
        real = next;
        looked = true;
    }
    if (real.empty())
        real = "/";
    // The loop asks only about names below the root, so a path that ends at the root itself, such
    // as "/" or "/a/..", is checked here.
    if (real == "/" && KeptOut(real)) {
        if (keptOut)
            *keptOut = true;
        return false;
    }
    // After "..", or when no name was walked, info is unset or belongs to another path, so real is
    // looked up afresh.
    return looked || ::lstat(real.c_str(), &info) == 0;
}

// An empty ending asks for folders, any other for regular files whose names end so. A folder that
// cannot be reached or opened gives an empty list, the same as one with no match.
std::vector<std::string> SearchGuard::EntriesIn(const std::string& folder,
                                                const std::string& ending) const {
    std::vector<std::string> names;
    std::string real;
    struct stat info;
    if (!Reach(folder, /*followLast=*/true, real, info) || !S_ISDIR(info.st_mode))
        return names;
    const int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return names;
    const bool folders = ending.empty();
    // Asked once for the folder, which spares each entry the mount check when nothing is mounted
    // below.
    const bool below = mounts_.AnyBelow(real);
    ForEachEntry(fd, [&](const char* name, unsigned char type) {
        if (!folders && !EndsWith(name, ending))
            return;
        const std::string path = JoinPath(real, name);
        if (below && KeptOut(path))
            return; // a share mounted here: not even asked what it is
        // The type in the directory entry settles plain folders and files without another system
        // call.
        if (type == DT_DIR || type == DT_REG) {
            if ((type == DT_DIR) == folders)
                names.emplace_back(name);
            return;
        }
        std::string target;
        struct stat found;
        // Links, and entries whose type the file system does not report, are walked through the
        // guard. A link that dangles or leads to a kept-out mount is dropped; otherwise the link's
        // own name is listed, not its target's.
        if (Reach(path, /*followLast=*/true, target, found) &&
            (folders ? S_ISDIR(found.st_mode) : S_ISREG(found.st_mode)))
            names.emplace_back(name);
    });
    ::close(fd);
    // Directory order is arbitrary; sorting gives the same result on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// True means a regular file was opened, not that it was read whole: a file beyond MostConfigBytes
// is cut there.
bool SearchGuard::ReadConfig(const std::string& path, std::string& text) const {
    text.clear();
    std::string real;
    struct stat info;
    if (!Reach(path, /*followLast=*/true, real, info) || !S_ISREG(info.st_mode))
        return false;
    // The file may have been swapped since the walk. O_NONBLOCK keeps the open from waiting on a
    // FIFO, and the fstat below checks what was really opened.
    const int fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular)
        ReadUpTo(fd, MostConfigBytes, text);
    ::close(fd);
    return regular;
}

// A folder on a kept-out mount shows up as lacking something, so keptOut tells the caller that the
// answer may come from the guard. Unlike in Reach, it is written either way, and it covers this
// call alone.
GameFolderLack SearchGuard::GameFolderLacks(const std::string& folder, bool* keptOut) const {
    GuardedLookup lookup(*this);
    const GameFolderLack lack = WhatGameFolderLacks(folder, lookup);
    if (keptOut)
        *keptOut = lookup.KeptOut();
    return lack;
}
