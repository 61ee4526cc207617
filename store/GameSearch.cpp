#include "GameSearch.h"

#include "GameFolder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int DeepestGameFolder = 4; // folders below drive_c

// A record of getdents64, as the kernel lays it out.
struct LinuxEntry {
    std::uint64_t Inode;
    std::int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
};

using FileId = std::pair<dev_t, ino_t>;

// A folder at the path; a link at its last name counts only where links may lead there.
bool FolderId(const std::string& path, FileId& id, bool followLink = true) {
    struct stat info;
    const int found = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (found != 0 || !S_ISDIR(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

// The folders in one of the layers' own folders, sorted; a link to a folder counts, as the
// layers themselves link prefixes there.
std::vector<std::string> FoldersIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        FileId id;
        if (name != "." && name != ".." &&
            (entry->d_type == DT_DIR || FolderId(folder + "/" + name, id)))
            names.push_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

class PrefixList {
  public:
    // A candidate: kept when it holds a drive_c not seen before. A drive_c that is a link could
    // lead anywhere (to "/"): it is no prefix.
    bool offer(const std::string& prefix) {
        FileId id;
        if (prefix.empty() || !FolderId(prefix + "/drive_c", id, /*followLink=*/false) ||
            !seen_.insert(id).second)
            return false;
        prefixes_.push_back(prefix);
        return true;
    }
    void offerEachIn(const std::string& folder, const std::string& below = {}) {
        for (const std::string& name : FoldersIn(folder))
            offer(folder + "/" + name + below);
    }
    std::vector<std::string> prefixes_;

  private:
    std::set<FileId> seen_;
};

// The entries of an open folder, read with getdents64 straight into a buffer: no descriptor
// checks and no copies, as the walk lists thousands of small folders. Calls each(name, type).
template <typename Each> void ForEachEntry(int fd, Each each) {
    alignas(8) char buffer[32 * 1024];
    for (;;) {
        const long read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (read <= 0)
            return; // the end, or a folder that cannot be read on: what was seen counts
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const LinuxEntry*>(buffer + at);
            each(entry->Name, entry->Type);
            at += entry->Length;
        }
    }
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// A walk of one drive_c with descriptors, so that no path is looked up twice and no link is
// ever followed (a prefix's dosdevices/z: is the whole file system).
class GameWalk {
  public:
    GameWalk(std::vector<std::string>& found, const std::atomic<bool>* stop)
        : found_(found), stop_(stop), mounts_(MountPoints()) {
        std::sort(mounts_.begin(), mounts_.end());
    }

    // Takes the descriptor of a drive_c: the walk stays on its file system.
    void walkDrive(int fd, const std::string& path) {
        struct stat info;
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return;
        }
        device_ = info.st_dev;
        char* real = ::realpath(path.c_str(), nullptr);
        shownBase_ = path;
        realBase_ = real ? real : path;
        std::free(real);
        walk(fd, path, 0);
    }

  private:
    bool stopped() const { return stop_ && stop_->load(std::memory_order_relaxed); }

    // A folder where another file system is mounted is never opened: opening it would ask that
    // file system, which may never answer.
    // Below drive_c no link is followed, so a folder's real path is drive_c's with the rest.
    bool isMountPoint(const std::string& path) const {
        const std::string real = realBase_ + path.substr(shownBase_.size());
        return std::binary_search(mounts_.begin(), mounts_.end(), real);
    }

    // Takes the descriptor.
    void walk(int fd, const std::string& path, int depth) {
        std::vector<std::string> folders;
        std::string rec;
        bool manual = false;
        ForEachEntry(fd, [&](const char* name, unsigned char type) {
            if (IsDotOrDotDot(name) || !IsFolderEntry(fd, name, type))
                return;
            if (depth > 0 && SameIgnoringAsciiCase(name, "rec"))
                rec = name;
            else if (depth > 0 && SameIgnoringAsciiCase(name, "manual"))
                manual = true;
            else if (depth < DeepestGameFolder &&
                     !(depth == 0 && SameIgnoringAsciiCase(name, "windows")))
                folders.emplace_back(name);
        });
        if (!rec.empty() && (manual || HoldsSettingsFile(fd, rec))) {
            remember(fd, path);
        } else {
            std::sort(folders.begin(), folders.end());
            for (const std::string& name : folders) {
                const std::string folder = path + "/" + name;
                if (stopped() || isMountPoint(folder))
                    continue;
                const int below =
                    ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                struct stat info;
                if (below < 0) // a folder that cannot be read is passed over
                    continue;
                if (::fstat(below, &info) == 0 && info.st_dev == device_)
                    walk(below, folder, depth + 1);
                else
                    ::close(below);
            }
        }
        ::close(fd);
    }

    static bool IsFolderEntry(int folder, const char* name, unsigned char type) {
        if (type != DT_UNKNOWN)
            return type == DT_DIR;
        struct stat info; // file systems that do not tell the type in the listing
        return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }

    static bool HoldsSettingsFile(int folder, const std::string& rec) {
        const int fd =
            ::openat(folder, rec.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool found = false;
        ForEachEntry(fd, [&](const char* name, unsigned char) {
            found = found || SameIgnoringAsciiCase(name, "ypl.cfg");
        });
        ::close(fd);
        return found;
    }

    void remember(int folder, const std::string& path) {
        struct stat info;
        if (::fstat(folder, &info) == 0 && seen_.insert({info.st_dev, info.st_ino}).second)
            found_.push_back(path);
    }

    std::vector<std::string>& found_;
    const std::atomic<bool>* stop_;
    std::vector<std::string> mounts_;
    dev_t device_ = 0;
    std::string shownBase_; // the drive_c walked, as given ...
    std::string realBase_;  // ... and as mountinfo names it
    std::set<FileId> seen_;
};

// A mount point's path as mountinfo writes it: space, tab, newline and backslash as octal.
std::string Unescaped(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string octal = field.substr(i + 1, 3);
            if (octal.find_first_not_of("01234567") == std::string::npos) {
                path += char(std::stoi(octal, nullptr, 8));
                i += 3;
                continue;
            }
        }
        path += field[i];
    }
    return path;
}

} // namespace

