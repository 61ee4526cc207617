// Why a file in the game's folder could not be read or written, and what was done about it: one
// report that travels from the store to the player's messages. Each problem names one cause
// that the messages can explain.
#pragma once

#include <string>

enum class FileProblem {
    None,
    Missing,          // no such file: nothing to read
    FolderMissing,    // the folder to write into is not there
    FolderUnlistable, // a folder on the way cannot be listed, so a name in another case is unknown
    NoPermission,     // reading or writing is not allowed
    ReadOnlyFileSystem, // the disk is mounted read-only (or write-protected)
    ReadOnlyFile,       // the file is marked read-only (Windows)
    InUse,              // another program has the file open and shares it with no one (Windows)
    NewFileInUse,       // ... the new file the save wrote beside it (a scanner, an indexer)
    NotRegularFile,     // a folder, FIFO or device stands at the name
    NotSettings, // the bytes are not a settings text (reading), or cannot become one (writing)
    EmptyFile,   // the file holds no bytes at all (reading)
    Unread,      // the file is there but this run could not read it yet: no save puts unseen values
                 // there
    LinkLoop,    // links that point at each other
    NameTooLong, // a path or a link's target longer than the system takes
    LinkToOtherFile,   // a link whose target is some other file, not a settings file
    ChangedOnDisk,     // another program wrote the file since it was last read or written here
    ReadError,         // the disk failed while the file was read to check it
    BackupImpossible,  // a file that is not a settings file cannot be kept before it is replaced
    TooManyBackups,    // ... because every backup name, T.bak to T.bak.999, is taken
    OwnerNotKept,      // only a new file could be written, and it cannot have the file's owner
    AttributesNotKept, // ... nor its extended attributes (ACLs among them)
    NoPlaceForCopy,    // the file must be rewritten in place, and the player has no data folder
                       // to keep a copy of its old bytes in
    Busy,              // another program is saving the file and does not finish
    DiskFull,          // no space or no quota left
    FileSizeLimit,     // over the file-size limit this process runs under
    IoError,           // anything else the system reported
};

// What one load or save of a file found. Paths are as the store was given them (relative to the
// game's folder).
struct FileReport {
    FileProblem Problem = FileProblem::None;
    std::string Subject;    // the file or folder the problem is about
    int SystemError = 0;    // the system's own code for it (errno, GetLastError), 0 if none
    std::string LinkTarget; // where the settings file's link points, when it is one
    // Where a file that does not read as settings is kept when it is replaced; after a load,
    // where the first save will keep it, or empty when it cannot keep it (and will not save).
    std::string Backup;
    bool MayBeDamaged = false; // the save could not surely put the old bytes back ...
    std::string OldCopy;       // ... and a copy of them is here
    // The file holds the new text, though the save failed after writing it (a sync the disk
    // refused): the player is told, and the next save starts from the new text.
    bool WrittenAnyway = false;
    // A lock file beside the settings file that this user cannot use (another account put it
    // there), and its owner: the save locked the player's own lock instead, which copies of the
    // program run by other accounts do not meet.
    std::string ForeignLock;
    std::string ForeignLockOwner;
    // After a load of a file that was not read: why the first save will refuse to replace it
    // (LinkToOtherFile, BackupImpossible, TooManyBackups), or None.
    FileProblem SaveRefusal = FileProblem::None;
    // After a load: the file the first save will write instead, leaving this one as it is
    // (Windows' VirtualStore copy, for a file this user may not write), or empty.
    std::string NewCopy;

    // A problem this program found itself, which no system call reported; false.
    bool FailWithNoSystemError(FileProblem problem, const std::string& subject) {
        Problem = problem;
        SystemError = 0;
        Subject = subject;
        return false;
    }
};
