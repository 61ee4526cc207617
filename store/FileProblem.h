// Why a file in the game's folder could not be read or written, in the player's terms: each
// value names one cause that the messages can explain.
#pragma once

enum class FileProblem {
    None,
    Missing,          // no such file: nothing to read
    FolderMissing,    // the folder to write into is not there
    FolderUnlistable, // a folder on the way cannot be listed, so a name in another case is unknown
    NoPermission,     // reading or writing is not allowed
    NotRegularFile,   // a folder, FIFO or device stands at the name
    NotSettings,      // the bytes are not a settings text (reading), or cannot become one (writing)
    LinkLoop,         // links that point at each other
    NameTooLong,      // a path or a link's target longer than the system takes
    LinkToOtherFile,  // a link whose target is some other file, not a settings file
    ChangedOnDisk,    // another program wrote the file since it was last read or written here
    BackupImpossible, // a file that is not a settings file cannot be kept before it is replaced
    ShorterInPlace,   // the file can only be rewritten where it stands, and a shorter text
                      // could leave it half old, half new
    Busy,             // another copy of the program is saving and does not finish
    DiskFull,         // no space, no quota or over the file-size limit
    IoError,          // anything else the system reported
};

// The problem an errno stands for.
FileProblem ProblemOf(int error);
