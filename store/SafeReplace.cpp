// One save, SaveGameFile, from lock to unlock. What is on disk if the process is killed after
// each step (T is the file, "old"/"new" its two texts); each row is one function of Saving below,
// named for its step, and reported to the request's OnStep as the SaveStep of the same number:
//
// | step                                             | on disk after a kill here                |
// | ------------------------------------------------ | ---------------------------------------- |
// | 1 refuse first what no lock mends: this user may | T old (the lock file stays, empty)       |
// |   not write T (or make it), or T's disk is       |                                          |
// |   read-only; lock the lock file beside T (a      |                                          |
// |   link's final target) that exactly those who    |                                          |
// |   may write T can open, the first of its names   |                                          |
// |   that holds no planted file (SaveLock); where   |                                          |
// |   none can be made there, or the one there is    |                                          |
// |   not for this user (told), the player's own     |                                          |
// |   lock for T                                     |                                          |
// | 2 clear staging files of killed saves: those no  | T old                                    |
// |   save holds locked                              |                                          |
// | 3 read T (a read error fails the save): changed  | T old                                    |
// |   since last seen? ours? through a link only     |                                          |
// |   ours; not ours: a free name to keep it under,  |                                          |
// |   or no save; clear the copies that killed       |                                          |
// |   in-place saves of T left                       |                                          |
// | 4 create a staging file, unique name (exclusive) | T old, a staging leftover                |
// |   and lock it until the save is done             |                                          |
// | 5 owner, attributes, mode; write; sync           | T old, a staging leftover                |
// | 6 not ours: link T to T.bak[.N], or copy it      | T old, T.bak[.N] = old, a staging        |
// |   there where the file system has no links       | leftover                                 |
// | 7 replace T with the staging file in one step    | T new (T.bak[.N] = old)                  |
// | 8 sync the folder (a failed sync fails the save: | T new                                    |
// |   the new name may not last); unlock             |                                          |
//
// A leftover is cleared by the next save's step 2 or 3, under the lock. A staging file is also
// locked by its own save, which a killed save lets go of: where two saves do not meet one lock
// (every name of the lock file planted, or one save on the player's own lock), neither removes
// the other's staging file. Where the folder takes no new file (step 4), or this user cannot give
// a new file the old one's owner or attributes (step 5), T is rewritten where it stands instead:
//
// | step                                             | on disk after a kill here                |
// | ------------------------------------------------ | ---------------------------------------- |
// | 5i refuse a file that is not ours (nowhere to    | T old                                    |
// |    keep it) and a text over the file-size limit  |                                          |
// | 6i copy the old bytes to the player's data       | T old, the copy                          |
// |    folder; sync it and the folder                |                                          |
// | 7i open T; refuse if it is no longer the file    | T old, the copy                          |
// |    read in step 3                                |                                          |
// | 8i reserve the space; one write from the start   | T old or T new + filler (the reader      |
// |    of the new text, followed by spaces up to the | skips the spaces); a kill splits no page |
// |    old length; sync. The game reading the file   | of one write, so a text of under a page  |
// |    meanwhile may see it part-written (only the   | is all there or not at all; a longer one |
// |    rename path never shows one)                  | may be old and new bytes mixed           |
// | 9i read T back: still these bytes? If another   | T new + filler, or what the other        |
// |    program (the game takes no lock) wrote it,    | program wrote; the copy                  |
// |    it is left whole and told of, the copy named  |                                          |
// |    where it does not hold a whole settings text  |                                          |
// | 10i cut what follows the new text (the filler,   | T new, the copy                          |
// |    or the end of a longer text it overwrote),    |                                          |
// |    where 9i found anything; sync                 |                                          |
// | 11i read T back: the new text? Else another      | T new, the copy                          |
// |    program wrote it since, told as in 9i         |                                          |
// | 12i remove the copy                              | T new                                    |
// | on a failed write or sync in 8i: write the old   | T old; if even that fails, the copy is   |
// |    bytes back, cut to their length, sync; remove | kept under another name, and the report  |
// |    the copy                                      | names it                                 |
// | a disk error from 9i on: T holds the new text;   | T new (+ filler), the copy               |
// |    told as a disk error, the copy named          |                                          |
#include "SafeReplace.h"

#include "GameFolder.h"
#include "SettingFormat.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int MostLinks = 40; // as the kernel allows in one path
constexpr int MostBackups = 1000;
// The most a backup copy (where no second name can be made) takes: many times any settings text,
// so that a file that is not settings is kept whole, but a huge one never fills the memory.
constexpr std::size_t MostBackupBytes = MostSettingsBytes * 16;
const char StagingMark[] = ".yplconfig-saving";
const char LockMark[] = ".yplconfig-lock";
const char CopyMark[] = "before-saving";
const char CopyForPlayerMark[] = "kept"; // a copy the report names: never cleared as a leftover

