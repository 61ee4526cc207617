// The one translation from a primitive's error to the player's problem: what the same error means
// depends only on what the store was doing when it came.
#include "FileSystem.h"

namespace {

FileProblem CommonProblem(FsError error) {
    switch (error) {
    case FsError::None:
        return FileProblem::None;
    case FsError::NotFound:
        return FileProblem::Missing;
    case FsError::Denied:
        return FileProblem::NoPermission;
    case FsError::ReadOnlyMedium:
        return FileProblem::ReadOnlyFileSystem;
    case FsError::ReadOnly:
        return FileProblem::ReadOnlyFile;
    case FsError::InUse:
        return FileProblem::InUse;
    case FsError::SourceInUse:
        return FileProblem::NewFileInUse;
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
    case FsError::Foreign:
    case FsError::NotSupported:
    case FsError::TooManyLinks:
    case FsError::Io:
        break;
    }
    return FileProblem::IoError;
}

} // namespace

FileProblem ProblemOf(FsOperation operation, FsError error) {
    switch (operation) {
    case FsOperation::Reading:
        break;
    case FsOperation::Checking:
        if (error == FsError::Io)
            return FileProblem::ReadError;
        break;
    case FsOperation::Looking:
        if (error == FsError::Denied)
            return FileProblem::FolderUnlistable;
        break;
    case FsOperation::KeepingBackup:
        if (error == FsError::Exists)
            return FileProblem::TooManyBackups;
        if (error == FsError::Denied || error == FsError::ReadOnly)
            return FileProblem::BackupImpossible;
        [[fallthrough]];
    case FsOperation::Writing:
        if (error == FsError::NotFound)
            return FileProblem::FolderMissing;
        break;
    }
    return CommonProblem(error);
}

bool FailWithSystemError(FileReport& report, FsOperation operation, FsError error,
                         const std::string& subject) {
    report.FailWithNoSystemError(ProblemOf(operation, error), subject);
    report.SystemError = error.System();
    return false;
}
