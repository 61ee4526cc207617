/*
 * Finds the prefixes the launchers point to and searches each one's drive_c for game folders, on
 * several threads that share one heap of tasks. A launcher's reader touches the disk through
 * Places and offers prefixes to SearchRun; a prefix with a new drive_c queues the listing of it,
 * and each listing queues the folders below until the depth limit or a game is met. Queue,
 * prefixes, workers and the sets of folders seen are guarded by mutex_, the report by reportLock_,
 * and the two are never held together. Stop may come at any moment, so work is recorded before it
 * is started or told.
 */
#include "SearchWalk.h"

#include "FolderEntries.h"
#include "GameFolder.h"
#include "Launchers.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <set>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <tuple>

namespace {

// A folder at this depth is still listed and checked for a game, but nothing below it is queued:
// drive_c/a/b/c/d is looked at, drive_c/a/b/c/d/e is not.
constexpr int DeepestGameFolder = 4; // folders below drive_c
// A thread that long in one folder (or one launcher's places) is joined by another, up to a few.
constexpr auto HeldFor = std::chrono::milliseconds(500);
// Counted over the whole run: a held thread that comes back does not free its place for another.
constexpr int MostExtraWorkers = 8;

FileId IdOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

bool StartsWithIgnoringCase(const std::string& text, const char* start) {
    const std::string_view wanted(start);
    return text.size() >= wanted.size() &&
           SameIgnoringAsciiCase(std::string_view(text).substr(0, wanted.size()), wanted);
}

// Where games are installed in a prefix: its top, Program Files (x86 too), Games, and the users'
// Desktop, Documents and Games, all the way down. The rest is the long tail.
bool IsUsualPlace(const std::string& relative, int depth) {
    if (depth <= 1)
        return true;
    // The depth equals the number of names in the relative path, so names[0] is there from here on
    // and names[2] once depth 2 is dealt with below. "users/ann/Desktop/x" has depth 4 and is
    // usual by its third name; "users/ann/AppData" is not.
    const std::vector<std::string> names = NamesOf(relative);
    const std::string& top = names[0];
    if (StartsWithIgnoringCase(top, "Program Files") || SameIgnoringAsciiCase(top, "Games") ||
        SameIgnoringAsciiCase(top, "GOG Games"))
        return true;
    if (!SameIgnoringAsciiCase(top, "users"))
        return false;
    if (depth == 2)
        return true;
    for (const char* place : {"Desktop", "Documents", "My Documents", "Games"})
        if (SameIgnoringAsciiCase(names[2], place))
            return true;
    return false;
}

// A link is no folder here, whichever way its type is learned, so the walk stays on real folders.
bool IsFolderEntry(int folder, const char* name, unsigned char type) {
    if (type != DT_UNKNOWN)
        return type == DT_DIR;
    struct stat info; // file systems that do not tell the type in the listing
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// A folder below drive_c, opened from drive_c's descriptor with no link followed and, unless the
// table lists a local mount on the way, no mount point crossed: one mounted since the table was
// read is never entered. Name by name where the system has no openat2.
int OpenBelow(int driveFd, const std::string& relative, bool crossesMounts) {
    // O_NOFOLLOW guards only the last name of a path; the names before it are covered by the
    // resolve flags, or by opening one name at a time.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    // Opening "." gives a descriptor of its own, which the caller can close while the prefix's
    // stays open for the other folders.
    if (relative.empty())
        return ::openat(driveFd, ".", flags);
    open_how how{};
    how.flags = std::uint64_t(flags);
    // RESOLVE_NO_XDEV holds for the whole path, so one listed mount anywhere on the way means
    // leaving it out; ListFolder's comparison of devices then does the checking.
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH |
                  (crossesMounts ? 0 : RESOLVE_NO_XDEV);
    const long opened = ::syscall(SYS_openat2, driveFd, relative.c_str(), &how, sizeof how);
    // ENOSYS is a kernel without the call, EPERM often a sandbox that filters it. Another error is
    // the real answer for this folder and is returned as -1.
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM))
        return int(opened);
    int fd = ::openat(driveFd, ".", flags);
    for (const std::string& name : NamesOf(relative)) {
        if (fd < 0)
            break;
        const int below = ::openat(fd, name.c_str(), flags);
        ::close(fd);
        // A name that fails to open leaves -1 here, which ends the loop at the next name and is
        // what the caller gets.
        fd = below;
    }
    return fd;
}

// The folder itself for "", else the path below it.
std::string Below(const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
}

