// The entries of an open folder, read with getdents64 straight into a buffer: no descriptor
// checks and no copies, as the search lists many thousands of small folders. Linux only.
#pragma once

#include <cstdint>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

// A record of getdents64, as the kernel lays it out.
struct LinuxEntry {
    std::uint64_t Inode;
    std::int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
};

inline bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]));
}

// Calls each(name, type) for every entry but "." and "..".
template <typename Each> void ForEachEntry(int fd, Each each) {
    alignas(8) char buffer[32 * 1024];
    for (;;) {
        const long read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (read <= 0)
            return; // the end, or a folder that cannot be read on: what was seen counts
        for (long at = 0; at < read;) {
            const auto* entry = reinterpret_cast<const LinuxEntry*>(buffer + at);
            if (!IsDotOrDotDot(entry->Name))
                each(entry->Name, entry->Type);
            at += entry->Length;
        }
    }
}
