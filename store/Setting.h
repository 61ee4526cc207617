// The game's settings: the one in-memory record of this run, and the plain functions that load it
// from and save it to the game's file "rec/ypl.cfg". The game reads the same file, so the bytes
// matter (SettingFormat.h); what the run knows of the file travels in a SettingFile.
#pragma once

#include "SettingFile.h"
#include "SettingFormat.h"

// The settings of this run, holding the start values until the file is loaded.
extern SettingRecord Setting;

// The run's own settings file, SettingFilePath below the current folder: the one the program's
// windows share and the calls without a file act on. Made at its first use; a test or a second
// game folder makes a SettingFile of its own instead, which this one never touches.
SettingFile& RunSettingFile();

// The file read into Setting. False when the file cannot be opened, is not a regular file or its
// first line is not the header; Setting is then untouched. The file's report says why.
bool LoadSetting();
bool LoadSetting(SettingFile& file);

// Replaces the file with the whole of Setting. False, with the old file left whole, when the
// text cannot be written, synced or put in place, or when the file is no longer what this run
// last loaded or saved (ChangedOnDisk: another program, the game or a second copy of this tool,
// wrote it since). A file that does not read as settings is first kept beside itself. Without a
// file, a save held up by another program's save waits for it up to SaveWaitSeconds (Busy
// after that); with one, as long as its control says.
constexpr int SaveWaitSeconds = 10;
bool SaveSetting();
bool SaveSetting(SettingFile& file, const SaveControl& control = {});