using Links = FileSystem::Links;
using Op = FsOperation;

// So that a new name in it survives a power cut: a failed sync is a failed save. Some file
// systems cannot sync a folder (their names last by themselves), and a folder that this user
// may not open cannot be synced either; any other error is told.
FsError SyncFolder(FileSystem& fs, const std::string& folder) {
    HeldHandle handle(fs);
    if (const FsError error = fs.OpenFolder(folder, handle.handle()); error != FsError::None)
        return error == FsError::Denied ? FsError() : error;
    const FsError error = fs.SyncFolder(handle.get());
    return error == FsError::NotSupported ? FsError() : error;
}

// The player's own files for one settings file, in the data folder, are named for the file's
// identity (the old bytes' copies, the lock), so that clearing the leftovers of one game folder
// never touches another's and every copy of the program meets the same lock.
std::string NameForIdentity(const std::string& folder, const FileInfo& file, const char* mark) {
    return folder + "/ypl.cfg." + mark + "-" + std::to_string(file.Device) + "-" +
           std::to_string(file.Inode);
}

// What a save does with what OpenLockFile said of one name beside T: the one place where the
// lock is decided, for every platform.
enum class LockVerdict {
    Lock,           // the writers' lock file
    NextName,       // something else stands there: the writers look at the next name
    PlayersOwn,     // none may be made there by this user: the player's own lock
    PlayersOwnTold, // one there that this user cannot use: the player's own, and the player told
    Fail,
};

LockVerdict VerdictOn(FsError error) {
    switch (error) {
    case FsError::None:
        return LockVerdict::Lock;
    case FsError::Loop:
    case FsError::NotRegular:
    case FsError::Exists:
        return LockVerdict::NextName;
    case FsError::Denied:
        return LockVerdict::PlayersOwn;
    case FsError::Foreign:
        return LockVerdict::PlayersOwnTold;
    default:
        return LockVerdict::Fail;
    }
}

// Held from the check of the file to its replacement, so that two copies' saves never
// interleave; see step 1. Every writer of T looks at the same names in the same order and judges
// each alike, so all of them lock the same file: a file planted at a name by someone who may not
// write T only moves them on to the next. What no lock can mend: in a folder where anyone may
// make any name, someone who may not write T can plant every name (the writers then lock their
// own locks, told, and only a staging file's own lock keeps their saves from clearing each
// other's); where anyone may also remove any name (no sticky bit), they can remove the lock file,
// or T itself, at any moment.
class SaveLock {
  public:
    SaveLock(FileSystem& fs, const SaveRequest& request)
        : fs_(fs), request_(request), handle_(fs) {}

    // False, with the report saying why, when no lock was had: WouldBlock (Busy) when the other
    // save does not finish while this one may wait. A lock file beside the target that is not for
    // this user is named in the report.
    bool take(const std::string& target, FileReport& report) {
        FsError error = FsError::Exists;
        LockVerdict verdict = LockVerdict::NextName;
        std::string beside;
        for (int number = 0; number < MostLockNames && verdict == LockVerdict::NextName; ++number) {
            beside = LockFileBeside(target, number);
            error = fs_.OpenLockFile(beside, target, handle_.handle());
            verdict = VerdictOn(error);
        }
        const std::string folder = FolderOf(target);
        switch (verdict) {
        case LockVerdict::Lock:
            break;
        case LockVerdict::NextName: // something planted at every name: the first is named
            beside = LockFileBeside(target, 0);
            [[fallthrough]];
        case LockVerdict::PlayersOwnTold:
            report.ForeignLock = beside;
            if (fs_.OwnerOf(report.ForeignLock, report.ForeignLockOwner) != FsError::None)
                report.ForeignLockOwner.clear();
            [[fallthrough]];
        case LockVerdict::PlayersOwn:
            if (!takePlayersOwn(target, report))
                return false;
            break;
        case LockVerdict::Fail:
            return FailWithSystemError(report, Op::Writing, error, folder);
        }
        error = wait();
        return error == FsError::None || FailWithSystemError(report, Op::Writing, error, folder);
    }

