// The lock file of a settings file on POSIX: one that exactly those who may write the settings
// file can open, so that every writer meets the same lock and no one else can hold it.
#pragma once

#include "FileSystem.h"
#include "PosixCalls.h"

#include <string>
#include <sys/types.h>

// The process's umask, read without changing it: setting it, even for a moment, would give
// another thread's new files the wrong mode. Where the system does not tell, the usual 022.
mode_t CurrentUmask();

// Opens the lock file at path for the settings file like, read and write: an empty regular file
// with no other name, never through a link, owned by like's owner (or by someone else the account
// database shows may write like), whose mode (and access ACL) give read and write to each who
// may write like and nothing to anyone else; brought up to date where this user owns it (like's
// mode, group or ACL may have changed since). Made where missing, with those rights from its
// first moment, but only by like's owner (root gives it to the owner): a lock another writer
// made would leave the owner out where the owner is not in like's group. What the result says,
// the same for every writer who looks (FileSystem.h): Loop, NotRegular or Exists where something
// else stands at the name; Foreign for a writers' lock this user cannot open or mend; Denied
// where this user may make none there. With like empty, a lock file private to this user (in
// the player's own folder).
FsError OpenPosixLockFile(PosixCalls& calls, const std::string& path, const std::string& like,
                          int& fd);

// The name of the account that owns the file at path (its number where it has no name).
FsError PosixOwnerOf(PosixCalls& calls, const std::string& path, std::string& owner);
