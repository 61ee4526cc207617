// One search on a few threads: the launchers' readers first, then the folders of every prefix's
// drive_c, taken from one queue in this order: the usual places of a game (the top of drive_c,
// Program Files*, Games, the users' Desktop, Documents and Games) before the long tail, and in
// each, level by level across all prefixes, so that how big one prefix is never decides whether
// another is looked at. Each folder is opened below its drive_c with no link followed and no
// mount point crossed that the table does not list as local, listed once (by its identity,
// however many ways lead to it), and checked for a game by the one rule through the guard.
#pragma once

#include "GameSearch.h"
#include "SearchGuard.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct FileId {
    dev_t Device;
    ino_t Inode;
    bool operator==(const FileId& other) const {
        return Device == other.Device && Inode == other.Inode;
    }
};
struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<std::uint64_t>()(std::uint64_t(id.Inode) * 0x9E3779B97F4A7C15ull ^
                                          std::uint64_t(id.Device));
    }
};

class SearchRun {
  public:
    // walking: the prefixes found are walked (else only told).
    SearchRun(const SearchStart& start, const MountTable& mounts, SearchReport& report,
              bool walking);
    ~SearchRun(); // stops and joins the threads
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    // Starts the threads, with every launcher's reader queued first when asked.
    void Begin(int threads, bool readLaunchers);
    // A candidate prefix from the launcher (its index in Launchers()): see LauncherPlaces::Offer.
    bool Offer(std::string prefix, std::size_t launcher);
    void Looking(std::size_t launcher, const std::string& place);
    bool Stopping() const;
    const SearchGuard& Guard() const { return guard_; }

    bool WaitUntilDone(int milliseconds);
    void ReplaceHeldThreads();
    std::vector<std::string> Stop();
    bool Busy() const;

  private:
    struct Prefix {
        std::string Shown;     // as offered
        std::string RealDrive; // its drive_c without links
        int DriveFd = -1;      // open for the life of the search: every folder opens below it
        std::size_t Launcher = 0;
        std::size_t Pending = 0;        // its folders queued or being listed
        std::vector<std::string> Games; // found in it, as shown
    };
    struct Task {
        enum Kind : std::uint8_t { ReadLauncher, ListFolder } Is = ListFolder;
        bool Usual = true;          // in a usual place of a game
        int Depth = 0;              // folders below drive_c
        std::uint64_t Order = 0;    // as queued
        std::size_t Index = 0;      // the launcher's, or the prefix's
        std::string Relative;       // below drive_c
        dev_t ParentDevice = 0;     // where the folder it was listed in lies
        bool MountListed = false;   // the table lists a local file system mounted at it
        bool CrossesMounts = false; // ... at it or on the way to it
    };
    struct Later {
        bool operator()(const Task& a, const Task& b) const;
    };
    struct Worker {
        std::thread Thread;
        bool Busy = false;
        bool Replaced = false;
        std::chrono::steady_clock::time_point Since;
        Task Current;
    };
    enum class Reading : std::uint8_t { NotBegun, Begun, Ended };

    void Work(std::size_t self);
    void Run(const Task& task);
    void ReadLauncher(std::size_t index);
    void ListFolder(const Task& task);
    void Queue(std::vector<Task> tasks);     // under no lock
    void QueueHeld(std::vector<Task> tasks); // under the lock
    void Finished(const Task& task);
    bool OnBtrfs(dev_t device);
    void RememberFileSystem(dev_t device, int fd);
    std::vector<std::string> UnsearchedIn(const Prefix& prefix,
                                          const std::vector<std::string>& pending) const;
    void StartWorker(); // under the lock

    SearchGuard guard_;
    SearchReport& report_;
    std::string home_;
    std::string winePrefix_;
    bool walking_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Task> queue_; // a heap, by Later
    std::uint64_t order_ = 0;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    bool done_ = false;
    std::deque<Worker> workers_;
    int extraWorkers_ = 0;
    std::deque<Prefix> prefixes_;
    std::unordered_map<FileId, std::size_t, FileIdHash> drives_; // the prefixes' drive_c
    std::unordered_set<FileId, FileIdHash> folders_;             // every folder listed
    std::unordered_map<dev_t, bool> btrfs_;                      // each device seen: btrfs?
    std::vector<Reading> launchers_;
    std::vector<std::string> launcherAt_; // the place each reader last touched

    std::mutex reportLock_; // the report is told one thing at a time
};