// "/" itself is kept: "/home/ann//" becomes "/home/ann", but "/" does not become an empty path.
std::string WithoutEndingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The reader's view of the search.
class Places : public LauncherPlaces {
  public:
    Places(SearchRun& run, std::size_t launcher, const std::string& home,
           const std::string& winePrefix)
        : LauncherPlaces(home, winePrefix), run_(run), launcher_(launcher) {}

    bool Offer(const std::string& prefix) override { return run_.Offer(prefix, launcher_); }

    std::vector<std::string> EntriesIn(const std::string& folder,
                                       const std::string& ending) override {
        if (run_.Stopping() || folder.empty() || folder[0] != '/' ||
            IsSystemFolder(WithoutEndingSlashes(folder)))
            return {}; // a system folder named: not even looked at
        run_.Looking(launcher_, folder);
        std::string real;
        struct stat info;
        // Asked again of the path without links, as a harmless looking name may lead into a system
        // folder.
        if (!run_.Guard().Reach(folder, /*followLast=*/true, real, info) || IsSystemFolder(real))
            return {};
        return run_.Guard().EntriesIn(real, ending);
    }

    bool ReadConfig(const std::string& path, std::string& text) override {
        // Emptied first, so that a reader turned away by a stop does not go on with the text of
        // the file before.
        text.clear();
        if (run_.Stopping())
            return false;
        run_.Looking(launcher_, path);
        return run_.Guard().ReadConfig(path, text);
    }

  private:
    SearchRun& run_;
    std::size_t launcher_;
};

} // namespace

// The standard heap keeps its largest element on top, so "greater" here means "goes later". False
// sorts before true: readers come first, then usual places, then shallower folders, then those
// queued earlier. A usual folder at depth 3 thus goes before an unusual one at depth 2.
bool SearchRun::Later::operator()(const Task& a, const Task& b) const {
    // The heap's top is the task that goes first.
    return std::make_tuple(a.Is != Task::ReadLauncher, !a.Usual, a.Depth, a.Order) >
           std::make_tuple(b.Is != Task::ReadLauncher, !b.Usual, b.Depth, b.Order);
}

// Every launcher starts as Ended, so a run that reads none has none to name when stopped; Begin
// sets back those it queues.
SearchRun::SearchRun(const SearchStart& start, const MountTable& mounts, SearchReport& report,
                     bool walking)
    : guard_(mounts, start.Home), report_(report), home_(start.Home), winePrefix_(start.WinePrefix),
      walking_(walking), launchers_(Launchers().size(), Reading::Ended),
      launcherAt_(Launchers().size()) {}

// The threads are joined without the lock, which they need to see the stop, and the descriptors
// are closed only afterwards, since a listing under way still opens folders below them.
SearchRun::~SearchRun() {
    Stop();
    for (Worker& worker : workers_)
        if (worker.Thread.joinable())
            worker.Thread.join();
    for (const Prefix& prefix : prefixes_)
        if (prefix.DriveFd >= 0)
            ::close(prefix.DriveFd);
}

void SearchRun::Begin(int threads, bool readLaunchers) {
    std::vector<Task> tasks;
    for (std::size_t i = 0; readLaunchers && i < Launchers().size(); ++i) {
        launchers_[i] = Reading::NotBegun; // not yet read: all the threads start after this
        Task task;
        task.Is = Task::ReadLauncher;
        task.Index = i;
        tasks.push_back(task);
    }
    Queue(std::move(tasks));
    const std::lock_guard<std::mutex> held(mutex_);
    // With nothing queued no task would ever end and set this, and the threads would wait on.
    // Without readers, prefixes must therefore be offered before Begin.
    if (queue_.empty() && busy_ == 0)
        done_ = true;
    for (int i = 0; i < threads; ++i)
        StartWorker();
}

// Workers are never removed, so the index a thread is given stays its own for the whole run.
void SearchRun::StartWorker() {
    workers_.emplace_back();
    const std::size_t self = workers_.size() - 1;
    workers_.back().Thread = std::thread([this, self] { Work(self); });
}

void SearchRun::Queue(std::vector<Task> tasks) {
    if (tasks.empty())
        return;
    const std::lock_guard<std::mutex> held(mutex_);
    QueueHeld(std::move(tasks));
}