  private:
    // In the data folder, named for the file's identity (its folder's where it has none yet),
    // so that every copy of the program this player runs meets the same one. Its faults are the
    // data folder's.
    bool takePlayersOwn(const std::string& target, FileReport& report) {
        if (request_.DataFolder.empty())
            return report.FailWithNoSystemError(FileProblem::NoPlaceForCopy, target);
        FileInfo identity;
        FsError error = fs_.Status(target, Links::Follow, identity);
        const bool exists = error == FsError::None;
        if (error != FsError::None && error != FsError::NotFound)
            return FailWithSystemError(report, Op::Writing, error, target);
        if (!exists)
            error = fs_.Status(FolderOf(target), Links::Follow, identity);
        if (error != FsError::None)
            return FailWithSystemError(report, Op::Writing, error, FolderOf(target));
        error = MakeFolders(fs_, request_.DataFolder);
        if (error == FsError::None)
            error = fs_.OpenLockFile(
                NameForIdentity(request_.DataFolder, identity, exists ? "lock" : "lock-in"), {},
                handle_.handle());
        return error == FsError::None ||
               FailWithSystemError(report, Op::Writing, error, request_.DataFolder);
    }

    // Asked of the caller while the lock is held; without anyone to ask, no wait at all.
    FsError wait() {
        for (bool first = true;; first = false) {
            const FsError error = fs_.TryLock(handle_.get());
            if (error != FsError::WouldBlock)
                return error;
            if (first && request_.OnStep)
                request_.OnStep(SaveStep::Waiting1);
            if (!request_.KeepWaiting || !request_.KeepWaiting())
                return error;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    FileSystem& fs_;
    const SaveRequest& request_;
    HeldHandle handle_;
};

// The regular files in the folder whose names begin with the mark, followed by nothing or by
// "-" and more, are removed; with onlyUnheld, only those that no save holds locked (a file this
// user cannot open to find out is left).
void RemoveMarked(FileSystem& fs, const std::string& folder, const std::string& mark,
                  bool onlyUnheld = false) {
    std::vector<std::string> names;
    if (fs.List(folder, names) != FsError::None)
        return; // a folder that cannot be listed shows no leftovers either
    for (const std::string& name : names) {
        if (name.compare(0, mark.size(), mark) != 0 ||
            (name.size() != mark.size() && name[mark.size()] != '-'))
            continue;
        const std::string leftover = JoinPath(folder, name);
        FileInfo info;
        if (fs.Status(leftover, Links::Stop, info) != FsError::None ||
            info.Kind != FileKind::Regular)
            continue;
        HeldHandle held(fs);
        if (onlyUnheld && (fs.OpenToRead(leftover, held.handle()) != FsError::None ||
                           fs.TryLock(held.get()) != FsError::None))
            continue;
        fs.Remove(leftover);
    }
}

// The first free one of "T.bak", "T.bak.1", ..., or the name that already is this very file
// (alreadyThis says which); Exists when every name is taken.
FsError BackupNameFor(FileSystem& fs, const std::string& target, std::string& backup,
                      bool& alreadyThis) {
    FileInfo file;
    const bool exists = fs.Status(target, Links::Stop, file) == FsError::None;
    for (int number = 0; number < MostBackups; ++number) {
        backup = target + ".bak" + (number ? "." + std::to_string(number) : "");
        FileInfo there;
        const FsError error = fs.Status(backup, Links::Stop, there);
        alreadyThis = error == FsError::None && exists && SameFile(there, file);
        if (error == FsError::NotFound || alreadyThis)
            return FsError::None;
        if (error != FsError::None)
            return error;
    }
    backup.clear();
    return FsError::Exists;
}

// Writes the bytes into the open new file and syncs it. The caller closes and, on failure,
// removes it.
FsError WriteAndSync(FileSystem& fs, Handle file, const std::string& bytes) {
    std::size_t done = 0;
    const FsError error = fs.WriteFromStart(file, bytes, done);
    return error != FsError::None ? error : fs.Sync(file);
}

// A new file at the path, opened there by the caller, with these bytes, synced and closed; no
// file at all where any of that fails.
FsError FinishNewFile(FileSystem& fs, HeldHandle& file, const std::string& bytes,
                      const std::string& path) {
    FsError error = WriteAndSync(fs, file.get(), bytes);
    const FsError closed = file.Close();
    if (error == FsError::None)
        error = closed;
    if (error != FsError::None)
        fs.Remove(path);
    return error;
}

FsError CopyFile(FileSystem& fs, const std::string& from, const std::string& to) {
    HeldHandle in(fs);
    if (const FsError error = fs.OpenToRead(from, in.handle()); error != FsError::None)
        return error;
    HeldHandle out(fs);
    if (const FsError error = fs.CreateNew(to, out.handle()); error != FsError::None)
        return error;
    std::string bytes;
    FsError error = fs.Read(in.get(), MostBackupBytes, bytes);
    if (error == FsError::None && bytes.size() > MostBackupBytes)
        error = FsError::TooLarge;
    if (error != FsError::None) {
        out.Close();
        fs.Remove(to);
        return error;
    }
    return FinishNewFile(fs, out, bytes, to);
}

// The old bytes beside the file under a backup name: a second name for the same file where the
// file system allows one, else a copy. made tells whether this call created the name.
FsError LinkOrCopyBackup(FileSystem& fs, const std::string& target, std::string& backup,
                         bool& made) {
    for (int attempt = 0; attempt < MostBackups; ++attempt) {
        bool alreadyThis = false;
        if (const FsError error = BackupNameFor(fs, target, backup, alreadyThis);
            error != FsError::None)
            return error;
        if (alreadyThis) {
            made = false; // a save that was killed after this step kept it already
            return FsError::None;
        }
        const FsError error = fs.Link(target, backup);
        if (error == FsError::None) {
            made = true;
            return FsError::None;
        }
        if (error == FsError::Exists)
            continue; // taken meanwhile: the next name
        if (error != FsError::NotSupported && error != FsError::TooManyLinks)
            return error;
        made = true;
        return CopyFile(fs, target, backup); // no second names here, or not for this user
    }
    return FsError::Exists;
}

// The new text, followed by spaces up to the old length where it is shorter: the reader takes
// a line of spaces for a line without a key, so until the cut the file reads as the new text.
std::string PaddedTo(const std::string& text, std::size_t length) {
    return text.size() >= length ? text : text + std::string(length - text.size(), ' ');
}

// Why a file could only be rewritten in place.
enum class InPlaceBecause { FolderTakesNoFile, OwnerNotKept, AttributesNotKept };

// One save, in the steps of the tables above: each step function does its row and tells whether
// the save goes on; where it does not, the report says why.
class Saving {
  public:
    explicit Saving(const SaveRequest& request)
        : request_(request), fs_(*request.Fs), lock_(fs_, request), staged_(fs_) {}

    FileReport run(FileState& now) {
        if (!ResolveSaveTarget(fs_, request_.Path, target_, report_))
            return report_;
        if (!(lock1() && clear2()))
            return report_;
        if (!check3()) {
            now = current_;
            return report_;
        }
        Next next = stage4();
        if (next == Next::GoOn)
            next = write5();
        switch (next) {
        case Next::GoOn:
            if (keepBackup6() && replace7())
                syncFolder8(now);
            break;
        case Next::Stop:
            break;
        case Next::InPlace:
            if (refuse5i() && copy6i() && open7i() && write8i() && check9i(now) && cut10i(now) &&
                readBack11i(now))
                removeCopy12i();
            break;
        }
        return report_; // the lock goes with this save
    }

  private:
    enum class Next { GoOn, Stop, InPlace };

    bool fail(FileProblem problem, const std::string& subject) {
        return report_.FailWithNoSystemError(problem, subject);
    }
    bool fail(Op operation, FsError error, const std::string& subject) {
        return FailWithSystemError(report_, operation, error, subject);
    }
    void reached(SaveStep step) const {
        if (request_.OnStep)
            request_.OnStep(step);
    }

    bool lock1() {
        if (!mayWriteAtAll() || !throughALinkOnlyOurs() || !lock_.take(target_, report_))
            return false;
        reached(SaveStep::Locked1);
        return true;
    }

    // A player who may not write the file, or a disk mounted read-only, is told so, whatever
    // lock someone else holds: no lock could mend it.
    bool mayWriteAtAll() {
        FileInfo info;
        const FsError there = fs_.Status(target_, Links::Follow, info);
        if (there != FsError::None && there != FsError::NotFound)
            return fail(Op::Writing, there, target_); // a failing disk, not a missing right
        const std::string subject = there == FsError::None ? target_ : FolderOf(target_);
        const FsError error = fs_.MayWrite(subject);
        return error == FsError::None || fail(Op::Writing, error, subject);
    }

    // A link to a file that is not settings is refused before anything is made beside that
    // file, not even a lock file; step 3 checks again under the lock.
    bool throughALinkOnlyOurs() {
        if (target_ == request_.Path)
            return true;
        FileState there;
        const bool ours = ReadGameFile(fs_, target_, there) == FsError::None && there.Complete &&
                          request_.IsOurs(there.Bytes);
        FileReport plan;
        if (PlanReplace(fs_, request_.Path, target_, there.Exists, ours, plan))
            return true;
        report_ = plan;
        return false;
    }

    // Every file named as a staging file of this one ("ypl.cfg.yplconfig-saving" or
    // "ypl.cfg.yplconfig-saving-XXXXXX") that no save holds locked was left by a save that was
    // killed. Nothing else is touched.
    bool clear2() {
        RemoveMarked(fs_, FolderOf(target_), BaseName(target_) + StagingMark, /*onlyUnheld=*/true);
        reached(SaveStep::Cleared2);
        return true;
    }

    // What is there now decides: only the file last seen is replaced, and the plan for it.
    bool check3() {
        if (!readCurrent() || !unchanged())
            return false;
        if (current_.Exists && !(planFor() && mayWriteCurrent()))
            return false;
        clearCopiesOfKilledSaves();
        reached(SaveStep::Checked3);
        return true;
    }

    bool readCurrent() {
        const FsError read = ReadGameFile(fs_, target_, current_);
        if (current_.Exists && !current_.isRegular())
            return fail(FileProblem::NotRegularFile, target_);
        // The game holds it (try again later), or the disk fails to give the bytes: no change by
        // another program.
        if (read != FsError::None && read != FsError::NotFound && read != FsError::Denied)
            return fail(Op::Checking, read, target_);
        // Only a file this run read whole, and reads whole now, may be replaced without a backup.
        ours_ = read == FsError::None && current_.Complete && request_.Expected.Complete &&
                request_.IsOurs(current_.Bytes);
        return true;
    }

    bool unchanged() {
        return SameContents(current_, request_.Expected) ||
               fail(FileProblem::ChangedOnDisk, target_);
    }

    bool planFor() {
        FileReport plan; // its backup name is only the first one to try
        if (PlanReplace(fs_, request_.Path, target_, true, ours_, plan))
            return true;
        report_ = plan;
        return false;
    }

    bool mayWriteCurrent() {
        const FsError error = fs_.MayWrite(target_);
        return error == FsError::None || fail(Op::Writing, error, target_); // kept as it is
    }

    void clearCopiesOfKilledSaves() {
        if (current_.Exists && !request_.DataFolder.empty())
            RemoveMarked(fs_, request_.DataFolder,
                         BaseName(NameForIdentity(request_.DataFolder, current_.Info, CopyMark)));
    }

    // Locked through a second handle, kept until the save is done, so that no other save takes
    // it for a leftover; the handle it is written through closes as soon as it is written.
    Next stage4() {
        staging_ = target_ + StagingMark;
        FsError error = fs_.CreateUnique(staging_, staged_.handle());
        if (error == FsError::None) {
            error = fs_.OpenToRead(staging_, stagingLock_.handle());
            if (error == FsError::None)
                error = fs_.TryLock(stagingLock_.get());
            if (error != FsError::None) {
                staged_.Close();
                stagingLock_.Close();
                fs_.Remove(staging_);
                fail(Op::Writing, error, FolderOf(target_));
                return Next::Stop;
            }
            reached(SaveStep::Staged4);
            return Next::GoOn;
        }
        if (error == FsError::Denied && current_.Exists) {
            because_ = InPlaceBecause::FolderTakesNoFile;
            return Next::InPlace;
        }
        fail(Op::Writing, error, FolderOf(target_));
        return Next::Stop;
    }

    // The properties first, so that the text is never readable by more than may read T. Where
    // this user cannot give them all, T is rewritten in place instead.
    Next write5() {
        Property which = Property::Mode;
        FsError error = current_.Exists ? fs_.TakeProperties(target_, staged_.get(), which)
                                        : fs_.TakeNewFileProperties(staged_.get());
        if (error != FsError::None) {
            staged_.Close();
            fs_.Remove(staging_);
            if (current_.Exists && (error == FsError::Denied || error == FsError::NotSupported)) {
                because_ = which == Property::Attributes ? InPlaceBecause::AttributesNotKept
                                                         : InPlaceBecause::OwnerNotKept;
                return Next::InPlace;
            }
            fail(Op::Writing, error, target_);
            return Next::Stop;
        }
        error = FinishNewFile(fs_, staged_, request_.Text, staging_);
        if (error != FsError::None) {
            fail(Op::Writing, error, target_);
            return Next::Stop;
        }
        reached(SaveStep::Written5);
        return Next::GoOn;
    }

    bool keepBackup6() {
        if (!current_.Exists || ours_)
            return true;
        const FsError error = LinkOrCopyBackup(fs_, target_, report_.Backup, madeBackup_);
        if (error != FsError::None) {
            fs_.Remove(staging_);
            report_.Backup.clear();
            return fail(Op::KeepingBackup, error, FolderOf(target_));
        }
        reached(SaveStep::BackupKept6);
        return true;
    }

    bool replace7() {
        const FsError error = fs_.Replace(staging_, target_);
        if (error != FsError::None) {
            fs_.Remove(staging_);
            if (madeBackup_)
                fs_.Remove(report_.Backup); // the file itself still holds those bytes
            report_.Backup.clear();
            return fail(Op::Writing, error, error == FsError::SourceInUse ? staging_ : target_);
        }
        reached(SaveStep::Replaced7);
        return true;
    }

    bool syncFolder8(FileState& now) {
        describeNewFile(now);
        if (const FsError error = SyncFolder(fs_, FolderOf(target_)); error != FsError::None) {
            report_.WrittenAnyway = true; // in place, but the name may not outlast a power cut
            return fail(Op::Writing, error, FolderOf(target_));
        }
        reached(SaveStep::FolderSynced8);
        return true;
    }

    // Nowhere to keep a file that is not ours: why the new file could not be made. And a text
    // that could not be written whole.
    bool refuse5i() {
        if (!ours_) {
            switch (because_) {
            case InPlaceBecause::OwnerNotKept:
                return fail(FileProblem::OwnerNotKept, target_);
            case InPlaceBecause::AttributesNotKept:
                return fail(FileProblem::AttributesNotKept, target_);
            case InPlaceBecause::FolderTakesNoFile:
                break;
            }
            return fail(FileProblem::BackupImpossible, FolderOf(target_));
        }
        padded_ = PaddedTo(request_.Text, current_.Bytes.size());
        written_ = padded_;
        if (padded_.size() > fs_.FileSizeLimit())
            return fail(FileProblem::FileSizeLimit, target_);
        if (request_.DataFolder.empty())
            return fail(FileProblem::NoPlaceForCopy, target_);
        return true;
    }

    // A copy of the old bytes at a unique name, made durable, name and all, before the file is
    // rewritten.
    bool copy6i() {
        copy_ = NameForIdentity(request_.DataFolder, current_.Info, CopyMark);
        FsError error = MakeFolders(fs_, request_.DataFolder);
        HeldHandle file(fs_);
        if (error == FsError::None)
            error = fs_.CreateUnique(copy_, file.handle());
        if (error == FsError::None)
            error = FinishNewFile(fs_, file, current_.Bytes, copy_);
        if (error == FsError::None)
            error = SyncFolder(fs_, request_.DataFolder);
        if (error != FsError::None) {
            fs_.Remove(copy_);
            return fail(Op::Writing, error, request_.DataFolder);
        }
        reached(SaveStep::CopyKept6i);
        return true;
    }

    bool open7i() {
        const FsError error = fs_.OpenToRewrite(target_, rewritten_.handle());
        if (error != FsError::None) {
            fs_.Remove(copy_);
            return fail(Op::Writing, error, target_);
        }
        FileInfo opened;
        if (const FsError unknown = fs_.Info(rewritten_.get(), opened); unknown != FsError::None) {
            rewritten_.Close();
            fs_.Remove(copy_);
            return fail(Op::Checking, unknown, target_); // a failing disk, no change
        }
        if (!SameFile(opened, current_.Info)) {
            rewritten_.Close();
            fs_.Remove(copy_);
            return fail(FileProblem::ChangedOnDisk, target_);
        }
        reached(SaveStep::Opened7i);
        return true;
    }

    // Space taken before a byte is written, so that a full disk fails the save up front.
    bool write8i() {
        std::size_t done = 0;
        FsError error = fs_.Reserve(rewritten_.get(), padded_.size());
        if (error == FsError::None)
            error = fs_.WriteFromStart(rewritten_.get(), padded_, done);
        if (error == FsError::None)
            error = fs_.Sync(rewritten_.get());
        if (error != FsError::None) {
            const bool putBack = done == 0 || putBackOldBytes();
            rewritten_.Close();
            if (putBack) {
                fs_.Remove(copy_);
            } else {
                report_.MayBeDamaged = true;
                keepCopyForPlayer();
            }
            return fail(Op::Writing, error, target_);
        }
        reached(SaveStep::Written8i);
        return true;
    }

    // The game writes its file without a lock. A file that begins with these bytes was written
    // before them, if at all (what follows is the end of a longer text they overwrote), and is
    // cut; anything else was written after them and is never cut.
    bool check9i(FileState& now) {
        FileState there;
        if (const FsError error = ReadGameFile(fs_, target_, there); error != FsError::None)
            return diskErrorAfterWriting(error, padded_, now);
        reached(SaveStep::Checked9i);
        if (there.Bytes.compare(0, padded_.size(), padded_) != 0)
            return writtenByAnother(there, now);
        toCut_ = !there.Complete || there.Bytes.size() > request_.Text.size();
        return true;
    }

    // Where the cut fails, the filler stays: still the new text, which the reader takes whole.
    // Where 9i found nothing after the text (no filler, no end of a longer text), no cut is made:
    // a cut to the text's length would pad with zero bytes what the game wrote since, were it
    // shorter.
    bool cut10i(FileState& now) {
        written_ = toCut_ ? padded_ : request_.Text;
        if (toCut_ && fs_.Truncate(rewritten_.get(), request_.Text.size()) == FsError::None) {
            const FsError error = fs_.Sync(rewritten_.get());
            if (error != FsError::None)
                return diskErrorAfterWriting(error, request_.Text, now);
            written_ = request_.Text;
        }
        rewritten_.Close(); // synced: a late close error loses nothing
        reached(SaveStep::Cut10i);
        return true;
    }

    bool readBack11i(FileState& now) {
        FileState there;
        if (const FsError error = ReadGameFile(fs_, target_, there); error != FsError::None)
            return diskErrorAfterWriting(error, written_, now);
        reached(SaveStep::ReadBack11i);
        if (!there.Complete || there.Bytes != written_)
            return writtenByAnother(there, now);
        now = there;
        return true;
    }

    bool removeCopy12i() {
        fs_.Remove(copy_);
        reached(SaveStep::CopyRemoved12i);
        return true;
    }

    // The file holds the new text, as far as this save knows, but the disk failed after it was
    // written: a disk error, never a change by another program; the copy stays for the player.
    bool diskErrorAfterWriting(FsError error, const std::string& written, FileState& now) {
        rewritten_.Close();
        now = current_;
        now.Complete = true;
        now.Bytes = written;
        report_.WrittenAnyway = true;
        keepCopyForPlayer();
        return fail(Op::Writing, error, FolderOf(target_));
    }

    // Another program wrote the file while this save rewrote it: what it wrote is left whole,
    // and where it is not a whole settings text, the copy of the old bytes is named.
    bool writtenByAnother(const FileState& there, FileState& now) {
        rewritten_.Close();
        now = there;
        if (HoldsWholeSettings(there)) {
            fs_.Remove(copy_);
        } else {
            report_.MayBeDamaged = true;
            keepCopyForPlayer();
        }
        return fail(FileProblem::ChangedOnDisk, target_);
    }

    // A text as a program writes it whole: a settings text, read whole, that ends with its line
    // end and holds no zero byte (a write cut short, or a file extended over a gap, leaves some).
    bool HoldsWholeSettings(const FileState& file) const {
        const std::string& bytes = file.Bytes;
        return file.Complete && !bytes.empty() && bytes.back() == '\n' &&
               bytes.find('\0') == std::string::npos && request_.IsOurs(bytes);
    }

    // The old bytes again, cut to their length and synced. Where the cut fails, the file holds
    // the new text whole instead, as it did before: never the old bytes with the new tail.
    bool putBackOldBytes() {
        const std::string& old = current_.Bytes;
        const Handle file = rewritten_.get();
        std::size_t done = 0;
        if (fs_.WriteFromStart(file, old, done) != FsError::None ||
            fs_.Truncate(file, old.size()) != FsError::None) {
            fs_.WriteFromStart(file, padded_, done);
            return false;
        }
        return fs_.Sync(file) == FsError::None;
    }

    // The copy the report names is one the next save must not clear as a leftover.
    void keepCopyForPlayer() {
        std::string named = copy_;
        named.replace(named.rfind(CopyMark), sizeof CopyMark - 1, CopyForPlayerMark);
        report_.OldCopy = fs_.Replace(copy_, named) == FsError::None ? named : copy_;
    }

    void describeNewFile(FileState& now) {
        now = FileState{};
        now.Exists = fs_.Status(target_, Links::Follow, now.Info) == FsError::None;
        now.Complete = true;
        now.Bytes = request_.Text;
    }

    const SaveRequest& request_;
    FileSystem& fs_;
    SaveLock lock_; // held until the save is done with
    FileReport report_;
    std::string target_;
    FileState current_; // T as step 3 read it: its identity is what the in-place rewrite checks
    bool ours_ = false;
    HeldHandle staged_;
    HeldHandle stagingLock_{fs_}; // the staging file's own lock: this save's, while it lives
    std::string staging_;
    bool madeBackup_ = false;
    InPlaceBecause because_ = InPlaceBecause::FolderTakesNoFile;
    std::string padded_;
    std::string written_; // what the file holds once the save is done: padded_, or cut
    bool toCut_ = false;  // 9i found bytes after the new text
    std::string copy_;
    HeldHandle rewritten_{fs_};
};

} // namespace

FsError MakeFolders(FileSystem& fs, const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        FileInfo info;
        if (fs.Status(part, Links::Follow, info) != FsError::None ||
            info.Kind != FileKind::Folder) {
            const FsError error = fs.MakeFolder(part);
            if (error != FsError::None && error != FsError::Exists)
                return error;
            // Taken by a file, or by a link to nothing: no folder to go on in.
            const FsError there = fs.Status(part, Links::Follow, info);
            if (there != FsError::None)
                return there;
            if (info.Kind != FileKind::Folder)
                return FsError::NotFound;
        }
        if (slash == std::string::npos)
            return FsError::None;
    }
}

