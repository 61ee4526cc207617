// Finding the game in the player's compatibility-layer prefixes, for a start from the desktop
// menu in the player's home. Each launcher's reader (Launchers.h) tells where it keeps prefixes;
// the walk (SearchWalk.h) goes through every prefix's drive_c breadth first, across all prefixes
// level by level and the usual places of a game first, several folders at once. It never follows
// a link, never walks a folder twice and stays shallow. A network or FUSE file system, which may
// never answer, is never touched: every path is looked up name by name in the mount table before
// a name is touched (SearchGuard.h), and local file systems mounted below (a second disk, a btrfs
// subvolume) are entered. What the search finds it tells at once, so that nothing found is lost
// whatever stops it later; stopped, it says truly what it did not search. Linux only.
#pragma once

#include <memory>
#include <string>
#include <vector>

// A file system as /proc/self/mountinfo lists it.
struct Mount {
    std::string Point; // its real path
    std::string Type;  // "ext4", "nfs4", "fuse.sshfs" ...
};

// The file systems of this machine's own disks and memory, which the search enters. Any other
// (network, FUSE, an automount trigger, a type this list does not know) it keeps out of.
bool IsLocalFileSystem(const std::string& type);

// The mounts a search goes by, read once as it starts.
class MountTable {
  public:
    MountTable() = default;
    explicit MountTable(std::vector<Mount> mounts);
    static MountTable OfThisProcess();

    // The file system mounted at exactly this real path (the topmost of several), or none.
    const Mount* At(const std::string& realPath) const;
    // Whether a file system is mounted anywhere below this real path.
    bool AnyBelow(const std::string& realPath) const;

  private:
    std::vector<Mount> mounts_; // sorted by point; at one point only the one listed last
};

// A folder of the system's own (the root, /proc, /dev, /sys, /usr ...): never a prefix nor a
// folder of prefixes, whatever a configuration file names. Takes a real path.
bool IsSystemFolder(const std::string& realPath);

// What a search tells as it goes, each thing as it happens. The calls come one at a time, from
// any of the search's threads.
class SearchReport {
  public:
    virtual ~SearchReport() = default;
    // Before the search touches a place (a layer's folder or configuration file): where it was,
    // should the place never answer.
    virtual void Looking(const std::string& place) { (void)place; }
    // A prefix and the launcher it belongs to (Steam, Heroic ...; Wine for the plain ones). A
    // prefix that several launchers lead to is told again when one earlier in their order
    // (Launchers.h) names it, with the path it was first told by.
    virtual void FoundPrefix(const std::string& prefix, const std::string& launcher) {
        (void)prefix;
        (void)launcher;
    }
    virtual void PrefixSearched(const std::string& prefix) { (void)prefix; }
    virtual void FoundGame(const std::string& folder) = 0;
    // Every place is searched: told once, unless the search was stopped before.
    virtual void AllSearched() {}
};

// Where a search starts.
struct SearchStart {
    // The player's home. The file systems it lies in are the player's own and are trusted
    // whatever their type; without a home only $WINEPREFIX is searched.
    std::string Home;
    std::string WinePrefix; // $WINEPREFIX
};

// Folders read at once: enough to keep a cold disk busy (measured on a cold disk image: 4 threads
// walk it in twice the time of 16, 8 in 1.4 times); the threads mostly wait for the disk. A
// thread held for long by a folder that does not answer is joined by another.
constexpr int SearchThreads = 16;

class SearchRun;

// A search of every prefix the player's launchers keep, on threads of its own from its
// construction. In each drive_c: the game folders (as WhatGameFolderLacks tells them) down to
// four folders below it, never through a link, never into drive_c/windows and never into a
// network or FUSE file system mounted there. A prefix is a folder holding a drive_c that is a
// folder, not a link; each is searched once, however many ways lead to it.
class GameSearch {
  public:
    GameSearch(const SearchStart& start, const MountTable& mounts, SearchReport& report,
               int threads = SearchThreads);
    // Stops, and waits for the threads.
    ~GameSearch();
    GameSearch(const GameSearch&) = delete;
    GameSearch& operator=(const GameSearch&) = delete;

    // Waits up to the time for every place to be searched; true once it is.
    bool WaitUntilDone(int milliseconds);
    // Starts another thread where one has been held by a single folder for long.
    void ReplaceHeldThreads();
    // No folder is begun after this. What was not searched to the end: each launcher whose
    // places were not all read (the place it was at, or its name), each prefix whose walk did not
    // end (or, in one where a game was found, the folders below it that hold none of the games
    // and were not searched).
    std::vector<std::string> Stop();
    // Whether a thread is still in a folder (one that does not answer keeps it there for ever).
    bool Busy() const;

  private:
    std::unique_ptr<SearchRun> run_;
};

// The search to its end, on the calling thread's time.
void SearchPlayerPrefixes(const SearchStart& start, const MountTable& mounts, SearchReport& report);

// The two halves alone: the prefixes without their walks, in the launchers' order, and the
// games in the given prefixes, sorted.
std::vector<std::string> PlayerPrefixes(const SearchStart& start,
                                        const MountTable& mounts = MountTable::OfThisProcess());
std::vector<std::string>
FindGamesInPrefixes(const std::vector<std::string>& prefixes,
                    const MountTable& mounts = MountTable::OfThisProcess());

// The search as a process of its own (yplconfig-search), which the program starts and leaves
// behind should a folder never answer. The remembered folder (or "") is asked beside the
// prefixes, the mount table first, so that a share that never answers holds up nothing else. It
// writes the records of SearchRecords.h; the home and $WINEPREFIX are its environment's.
int RunGameSearchProcess(const std::string& remembered);
// How long the remembered folder is waited for before it is told as unchecked.
constexpr int RememberedAnswerMs = 1000;

// Steam's libraryfolders.vdf: the folders of its libraries, in the order written.
std::vector<std::string> SteamLibraries(const std::string& vdf);