void SearchRun::QueueHeld(std::vector<Task> tasks) {
    for (Task& task : tasks) {
        task.Order = order_++;
        // Counted when queued, not when begun. ListFolder queues the folders below before it calls
        // Finished for its own, so the count cannot touch zero while part of the prefix is still
        // to come.
        if (task.Is == Task::ListFolder)
            ++prefixes_[task.Index].Pending;
        queue_.push_back(std::move(task));
        std::push_heap(queue_.begin(), queue_.end(), Later());
    }
    changed_.notify_all();
}

void SearchRun::Work(std::size_t self) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || done_ || !queue_.empty(); });
        if (stopping_ || done_)
            return;
        std::pop_heap(queue_.begin(), queue_.end(), Later());
        const Task task = std::move(queue_.back());
        queue_.pop_back();
        ++busy_;
        workers_[self].Busy = true;
        workers_[self].Since = std::chrono::steady_clock::now();
        // A copy for Stop, which must name a folder that is no longer in the queue but not yet
        // searched.
        workers_[self].Current = task;
        lock.unlock();
        Run(task);
        lock.lock();
        --busy_;
        workers_[self].Busy = false;
        // An empty queue alone is not the end: a task still running on another thread may queue
        // more.
        if (queue_.empty() && busy_ == 0 && !stopping_ && !done_) {
            done_ = true;
            changed_.notify_all();
            lock.unlock();
            {
                const std::lock_guard<std::mutex> telling(reportLock_);
                report_.AllSearched();
            }
            lock.lock();
        }
    }
}

void SearchRun::Run(const Task& task) {
    if (task.Is == Task::ReadLauncher)
        ReadLauncher(task.Index);
    else
        ListFolder(task);
}

void SearchRun::ReadLauncher(std::size_t index) {
    {
        const std::lock_guard<std::mutex> held(mutex_);
        launchers_[index] = Reading::Begun;
    }
    Places places(*this, index, home_, winePrefix_);
    Launchers()[index].Read(places);
    const std::lock_guard<std::mutex> held(mutex_);
    // After a stop the places answer with nothing, so a reader that returns may have skipped some;
    // it is left as Begun and counts as unsearched.
    if (!stopping_)
        launchers_[index] = Reading::Ended;
}

// Both the record and the report are made before the place is touched: if the call on it never
// returns, its name is already known.
void SearchRun::Looking(std::size_t launcher, const std::string& place) {
    {
        const std::lock_guard<std::mutex> held(mutex_);
        launcherAt_[launcher] = place;
    }
    const std::lock_guard<std::mutex> telling(reportLock_);
    report_.Looking(place);
}

bool SearchRun::Stopping() const {
    const std::lock_guard<std::mutex> held(mutex_);
    return stopping_;
}

bool SearchRun::Offer(std::string prefix, std::size_t launcher) {
    prefix = WithoutEndingSlashes(prefix);
    if (prefix.empty() || prefix[0] != '/' || IsSystemFolder(prefix) || Stopping())
        return false;
    Looking(launcher, prefix);
    std::string real;
    struct stat info;
    // Links on the way to drive_c are followed, but drive_c itself must be a real folder: the
    // status of a link there fails the S_ISDIR test.
    if (!guard_.Reach(prefix + "/drive_c", /*followLast=*/false, real, info) ||
        !S_ISDIR(info.st_mode) || IsSystemFolder(FolderOf(real)))
        return false;
    const int fd =
        walking_ ? ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    struct stat opened;
    // The path could come to name something else between the check and the open, so device and
    // inode of what was opened must match what the guard saw.
    if (walking_ && (fd < 0 || ::fstat(fd, &opened) != 0 || !(IdOf(opened) == IdOf(info)))) {
        if (fd >= 0)
            ::close(fd); // replaced since it was looked at
        return false;
    }
    std::string shown = prefix;
    bool isNew = false;
    std::size_t index = 0;
    {
        // Queued as it is kept, before it is told: a stop meanwhile names it.
        const std::lock_guard<std::mutex> held(mutex_);
        // The value is the index the new prefix is about to get, so the push below must happen
        // under the same lock. Two paths to one drive_c find the same entry and it is walked once.
        const auto [found, inserted] = drives_.emplace(IdOf(info), prefixes_.size());
        index = found->second;
        if (inserted) {
            Prefix made;
            made.Shown = prefix;
            made.RealDrive = real;
            made.DriveFd = fd;
            made.Launcher = launcher;
            prefixes_.push_back(std::move(made));
            isNew = true;
            if (walking_) {
                Task drive;
                drive.Index = index;
                drive.ParentDevice = info.st_dev;
                QueueHeld({drive});
            }
        } else if (launcher < prefixes_[index].Launcher) {
            prefixes_[index].Launcher = launcher; // told again by the name preferred
            shown = prefixes_[index].Shown;
        } else {
            // An index past the last launcher means nothing is told. If launcher 5 found the
            // prefix first, an offer from 2 tells it again under that name, and a later one from 4
            // ends here.
            launcher = Launchers().size();
        }
    }
    if (!isNew && fd >= 0)
        ::close(fd);
    if (launcher < Launchers().size()) {
        const std::lock_guard<std::mutex> telling(reportLock_);
        report_.FoundPrefix(shown, Launchers()[launcher].Name);
    }
    return true;
}