std::string LockFileBeside(const std::string& path, int number) {
    return JoinPath(FolderOf(path), "." + BaseName(path) + LockMark +
                                        (number ? "-" + std::to_string(number) : std::string()));
}

bool IsSettingsText(const std::string& bytes) {
    SettingRecord scratch;
    return ReadSetting(bytes, scratch);
}

bool SameContents(const FileState& a, const FileState& b) {
    if (a.Exists != b.Exists)
        return false;
    if (!a.Exists)
        return true;
    if (a.isRegular() != b.isRegular())
        return false;
    if (a.Complete && b.Complete)
        return a.Bytes == b.Bytes;
    if (a.Complete != b.Complete)
        return false;
    return SameFile(a.Info, b.Info) && a.Info.Size == b.Info.Size &&
           a.Info.ModifiedNanoseconds == b.Info.ModifiedNanoseconds;
}

FsError ReadGameFile(FileSystem& fs, const std::string& path, FileState& state) {
    state = FileState{};
    HeldHandle file(fs);
    if (const FsError error = fs.OpenToRead(path, file.handle()); error != FsError::None) {
        state.Exists = fs.Status(path, Links::Follow, state.Info) == FsError::None;
        return error;
    }
    if (const FsError error = fs.Info(file.get(), state.Info); error != FsError::None)
        return error;
    state.Exists = true;
    if (!state.isRegular())
        return FsError::NotRegular;
    std::string bytes;
    FsError error = fs.Read(file.get(), MostSettingsBytes, bytes);
    const FsError closed = file.Close();
    if (error == FsError::None)
        error = closed;
    if (error != FsError::None)
        return error;
    state.Complete = bytes.size() <= MostSettingsBytes;
    bytes.resize(std::min(bytes.size(), MostSettingsBytes));
    state.Bytes = std::move(bytes);
    return FsError::None;
}

