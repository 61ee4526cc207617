// The game's settings: the one in-memory record, the format of the file "rec/ypl.cfg" it is read
// from and written to, and plain functions that load and save it. The game reads the same file,
// so the bytes matter. What the run knows of the file lies behind these in one object
// (SettingFile.h).
#pragma once

#include "FileReport.h"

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

// The run's settings file (SettingFile.h) read into Setting. False when the file cannot be
// opened, is not a regular file or its first line is not the header; Setting is then untouched.
bool LoadSetting();

// Replaces the file with the whole of Setting. False, with the old file left whole, when the
// text cannot be written, synced or put in place, or when the file is no longer what this run
// last loaded or saved (ChangedOnDisk: another program, the game or a second copy of this tool,
// wrote it since). A file that does not read as settings is first kept beside itself.
bool SaveSetting();

// The player agreed to replace the file that the last save found changed: the next save
// replaces that one (and still no other).
void ReplaceChangedSettingFile();

// What the last load or save found. Paths are relative to the game's folder.
const FileReport& SettingLoadReport();
const FileReport& SettingSaveReport();
inline FileProblem SettingLoadProblem() {
    return SettingLoadReport().Problem;
}
inline FileProblem SettingSaveProblem() {
    return SettingSaveReport().Problem;
}

// The settings file as the last load or save found it, relative to the game's folder.
const std::string& SettingFileFound();

// The file's text and the record, without the file handling: for callers that hold the bytes.
bool ReadSetting(const std::string& bytes, SettingRecord& record);
bool ComposeSetting(const SettingRecord& record, std::string& text);
