// The game's settings: the one in-memory record and the file "rec/ypl.cfg" it is read from and
// written to. Plain data and plain functions; the game reads the same file, so the bytes matter.
#pragma once

#include "GameFolder.h"

#include <cstdint>
#include <string>

struct SettingRecord {
    char Mail[256] = {};   // ranking address, Shift-JIS; a leading "$" means "not taking part"
    char ScrFont[16] = {}; // display font bitmap name, Shift-JIS
    std::uint8_t AutoSave = 0;
    std::uint8_t UsKey = 0;
    std::uint8_t JisKana = 0;
    std::uint8_t Window = 1;
    std::uint8_t Filter = 0;
    std::uint8_t NoWait = 0;
    std::uint8_t HighProc = 0;
    std::uint8_t VMemSys = 0;
    std::int8_t Effect = 0;    // 0 minimum, 1 standard, 2 maximum
    std::int32_t Rate = 22050; // music playback rate in Hz
};

// The settings of this run, holding the start values until the file is loaded.
extern SettingRecord Setting;

// Relative to the working directory, which is the game's folder. The file found there may differ
// in case ("REC/YPL.CFG"), as the game's platform ignores it.
extern const char SettingFilePath[];
extern const char SettingHeader[];

// What follows a key on its line.
enum class SettingValue {
    Flag,      // "Enable" / "Disable"; only the first byte is read
    Effect,    // one digit 0..2
    RateIndex, // one digit 0..2 for 11025, 22050, 44100 Hz
    Mail,      // text up to "]"
    ScrFont,   // text up to "]", at most 7 bytes read back
    Ignored,   // recognised and skipped
};

struct SettingKey {
    const char* Key;
    SettingValue Value;
    std::uint8_t SettingRecord::*Flag; // the field of a Flag key, else nullptr
};

// The keys the reader knows, in the order it tries them and the writer writes them.
constexpr int SettingKeyCount = 16;
extern const SettingKey SettingKeys[SettingKeyCount];

// Reads the file into Setting. False when the file cannot be opened, is not a regular file or
// its first line is not the header; Setting is then untouched.
bool LoadSetting();

// Replaces the file with the whole of Setting. False, with the old file left whole, when the
// text cannot be written, synced or put in place. A file that the last load could not read is
// first kept beside it as "ypl.cfg.bak".
bool SaveSetting();

// Why the last load did not read the file (None when it did, Missing when there was none), and
// why the last save failed (None when it worked).
FileProblem SettingLoadProblem();
FileProblem SettingSaveProblem();

// The settings file as the last load or save found it, relative to the game's folder.
const std::string& SettingFileFound();

// Whether the file is no longer what this run last loaded or saved: another program (the game,
// a second copy of this tool) has written it since.
bool SettingFileChanged();

// The two halves of the above without the file handling, for callers that hold the bytes.
bool ReadSetting(std::string bytes, SettingRecord& record);
bool ComposeSetting(const SettingRecord& record, std::string& text);