bool ResolveSaveTarget(FileSystem& fs, const std::string& path, std::string& target,
                       FileReport& report) {
    std::string at = path;
    for (int hop = 0; hop < MostLinks; ++hop) {
        FileInfo info;
        const FsError error = fs.Status(at, Links::Stop, info);
        if (error == FsError::NotFound || (error == FsError::None && info.Kind != FileKind::Link)) {
            target = at; // nothing there yet is where the new file goes
            return true;
        }
        std::string next;
        const FsError unread = error != FsError::None ? error : fs.ReadLink(at, next);
        if (unread != FsError::None)
            return FailWithSystemError(report, Op::Writing, unread,
                                       WhereLookupFails(path, unread, fs));
        at = IsAbsolutePath(next) ? next : JoinPath(FolderOf(at), next);
    }
    return report.FailWithNoSystemError(FileProblem::LinkLoop,
                                        WhereLookupFails(path, FsError::Loop, fs));
}

bool PlanReplace(FileSystem& fs, const std::string& path, const std::string& target, bool exists,
                 bool ours, FileReport& report) {
    if (!exists || ours)
        return true;
    if (target != path) {
        report.LinkTarget = target;
        return report.FailWithNoSystemError(FileProblem::LinkToOtherFile, target);
    }
    const std::string folder = FolderOf(target);
    if (const FsError error = fs.MayWrite(folder); error != FsError::None)
        return FailWithSystemError(report, Op::KeepingBackup, error, folder);
    bool alreadyThis = false;
    if (const FsError error = BackupNameFor(fs, target, report.Backup, alreadyThis);
        error != FsError::None)
        return FailWithSystemError(report, Op::KeepingBackup, error, folder);
    return true;
}

FileReport SaveGameFile(const SaveRequest& request, FileState& now) {
    return Saving(request).run(now);
}
