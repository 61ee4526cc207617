// The player's own folders, as the desktop's rules place them: the home, where data such as the
// copy of a file being rewritten waits, and where the program's own settings live. Empty when
// there is no usable home, so that nothing is ever written at the root of the file system.
#pragma once

#include <string>

// $HOME, else the account's home; empty when neither is a folder other than the root.
std::string PlayerHome();

// $XDG_DATA_HOME/yplconfig, else ~/.local/share/yplconfig. A relative $XDG_DATA_HOME is ignored,
// as the XDG rules say.
std::string PlayerDataFolder();

// $XDG_CONFIG_HOME/yplconfig, else ~/.config/yplconfig, under the same rule.
std::string PlayerConfigFolder();

#ifdef _WIN32
#include <guiddef.h>

// A folder Windows knows by its id (FOLDERID_...), with "/"; empty where it knows none.
std::string KnownFolder(const GUID& id);

// The player's local application data, with "/": %LOCALAPPDATA%, else the known folder for it.
// The one answer for the data folder in it and for Windows' VirtualStore.
std::string PlayerLocalAppData();
#endif
