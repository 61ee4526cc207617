// Comparing and printing settings records in test failures.
#pragma once

#include "Setting.h"

#include <cstring>
#include <ostream>
#include <string>

inline bool SameRecord(const SettingRecord& a, const SettingRecord& b) {
    return std::strncmp(a.Mail, b.Mail, sizeof a.Mail) == 0 &&
           std::strncmp(a.ScrFont, b.ScrFont, sizeof a.ScrFont) == 0 && a.AutoSave == b.AutoSave &&
           a.UsKey == b.UsKey && a.JisKana == b.JisKana && a.Window == b.Window &&
           a.Filter == b.Filter && a.NoWait == b.NoWait && a.HighProc == b.HighProc &&
           a.VMemSys == b.VMemSys && a.Effect == b.Effect && a.Rate == b.Rate;
}

// Every field away from its start value; the writer's golden thirteen-line file holds it.
inline SettingRecord FullRecord() {
    SettingRecord r;
    r.AutoSave = r.JisKana = r.Filter = r.NoWait = r.HighProc = r.VMemSys = 1;
    r.Window = 0;
    r.Effect = 2;
    r.Rate = 44100;
    std::strcpy(r.Mail, "$\x83\x86\x83\x89@example.jp");
    std::strcpy(r.ScrFont, "msuigot");
    return r;
}

inline std::string Describe(const SettingRecord& r) {
    auto flag = [](std::uint8_t value) { return std::to_string(value); };
    return "{Mail=\"" + std::string(r.Mail, ::strnlen(r.Mail, sizeof r.Mail)) + "\" ScrFont=\"" +
           std::string(r.ScrFont, ::strnlen(r.ScrFont, sizeof r.ScrFont)) +
           "\" AutoSave=" + flag(r.AutoSave) + " UsKey=" + flag(r.UsKey) +
           " JisKana=" + flag(r.JisKana) + " Window=" + flag(r.Window) +
           " Filter=" + flag(r.Filter) + " NoWait=" + flag(r.NoWait) +
           " HighProc=" + flag(r.HighProc) + " VMemSys=" + flag(r.VMemSys) +
           " Effect=" + std::to_string(r.Effect) + " Rate=" + std::to_string(r.Rate) + "}";
}

// The files SaveSetting writes, byte for byte: for the start values, and for FullRecord().
inline const std::string StartText = "YPL20XP:Setting\r\n"
                                     "AUTOSAVE:Disable\r\n"
                                     "USKEY:Disable\r\n"
                                     "JISKANA:Disable\r\n"
                                     "WINDOW:Enable\r\n"
                                     "FILTER:Disable\r\n"
                                     "NOWAIT:Disable\r\n"
                                     "HIGHPROC:Disable\r\n"
                                     "VMEMSYS:Disable\r\n"
                                     "EFFECT:0\r\n"
                                     "RATE:1\r\n";

inline const std::string FullText = "YPL20XP:Setting\r\n"
                                    "AUTOSAVE:Enable\r\n"
                                    "USKEY:Disable\r\n"
                                    "JISKANA:Enable\r\n"
                                    "WINDOW:Disable\r\n"
                                    "FILTER:Enable\r\n"
                                    "NOWAIT:Enable\r\n"
                                    "HIGHPROC:Enable\r\n"
                                    "VMEMSYS:Enable\r\n"
                                    "EFFECT:2\r\n"
                                    "RATE:2\r\n"
                                    "M@IL[$\x83\x86\x83\x89@example.jp]\r\n"
                                    "SCRFONT[msuigot]\r\n";

// The text with its one line that begins as `line` does (the key) replaced by `line`: the file of
// a record one field away from the one the text is for.
inline std::string WithLine(const std::string& text, const std::string& line) {
    const std::string key = line.substr(0, line.find_first_of(":[") + 1);
    const std::size_t at = text.find("\n" + key) + 1;
    return text.substr(0, at) + line + "\r\n" + text.substr(text.find('\n', at) + 1);
}

inline std::ostream& operator<<(std::ostream& out, const SettingRecord& r) {
    return out << Describe(r);
}
inline bool operator==(const SettingRecord& a, const SettingRecord& b) {
    return SameRecord(a, b);
}
