// Reading and replacing the player's settings file so that it is never lost, split or silently
// replaced: not by a second copy of the program, a failing disk, a kill at any moment, a link,
// or a file that is not a settings file at all. The procedure is in SafeReplace.cpp, whose
// opening table says what is on disk after a kill at each step; the system calls it is made of
// are the primitives of FileSystem.h.
#pragma once

#include "FileReport.h"
#include "FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What a path held when it was last read or written.
struct FileState {
    bool Exists = false;
    FileInfo Info;         // when it exists
    bool Complete = false; // Bytes hold the whole file
    std::string Bytes;

    bool isRegular() const { return Exists && Info.Kind == FileKind::Regular; }
};

// The same bytes; where neither was read whole, the same file with the same size and time. A
// file that could be read whole at only one of the two moments is not the same. (A file a load
// could not read is read again before any save: SettingFile.h.)
bool SameContents(const FileState& a, const FileState& b);

// The most that a settings file (the game's, or this program's own) holds: far more than any
// settings text, and small enough that a huge or endless file never fills the memory. Anything
// longer is not one.
constexpr std::size_t MostSettingsBytes = 64 * 1024;

// Bytes that read as a settings text (its header, then anything): what a load takes, and what a
// save replaces without keeping it first. The one definition; a save also asks of another
// program's write whether it holds such a text whole (ending with its line end, no zero byte).
bool IsSettingsText(const std::string& bytes);

// Reads the file at the path (following links) without ever waiting: only a regular file is
// read, and only its first MostSettingsBytes are kept. The state is filled in whatever the
// result; a folder, FIFO or device at the path is NotRegular.
FsError ReadGameFile(FileSystem& fs, const std::string& path, FileState& state);

// Every folder on the way to this one, made where missing.
FsError MakeFolders(FileSystem& fs, const std::string& folder);

// Where a save writes: the file that a link at the path finally points to, or the path itself.
// False, with the report saying why and naming the link, when the links cannot be followed.
bool ResolveSaveTarget(FileSystem& fs, const std::string& path, std::string& target,
                       FileReport& report);

// What a save does with the target as it stands: a file that is not settings ("ours") is kept
// beside itself first, at report.Backup; through a link only a settings file is written; a file
// that cannot be kept is not replaced. False, with the report saying why, when the save will
// refuse. The load asks this too, to tell the player what the first save will do.
bool PlanReplace(FileSystem& fs, const std::string& path, const std::string& target, bool exists,
                 bool ours, FileReport& report);

// The moments of a save, named by the rows of the tables in SafeReplace.cpp: each is told once
// its row is done, but Waiting1, told when the wait for another save's lock begins. Tests hold,
// fault or kill a save at one of them.
enum class SaveStep : std::uint8_t {
    Waiting1,
    Locked1,
    Cleared2,
    Checked3,
    Staged4,
    Written5,
    BackupKept6,
    Replaced7,
    FolderSynced8,
    // The rewrite in place.
    CopyKept6i,
    Opened7i,
    Written8i, // the new text, and filler where it is shorter than the old one
    Checked9i, // read back: still this save's bytes
    Cut10i,    // the filler cut off
    ReadBack11i,
    CopyRemoved12i,
};

// The small hidden file beside the settings file (a link's final target) whose lock keeps two
// saves of it apart; where something else stands at that name, the writers take the next number,
// up to MostLockNames names.
std::string LockFileBeside(const std::string& path, int number = 0);
constexpr int MostLockNames = 100;

// One save's inputs, filled in by name.
struct SaveRequest {
    FileSystem* Fs = &PlatformFileSystem();
    std::string Path;   // as found in the game's folder
    std::string Text;   // the whole new file
    FileState Expected; // what this run last saw at the path: anything else there is not replaced
    bool (*IsOurs)(const std::string& bytes) = IsSettingsText; // bytes that count as settings
    // The player's own folder: where the old bytes wait while the file is rewritten in place,
    // and the lock where none can be kept beside the file.
    std::string DataFolder;
    // Asked again and again while another program holds the lock: false gives up (Busy). Without
    // it, a save does not wait.
    std::function<bool()> KeepWaiting;
    std::function<void(SaveStep)> OnStep; // told each step as it is done
};

// One save from lock to unlock. now is the file as the save left it, or as it found it when the
// file changed on disk (ChangedOnDisk), for the player to agree to replace.
FileReport SaveGameFile(const SaveRequest& request, FileState& now);