bool SearchRun::OnBtrfs(dev_t device) {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto found = btrfs_.find(device);
    return found != btrfs_.end() && found->second;
}

// Only btrfs shows another device below a folder where nothing is mounted: a subvolume. Asked of
// a folder on the device already entered, never of the other one.
void SearchRun::RememberFileSystem(dev_t device, int fd) {
    {
        const std::lock_guard<std::mutex> held(mutex_);
        if (btrfs_.count(device))
            return;
    }
    struct statfs info;
    // A failed call counts as not btrfs, the stricter answer: a folder on another device is then
    // entered only if the table lists its mount. Two threads may both ask; the first answer is
    // kept.
    const bool btrfs = ::fstatfs(fd, &info) == 0 && info.f_type == BTRFS_SUPER_MAGIC;
    const std::lock_guard<std::mutex> held(mutex_);
    btrfs_.emplace(device, btrfs);
}

void SearchRun::ListFolder(const Task& task) {
    const Prefix* prefix;
    {
        const std::lock_guard<std::mutex> held(mutex_);
        // The pointer outlives the lock because adding to the end of a deque does not move the
        // elements already in it.
        prefix = &prefixes_[task.Index]; // its names and descriptor never change
    }
    const int fd = OpenBelow(prefix->DriveFd, task.Relative, task.CrossesMounts);
    struct stat info;
    // Another device where the table lists no mount is one mounted since it was read, unless
    // btrfs shows a subvolume so.
    bool enter = fd >= 0 && ::fstat(fd, &info) == 0 &&
                 (task.Depth == 0 || info.st_dev == task.ParentDevice || task.MountListed ||
                  OnBtrfs(task.ParentDevice));
    if (enter) {
        const std::lock_guard<std::mutex> held(mutex_);
        // The insertion decides which thread lists a folder reached in more than one way; the
        // others only finish their task.
        enter = folders_.insert(IdOf(info)).second && !stopping_;
    }
    if (!enter) {
        if (fd >= 0)
            ::close(fd);
        Finished(task);
        return;
    }
    // Must come before the folders below are queued, as their tasks ask OnBtrfs about this device.
    RememberFileSystem(info.st_dev, fd);
    const std::string real = Below(prefix->RealDrive, task.Relative);
    const bool deeper = task.Depth < DeepestGameFolder;
    const bool mountsBelow = deeper && guard_.Mounts().AnyBelow(real);
    bool maybeGame = false;
    std::vector<std::pair<std::string, bool>> folders; // name, a local mount listed there
    ForEachEntry(fd, [&](const char* name, unsigned char type) {
        // Noted before the depth test, so that a folder at the deepest level can still prove to be
        // a game.
        maybeGame = maybeGame || IsSettingsFolderName(name);
        if (!deeper || (task.Depth == 0 && SameIgnoringAsciiCase(name, "windows")))
            return;
        // A file system that may never answer is never asked what it is.
        const Mount* mount = mountsBelow ? guard_.Mounts().At(real + "/" + name) : nullptr;
        if ((mount && !IsLocalFileSystem(mount->Type)) || !IsFolderEntry(fd, name, type))
            return;
        folders.emplace_back(name, mount != nullptr);
    });
    ::close(fd);
    const std::string shown = Below(prefix->Shown + "/drive_c", task.Relative);
    // The listing is only a cheap first sieve; the full rule is asked just where a settings
    // folder's name was seen. Nothing below a game found is queued.
    if (maybeGame && guard_.GameFolderLacks(real) == GameFolderLack::Nothing) {
        {
            const std::lock_guard<std::mutex> held(mutex_);
            prefixes_[task.Index].Games.push_back(shown);
        }
        {
            const std::lock_guard<std::mutex> telling(reportLock_);
            report_.FoundGame(shown);
        }
        Finished(task);
        return;
    }
    // Sorted so that folders of equal rank are taken by name and not in the order the file system
    // lists them.
    std::sort(folders.begin(), folders.end());
    std::vector<Task> below;
    for (const auto& [name, mounted] : folders) {
        Task next;
        next.Index = task.Index;
        next.Depth = task.Depth + 1;
        next.Relative = JoinPath(task.Relative, name);
        next.Usual = task.Usual && IsUsualPlace(next.Relative, next.Depth);
        next.ParentDevice = info.st_dev;
        next.MountListed = mounted;
        next.CrossesMounts = task.CrossesMounts || mounted;
        below.push_back(std::move(next));
    }
    if (!Stopping())
        Queue(std::move(below));
    Finished(task);
}

