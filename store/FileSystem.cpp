#include "FileSystem.h"

FileProblem ProblemOf(FsError error) {
    switch (error) {
    case FsError::None:
        return FileProblem::None;
    case FsError::NotFound:
        return FileProblem::Missing;
    case FsError::Denied:
    case FsError::ReadOnly:
    case FsError::InUse:
        return FileProblem::NoPermission;
    case FsError::WouldBlock:
        return FileProblem::Busy;
    case FsError::NoSpace:
    case FsError::TooLarge:
        return FileProblem::DiskFull;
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
