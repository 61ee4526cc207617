// Names in the game's folder, looked up as the game's own platform does: whatever their case.
// Looking up never creates anything, and says when a folder that cannot be listed hides the
// answer.
#pragma once

#include "FileReport.h"
#include "FileSystem.h"

#include <string>
#include <string_view>

// A path below the working folder: the exact path first (which costs no folder listing); else,
// component by component, a name that matches ignoring ASCII case (where several do, the first
// in sorted order). A component without a match keeps the given name. Where a folder on the
// way could not be listed and the exact name is not there, the report says so (FolderUnlistable,
// or LinkLoop, NameTooLong ...) and names that folder.
std::string LookUpGamePath(const std::string& relative, FileReport& report,
                           FileSystem& fs = PlatformFileSystem());
std::string FindGamePath(const std::string& relative, FileSystem& fs = PlatformFileSystem());

// What a folder lacks to be the game's folder: one holding "rec/ypl.cfg", or both a "rec" and a
// "manual" folder, names in any case. "" stands for the working folder.
enum class GameFolderLack { Nothing, RecFolder, SettingsFileOrManual };
GameFolderLack WhatGameFolderLacks(const std::string& folder,
                                   FileSystem& fs = PlatformFileSystem());
inline bool IsGameFolder(const std::string& folder) {
    return WhatGameFolderLacks(folder) == GameFolderLack::Nothing;
}
// The name of the folder that every game folder holds ("rec", in any case): a folder without an
// entry of this name is none, and need not be asked.
bool IsSettingsFolderName(std::string_view name);

// Names as the game's platform compares them: ASCII letters in either case are the same.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// The folder a path lies in, "." for a bare name; its last component.
std::string FolderOf(const std::string& path);
std::string BaseName(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
// The path is the folder or lies in it, names compared as they are.
bool IsWithin(const std::string& path, const std::string& folder);
// Whether the path begins at a root: "/", and on Windows a drive ("C:/") or a share ("//host").
bool IsAbsolutePath(const std::string& path);

// The shortest leading part of the path at which a lookup fails with this error: the folder or
// link that a message about that error should name. The path itself when none does.
std::string WhereLookupFails(const std::string& path, FsError error,
                             FileSystem& fs = PlatformFileSystem());
