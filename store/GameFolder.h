// Files in the game's folder, handled as the game's own platform would and so that a player's
// file is never lost: names match whatever their case, reading never blocks, and a file is
// replaced whole or not at all.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

// Why a file could not be read or written.
enum class FileProblem {
    None,
    Missing,        // no such file: nothing to read
    FolderMissing,  // the folder to write into is not there
    NoPermission,   // reading or writing is not allowed
    NotRegularFile, // a folder, FIFO or device stands at the name
    NotSettings,    // the bytes are not a settings text (reading), or cannot become one (writing)
    DiskFull,       // no space, no quota or over the file-size limit
    IoError,        // anything else the system reported
};

// What a path held when it was last read or written.
struct FileState {
    bool Exists = false;
    bool Regular = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool Complete = false; // Bytes hold the whole file
    std::string Bytes;
};

// The same bytes, or, where they were not both read whole, the same unchanged file.
bool SameContents(const FileState& a, const FileState& b);

// A path below the working folder, looked up as the game's platform does: the exact path
// first; else, component by component, a name that matches ignoring ASCII case (where several
// do, the first in sorted order). A component without a match keeps the given name, so the
// result is also where a new file belongs.
std::string FindGamePath(const std::string& relative);

// Reads the file at the path (following links) without ever waiting: only a regular file is
// read, and only its first 64 KiB are kept. The state is filled in whatever the result.
FileProblem ReadGameFile(const std::string& path, FileState& state);

// Puts the text in place of the file at the path. A link is followed and its target replaced.
// When the file is the one in unread (a file that could not be read), it is first kept beside
// itself under the name with ".bak" added. Afterwards, written describes the new file.
FileProblem ReplaceGameFile(const std::string& path, const std::string& text,
                            const FileState* unread, FileState& written);
