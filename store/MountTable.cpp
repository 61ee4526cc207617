// The mount table the search goes by: /proc/self/mountinfo, read once as a search starts, and the
// file system types it enters.
#include "GameSearch.h"
#include "SearchGuard.h"

#include <algorithm>
#include <fcntl.h>
#include <limits>
#include <map>
#include <unistd.h>

namespace {

// Types of file systems on the machine's own disks and in its memory. By type, not by device: a
// second disk, an SD card or a subvolume is another device, and a network share may be either.
const char* const LocalFileSystems[] = {
    "bcachefs", "btrfs",    "ecryptfs", "erofs", "exfat", "ext2",   "ext3", "ext4",  "f2fs",
    "hfs",      "hfsplus",  "iso9660",  "jfs",   "msdos", "nilfs2", "ntfs", "ntfs3", "overlay",
    "ramfs",    "reiserfs", "squashfs", "tmpfs", "udf",   "vfat",   "xfs",  "zfs"};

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

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        if (end > start)
            fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// The first mount whose point sorts at or after the path, in a table sorted by point.
std::vector<Mount>::const_iterator FirstFrom(const std::vector<Mount>& mounts,
                                             const std::string& path) {
    return std::lower_bound(
        mounts.begin(), mounts.end(), path,
        [](const Mount& mount, const std::string& wanted) { return mount.Point < wanted; });
}

} // namespace

bool IsLocalFileSystem(const std::string& type) {
    return std::find(std::begin(LocalFileSystems), std::end(LocalFileSystems), type) !=
           std::end(LocalFileSystems);
}

MountTable::MountTable(std::vector<Mount> mounts) {
    std::map<std::string, Mount> byPoint;
    for (Mount& mount : mounts) {
        const std::string point = mount.Point;
        byPoint[point] = std::move(mount); // one mounted later over the same point hides it
    }
    for (auto& [point, mount] : byPoint)
        mounts_.push_back(std::move(mount));
}

MountTable MountTable::OfThisProcess() {
    std::string text;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ReadUpTo(fd, std::numeric_limits<std::size_t>::max(), text); // as long as it is
        ::close(fd);
    }
    // id parent major:minor root point options [optional...] - type source super-options
    std::vector<Mount> mounts;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::vector<std::string> fields = Fields(text.substr(start, end - start));
        start = end + 1;
        const auto separator =
            std::find(fields.begin() + std::ptrdiff_t(std::min<std::size_t>(fields.size(), 6)),
                      fields.end(), std::string("-"));
        if (fields.size() >= 5 && separator != fields.end() && separator + 1 != fields.end())
            mounts.push_back({Unescaped(fields[4]), Unescaped(*(separator + 1))});
    }
    return MountTable(std::move(mounts));
}

const Mount* MountTable::At(const std::string& realPath) const {
    const auto found = FirstFrom(mounts_, realPath);
    return found != mounts_.end() && found->Point == realPath ? &*found : nullptr;
}

bool MountTable::AnyBelow(const std::string& realPath) const {
    const std::string folder = realPath == "/" ? realPath : realPath + "/";
    const auto found = FirstFrom(mounts_, folder);
    return found != mounts_.end() && found->Point.compare(0, folder.size(), folder) == 0;
}