void SearchRun::Finished(const Task& task) {
    std::string searched;
    {
        const std::lock_guard<std::mutex> held(mutex_);
        Prefix& prefix = prefixes_[task.Index];
        // A folder with three below it goes from 1 to 4 when they are queued and to 3 when it
        // finishes itself; the last of them brings 0 and tells the prefix. Folders that could not
        // be entered count down too.
        if (--prefix.Pending == 0 && !stopping_)
            searched = prefix.Shown;
    }
    if (!searched.empty()) {
        const std::lock_guard<std::mutex> telling(reportLock_);
        report_.PrefixSearched(searched);
    }
}

bool SearchRun::WaitUntilDone(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Only the end of the search satisfies this: after a Stop that came first, it waits out the
    // full time and returns false.
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return done_; });
}

// Nothing here runs by a timer, so the owner has to call this again and again while it waits. Each
// worker brings at most one other, and goes on taking tasks if its call returns after all.
void SearchRun::ReplaceHeldThreads() {
    const std::lock_guard<std::mutex> held(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker& worker = workers_[i];
        if (!worker.Busy || worker.Replaced || now - worker.Since < HeldFor ||
            extraWorkers_ >= MostExtraWorkers)
            continue;
        worker.Replaced = true;
        ++extraWorkers_;
        StartWorker();
    }
}

bool SearchRun::Busy() const {
    const std::lock_guard<std::mutex> held(mutex_);
    return busy_ > 0;
}

std::vector<std::string> SearchRun::UnsearchedIn(const Prefix& prefix,
                                                 const std::vector<std::string>& pending) const {
    if (prefix.Games.empty())
        return {prefix.Shown};
    auto holdsAGame = [&](const std::string& path) {
        return std::any_of(prefix.Games.begin(), prefix.Games.end(),
                           [&](const std::string& game) { return IsWithin(game, path); });
    };
    // Below the prefix, the largest folders on the way to each that hold none of its games.
    std::set<std::string> folders;
    // With a game in P/drive_c/Games/X and "Games/Y/Z" pending, Games is passed over because it
    // holds the game, and P/drive_c/Games/Y is named. The set merges pending folders that share
    // such a parent.
    for (const std::string& relative : pending) {
        std::string path = prefix.Shown + "/drive_c";
        for (const std::string& name : NamesOf(relative)) {
            path += "/" + name;
            if (!holdsAGame(path)) {
                folders.insert(path);
                break;
            }
        }
    }
    return {folders.begin(), folders.end()};
}

std::vector<std::string> SearchRun::Stop() {
    const std::lock_guard<std::mutex> held(mutex_);
    stopping_ = true;
    changed_.notify_all();
    std::vector<std::string> unsearched;
    for (std::size_t i = 0; i < launchers_.size(); ++i) {
        // A reader that has not ended is named by the place it last touched, or by its launcher's
        // name if it has touched none.
        if (launchers_[i] == Reading::Ended)
            continue;
        unsearched.push_back(launcherAt_[i].empty() ? Launchers()[i].Name : launcherAt_[i]);
    }
    std::vector<std::vector<std::string>> pending(prefixes_.size());
    auto note = [&](const Task& task) {
        if (task.Is == Task::ListFolder)
            pending[task.Index].push_back(task.Relative);
    };
    for (const Task& task : queue_)
        note(task);
    // Folders being listed right now have left the queue but are just as unsearched.
    for (const Worker& worker : workers_)
        if (worker.Busy)
            note(worker.Current);
    for (std::size_t i = 0; i < prefixes_.size(); ++i) {
        if (pending[i].empty())
            continue;
        for (std::string& folder : UnsearchedIn(prefixes_[i], pending[i]))
            unsearched.push_back(std::move(folder));
    }
    return unsearched;
}
