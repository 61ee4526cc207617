// How the search touches anything outside a prefix's walk (a launcher's folders and files, a
// prefix's root, a game folder's rec and manual, the remembered folder): each path followed name
// by name from the root as the system would, with each name looked up in the mount table before
// it is touched, so that a network or FUSE file system (which may never answer) stops it there,
// through links too. The file systems the home lies in are the player's own and are entered.
// Safe to use from several threads at once.
#pragma once

#include "GameFolder.h"
#include "GameSearch.h"

#include <string>
#include <sys/stat.h>
#include <vector>

class SearchGuard {
  public:
    SearchGuard(const MountTable& mounts, const std::string& home);

    const MountTable& Mounts() const { return mounts_; }

    // A mount point of a file system that may never answer, unless the home lies in it.
    bool KeptOut(const std::string& real) const;

    // Follows the path from the root: false where a name is missing, a mount point is kept out
    // (and then keptOut, if given, is set) or links go round. real is the path without links,
    // info the status of its last name (of a link there, unless followLast).
    bool Reach(const std::string& path, bool followLast, std::string& real, struct stat& info,
               bool* keptOut = nullptr) const;

    // The names in a folder that are folders (a link to one counts, as the layers link prefixes
    // there) or, with an ending, regular files with that ending; sorted.
    std::vector<std::string> EntriesIn(const std::string& folder,
                                       const std::string& ending = {}) const;

    // A layer's configuration file: a regular file of at most a megabyte's worth read, opened
    // without waiting for a writer.
    bool ReadConfig(const std::string& path, std::string& text) const;

    // What the folder lacks to be the game's, by the one rule (WhatGameFolderLacks), every name
    // of it reached through this guard: a rec that links into a file system that never answers
    // is never followed there. keptOut, if given, says that a name was kept out.
    GameFolderLack GameFolderLacks(const std::string& folder, bool* keptOut = nullptr) const;

  private:
    MountTable mounts_;    // its own copy: a search may outlive the table it was given
    std::string homeReal_; // where the program runs: it answers
};

// The names of a path between its slashes, in order; "" before a leading "/".
std::vector<std::string> NamesOf(const std::string& path);

// What an open file holds, up to most bytes.
void ReadUpTo(int fd, std::size_t most, std::string& text);