std::vector<std::string> PlayerPrefixes(const std::string& home, const std::string& winePrefix) {
    PrefixList list;
    list.offer(winePrefix);
    if (home.empty())
        return list.prefixes_;
    list.offer(home + "/.wine");
    list.offerEachIn(home + "/.local/share/wineprefixes");
    for (const std::string& game : FoldersIn(home + "/Games")) {
        const std::string folder = home + "/Games/" + game;
        if (!list.offer(folder))
            list.offerEachIn(folder);
    }
    list.offerEachIn(home + "/.local/share/bottles/bottles");
    list.offerEachIn(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles");
    for (const char* steam : {"/.steam/steam", "/.local/share/Steam",
                              "/.var/app/com.valvesoftware.Steam/.local/share/Steam"})
        list.offerEachIn(home + steam + "/steamapps/compatdata", "/pfx");
    list.offerEachIn(home + "/.PlayOnLinux/wineprefix");
    return list.prefixes_;
}

std::vector<std::string> FindGamesInPrefixes(const std::vector<std::string>& prefixes,
                                             const std::atomic<bool>* stop) {
    std::vector<std::string> found;
    GameWalk walk(found, stop);
    for (const std::string& prefix : prefixes) {
        if (stop && stop->load())
            break;
        const std::string driveC = prefix + "/drive_c";
        const int fd = ::open(driveC.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            walk.walkDrive(fd, driveC);
    }
    return found;
}

std::vector<std::string> MountPoints() {
    std::vector<std::string> points;
    std::ifstream mountinfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point)
            points.push_back(Unescaped(point));
    }
    return points;
}
