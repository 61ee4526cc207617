// Finding the game in the player's compatibility-layer prefixes, for a start from the desktop
// menu in the player's home: where the layers keep their prefixes, and a walk of each prefix's
// drive_c that never follows a link, never leaves drive_c's own file system (a hung network or
// FUSE mount below it is never touched) and stays shallow, so that finding nothing is quick. It
// can be stopped from another thread; the caller runs it off the window's thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// The prefixes that hold a drive_c (a folder, not a link to one), in the order to search them:
// $WINEPREFIX, ~/.wine,
// ~/.local/share/wineprefixes/*, ~/Games/* (or one level down), the Bottles bottles (also
// Flatpak's), Steam's steamapps/compatdata/*/pfx under its three usual homes, and
// ~/.PlayOnLinux/wineprefix/*. Each prefix once, however many ways lead to it.
std::vector<std::string> PlayerPrefixes(const std::string& home, const std::string& winePrefix);

// The game folders in the prefixes' drive_c, down to four folders below it, never through a link,
// never into a mount point and never into drive_c/windows: in the order of the prefixes, then
// of the names, each once. Once stop is set, the walk ends with what it has found.
std::vector<std::string> FindGamesInPrefixes(const std::vector<std::string>& prefixes,
                                             const std::atomic<bool>* stop = nullptr);

// Where other file systems are mounted, as this process sees them (/proc/self/mountinfo).
std::vector<std::string> MountPoints();
