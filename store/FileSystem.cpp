#include "FileSystem.h"

FileProblem ProblemOf(FsError error) {
    switch (error) {
    case FsError::None:
        return FileProblem::None;
    case FsError::NotFound:
        return FileProblem::Missing;
    case FsError::Denied:
        return FileProblem::NoPermission;
    case FsError::ReadOnly:
        return FileProblem::ReadOnlyFile;
    case FsError::InUse:
        return FileProblem::InUse;
    case FsError::WouldBlock:
        return FileProblem::Busy;
    case FsError::NoSpace:
        return FileProblem::DiskFull;
    case FsError::TooLarge:
        return FileProblem::FileSizeLimit;
    case FsError::NotRegular:
        return FileProblem::NotRegularFile;
    case FsError::Loop:
        return FileProblem::LinkLoop;
    case FsError::NameTooLong:
        return FileProblem::NameTooLong;
    case FsError::Exists:
    case FsError::NotSupported:
    case FsError::TooManyLinks:
    case FsError::Io:
        break;
    }
    return FileProblem::IoError;
}
