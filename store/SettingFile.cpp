// What a run knows of its settings file, between its loads and saves: the save replaces only the
// file this run last saw, a file that was not read is never replaced unseen, and a file another
// program holds for a moment is waited for. A file that another program (or the disk) kept from
// the load is read again, never written over, until it has been read. On Windows the file is
// the one the game reads: its VirtualStore copy, where Windows keeps one, and where it would
// make one.
#include "SettingFile.h"

#include "GameFolder.h"
#include "PatientFileSystem.h"
#include "PlayerHome.h"
#include "VirtualStore.h"

#include <utility>

namespace {

// A link loop or an overlong name is about the part of the path where the lookup fails.
std::string SubjectOfReadError(FileSystem& fs, const std::string& path, FsError error) {
    const bool onTheWay = error == FsError::Loop || error == FsError::NameTooLong;
    return onTheWay ? WhereLookupFails(path, error, fs) : path;
}

// A read that failed for a while only: another program held the file, the disk did not give
// its bytes at that moment (an interrupted or failing call).
bool PassesByItself(FsError error) {
    return error == FsError::InUse || error == FsError::WouldBlock || error == FsError::Io;
}

// While a load or save waits, its caller's window goes on: nothing starts another meanwhile.
class BusyWhile {
  public:
    explicit BusyWhile(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyWhile() { busy_ = false; }
    BusyWhile(const BusyWhile&) = delete;
    BusyWhile& operator=(const BusyWhile&) = delete;

  private:
    bool& busy_;
};

bool IsThere(FileSystem& fs, const std::string& path) {
    FileInfo info;
    return fs.Status(path, FileSystem::Links::Follow, info) == FsError::None;
}

// Whether the file, or its folder where it is missing, refuses this user's writes for lack of
// rights, as it would refuse the game's: a file marked read-only is the player's choice, which
// Windows does not redirect either.
bool WritingRefused(FileSystem& fs, const std::string& path) {
    return fs.MayWrite(IsThere(fs, path) ? path : FolderOf(path)) == FsError::Denied;
}

} // namespace

SettingFile::SettingFile(FileSystem& fs, std::string relative)
    : fs_(fs), relative_(std::move(relative)), found_(relative_) {
    load_.Problem = FileProblem::Missing; // nothing loaded yet
}

std::string SettingFile::FileTheGameReads(FileSystem& fs, const std::string& found) const {
    const std::string copy = VirtualStoreCopy(found);
    return !copy.empty() && IsThere(fs, copy) ? copy : found;
}

std::string SettingFile::SaveTarget(FileSystem& fs, const std::string& found) const {
    const std::string copy = VirtualStoreCopy(found);
    if (copy.empty() || (!IsThere(fs, copy) && !WritingRefused(fs, found)))
        return found;
    return copy;
}

bool SettingFile::Load(SettingRecord& record) {
    PatientFileSystem fs(fs_, {}); // before any window: nothing to keep going meanwhile
    BusyWhile loading(busy_);
    return LoadThrough(fs, record);
}

bool SettingFile::ReadAgain(SettingRecord& record, const std::function<bool()>& keepWaiting) {
    if (!awaitsReading_ || busy_)
        return false;
    PatientFileSystem fs(fs_, keepWaiting);
    BusyWhile loading(busy_);
    return LoadThrough(fs, record);
}

bool SettingFile::LoadThrough(FileSystem& fs, SettingRecord& record) {
    // A load starts what the run knows of its file afresh, in whatever folder it now is.
    load_ = FileReport{};
    save_ = FileReport{};
    known_ = Seen{};
    seenChanged_ = Seen{};
    found_ = LookUpGamePath(relative_, load_, fs);
    if (load_.Problem != FileProblem::None) {
        awaitsReading_ = false;
        return false;
    }
    found_ = FileTheGameReads(fs, found_);
    load_.Subject = found_;
    FileState read;
    const FsError error = ReadGameFile(fs, found_, read);
    known_ = {found_, read};
    // Told only once known: a window asks while the read waits.
    awaitsReading_ = error != FsError::None && PassesByItself(error);
    if (error != FsError::None) {
        FailWithSystemError(load_, FsOperation::Reading, error,
                            SubjectOfReadError(fs, found_, error));
    } else if (!ReadSetting(read.Bytes, record)) {
        load_.FailWithNoSystemError(
            read.Bytes.empty() ? FileProblem::EmptyFile : FileProblem::NotSettings, found_);
    }
    if (read.isRegular() && load_.Problem != FileProblem::None && !awaitsReading_)
        PlanForUnreadFile(fs);
    return load_.Problem == FileProblem::None;
}

void SettingFile::PlanForUnreadFile(FileSystem& fs) {
    if (const std::string copy = SaveTarget(fs, found_); copy != found_) {
        load_.NewCopy = copy; // the save never touches this file
        return;
    }
    FileReport plan;
    std::string target;
    if (!ResolveSaveTarget(fs, found_, target, plan)) {
        // The system could read through the link, but no save can: that is what to tell.
        load_.Problem = plan.Problem;
        load_.Subject = plan.Subject;
        load_.SystemError = plan.SystemError;
        return;
    }
    PlanReplace(fs, found_, target, /*exists=*/true, /*ours=*/false, plan);
    load_.SaveRefusal = plan.Problem;
    load_.LinkTarget = plan.LinkTarget;
    load_.Backup = plan.Backup;
}

bool SettingFile::Save(const SettingRecord& record, const SaveControl& control) {
    if (busy_)
        return save_.FailWithNoSystemError(FileProblem::Busy, found_);
    BusyWhile saving(busy_);
    save_ = FileReport{};
    if (awaitsReading_) // the player has not seen what it holds
        return save_.FailWithNoSystemError(FileProblem::Unread, found_);
    SaveRequest request;
    if (!ComposeSetting(record, request.Text)) {
        save_.Problem = FileProblem::NotSettings;
        return false;
    }
    PatientFileSystem fs(fs_, control.KeepWaiting);
    const std::string installed = LookUpGamePath(relative_, save_, fs);
    found_ = installed;
    if (save_.Problem != FileProblem::None)
        return false; // the file may be there in another case: no new one
    found_ = SaveTarget(fs, installed);
    // Only what this run saw at this very path is replaced: a file at a path it has not seen
    // (a VirtualStore copy made by another program since) was not there as far as it knows.
    request.Expected = found_ == known_.Path ? known_.State : FileState{};
    if (found_ != installed) {
        if (const FsError error = MakeFolders(fs, FolderOf(found_)); error != FsError::None)
            return FailWithSystemError(save_, FsOperation::Writing, error, FolderOf(found_));
    }
    request.Fs = &fs;
    request.Path = found_;
    request.DataFolder = PlayerDataFolder();
    request.KeepWaiting = control.KeepWaiting;
    request.OnStep = control.OnStep;
    FileState now;
    save_ = SaveGameFile(request, now);
    if (save_.Problem == FileProblem::ChangedOnDisk)
        seenChanged_ = {found_, now};
    // Saved, or written anyway (the next save replaces what this one wrote, without asking).
    if (save_.Problem == FileProblem::None || save_.WrittenAnyway)
        known_ = {found_, std::move(now)};
    return save_.Problem == FileProblem::None;
}

void SettingFile::AgreeToReplaceChanged() {
    known_ = seenChanged_;
}
