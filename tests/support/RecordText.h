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

// The file SaveSetting writes for the record.
inline std::string TextOf(const SettingRecord& record) {
    std::string text;
    ComposeSetting(record, text);
    return text;
}

inline std::ostream& operator<<(std::ostream& out, const SettingRecord& r) {
    return out << Describe(r);
}
inline bool operator==(const SettingRecord& a, const SettingRecord& b) {
    return SameRecord(a, b);
}
