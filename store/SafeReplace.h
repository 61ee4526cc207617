// Reading and replacing the player's settings file so that it is never lost, split or silently
// replaced: not by a second copy of the program, a failing disk, a kill at any moment, a link,
// or a file that is not a settings file at all.
//
// One save, SaveGameFile, from lock to unlock. What is on disk if the process is killed after
// each step (T is the file, "old"/"new" its two texts):
//
// | step                                           | on disk after a kill here                 |
// | ---------------------------------------------- | ----------------------------------------- |
// | 1 lock the folder (flock; other copies wait)   | T old                                     |
// | 2 clear staging files of killed saves          | T old                                     |
// | 3 read T: changed since last seen? not ours?   | T old                                     |
// | 4 create a staging file, unique name (O_EXCL)  | T old, a staging leftover                 |
// | 5 owner, attributes, mode; write; fsync        | T old, a staging leftover                 |
// | 6 not a settings file: link T to T.bak[.N]     | T old, T.bak[.N] = old, a staging leftover|
// | 7 rename the staging file over T               | T new (T.bak[.N] = old)                   |
// | 8 fsync the folder; unlock                     | T new                                     |
//
// A leftover is cleared by the next save's step 2, under the lock, so it never belongs to a
// save in progress. Where the folder takes no new file, or the new file cannot keep the old
// one's owner or attributes, T is rewritten where it stands instead:
//
// | step                                           | on disk after a kill here                 |
// | ---------------------------------------------- | ----------------------------------------- |
// | 5i refuse a shorter text (a kill before the    | T old                                     |
// |    truncation would leave old bytes behind)    |                                           |
// | 6i copy the old bytes to the player's data     | T old, the copy                           |
// |    folder; fsync                               |                                           |
// | 7i reserve the space; one write from the start;| T old or T new: one write of under a page |
// |    fsync                                       | goes in whole or not at all               |
// | 8i on failure: write the old bytes back, cut   | T old; if even that fails, the copy is    |
// |    to their length, fsync; remove the copy     | kept and the report says so               |
#pragma once

#include "FileProblem.h"

#include <ctime>
#include <string>
#include <sys/types.h>

// What a path held when it was last read or written.
struct FileState {
    bool Exists = false;
    bool Regular = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    bool Complete = false; // Bytes hold the whole file
    std::string Bytes;
};

// The same bytes; where neither was read whole, the same file with the same size and time. A
// file that could be read only at one of the two moments is not the same.
bool SameContents(const FileState& a, const FileState& b);

// Reads the file at the path (following links) without ever waiting: only a regular file is
// read, and only its first 64 KiB are kept. The state is filled in whatever the result.
FileProblem ReadGameFile(const std::string& path, FileState& state);

// Where a link at the path finally points; the path itself when it is no link. 0, or the errno
// that stopped the following (ELOOP, ENAMETOOLONG, ...).
int FollowLinks(std::string path, std::string& target);

// The name under which a file that is not a settings file would be kept beside itself: the
// first free one of "T.bak", "T.bak.1", ...; a name that already is this very file is reused.
// Empty when none can be had.
std::string BackupNameFor(const std::string& target);

struct SaveRequest {
    std::string Path;   // as found in the game's folder
    std::string Text;   // the whole new file
    FileState Expected; // what this run last saw at the path: anything else there is not replaced
    bool (*IsOurs)(const std::string& bytes) = nullptr; // bytes that read as a settings text
    std::string CopyFolder; // where the old bytes wait while the file is rewritten in place
};

struct SaveReport {
    FileProblem Problem = FileProblem::None;
    std::string Subject;       // the file or folder the problem is about
    std::string Backup;        // where a file that was not a settings file was kept
    bool MayBeDamaged = false; // the old bytes could not surely be put back ...
    std::string OldCopy;       // ... and a copy of them is here
    FileState Now;             // the file as the save left it, or found it (ChangedOnDisk)
};

SaveReport SaveGameFile(const SaveRequest& request);

// The steps above, told to a hook that tests set to hold, fault or kill a save at a chosen step.
enum class SaveStep {
    WaitingForLock,
    Locked,
    Checked,
    Staged,
    Written,
    BackupKept,
    Renamed,
    CopyKept,
    WrittenInPlace,
};
extern void (*SaveStepHook)(SaveStep);
