#include "Setting.h"

#include "GameFolder.h"
#include "GameSearch.h"
#include "SafeReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unistd.h>

SettingRecord Setting;

const char SettingFilePath[] = "rec/ypl.cfg";
const char SettingHeader[] = "YPL20XP:Setting";

const SettingKey SettingKeys[SettingKeyCount] = {
    {"AUTOSAVE:", SettingValue::Flag, &SettingRecord::AutoSave},
    {"USKEY:", SettingValue::Flag, &SettingRecord::UsKey},
    {"JISKANA:", SettingValue::Flag, &SettingRecord::JisKana},
    {"WINDOW:", SettingValue::Flag, &SettingRecord::Window},
    {"FILTER:", SettingValue::Flag, &SettingRecord::Filter},
    {"NOWAIT:", SettingValue::Flag, &SettingRecord::NoWait},
    {"HIGHPROC:", SettingValue::Flag, &SettingRecord::HighProc},
    {"VMEMSYS:", SettingValue::Flag, &SettingRecord::VMemSys},
    {"EFFECT:", SettingValue::Effect, nullptr},
    {"RATE:", SettingValue::RateIndex, nullptr},
    {"M@IL[", SettingValue::Mail, nullptr},
    {"SCRFONT[", SettingValue::ScrFont, nullptr},
    {"REPLAY:", SettingValue::Ignored, nullptr},
    {"PASSWORD:", SettingValue::Ignored, nullptr},
    {"ADULT:", SettingValue::Ignored, nullptr},
    {"debug mode", SettingValue::Ignored, nullptr},
};

namespace {

constexpr std::size_t LineBufferSize = 256; // a line read takes at most 255 bytes
constexpr int FollowingLineReads = 16;
constexpr std::size_t HeaderLength = sizeof SettingHeader - 1;
constexpr std::size_t ScrFontCut = 15; // the game keeps only this much of a SCRFONT line
constexpr std::int32_t Rates[] = {11025, 22050, 44100};

using LineBuffer = char[LineBufferSize];

template <typename Byte> struct TextField {
    Byte* Bytes;
    std::size_t Width;
};

template <typename Record> auto TextOf(Record& record, SettingValue value) {
    using Field = TextField<std::remove_reference_t<decltype(record.Mail[0])>>;
    if (value == SettingValue::Mail)
        return Field{record.Mail, sizeof record.Mail};
    return Field{record.ScrFont, sizeof record.ScrFont};
}

std::size_t TextLength(const char* bytes, std::size_t width) {
    return ::strnlen(bytes, width);
}

// Copies at most width - 1 bytes, so the field always stays terminated.
void CopyBounded(char* field, std::size_t width, const char* text) {
    std::size_t length = TextLength(text, width - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

void ReadLine(std::FILE* file, LineBuffer& line) {
    std::memset(line, 0, sizeof line);
    if (!std::fgets(line, sizeof line, file))
        std::memset(line, 0, sizeof line); // end of file or a read error: an empty line
}

const SettingKey* FindKey(const char* line) {
    for (const SettingKey& key : SettingKeys) {
        if (std::strncmp(line, key.Key, std::strlen(key.Key)) == 0)
            return &key;
    }
    return nullptr;
}

void StoreBracketedText(LineBuffer& line, SettingValue value, SettingRecord& record) {
    const auto field = TextOf(record, value);
    char* open = std::strchr(line, '[');
    char* close = std::strchr(line, ']');
    if (!close) {
        field.Bytes[0] = '\0';
        return;
    }
    *close = '\0';
    if (value == SettingValue::ScrFont)
        line[ScrFontCut] = '\0';
    CopyBounded(field.Bytes, field.Width, open + 1);
}

void ApplyKey(const SettingKey& key, LineBuffer& line, SettingRecord& record) {
    const char next = line[std::strlen(key.Key)];
    switch (key.Value) {
    case SettingValue::Flag:
        if (next == 'E')
            record.*key.Flag = 1;
        else if (next == 'D')
            record.*key.Flag = 0;
        break;
    case SettingValue::Effect:
        if (next >= '0' && next <= '2')
            record.Effect = static_cast<std::int8_t>(next - '0');
        break;
    case SettingValue::RateIndex:
        if (next >= '0' && next <= '2')
            record.Rate = Rates[next - '0'];
        break;
    case SettingValue::Mail:
    case SettingValue::ScrFont:
        StoreBracketedText(line, key.Value, record);
        break;
    case SettingValue::Ignored:
        break;
    }
}

int RateIndexOf(std::int32_t rate) {
    if (rate == Rates[0])
        return 0;
    if (rate == Rates[2])
        return 2;
    return 1;
}

void AppendLine(std::string& text, const char* key, const std::string& value) {
    text += key;
    text += value;
    text += "\r\n";
}

// A line feed inside a text would start a new line, which the game would read as a key.
bool HoldsLineFeed(const TextField<const char>& field) {
    return std::memchr(field.Bytes, '\n', TextLength(field.Bytes, field.Width)) != nullptr;
}

// Line by line, as the game reads its file.
bool ReadLines(std::FILE* file, SettingRecord& record) {
    LineBuffer line;
    ReadLine(file, line);
    line[HeaderLength] = '\0';
    if (std::strcmp(line, SettingHeader) != 0)
        return false;
    for (int read = 0; read < FollowingLineReads; ++read) {
        ReadLine(file, line);
        if (const SettingKey* key = FindKey(line))
            ApplyKey(*key, line, record);
    }
    return true;
}

// The file as this run last loaded or saved it: a save replaces only that one.
FileState Known;
FileState SeenChanged; // what the last save found instead, for the player to agree to replace
SettingFileReport LoadReport = [] {
    SettingFileReport report;
    report.Problem = FileProblem::Missing; // nothing loaded yet
    return report;
}();
SettingFileReport SavedReport;
std::string Found = SettingFilePath;

bool ReadsAsSetting(const std::string& bytes) {
    SettingRecord scratch;
    return ReadSetting(bytes, scratch);
}

// A file that is there but was not read: where the first save will keep it, or, through a
// link, where the link points (a save writes only settings files through links), or why no
// save can reach it.
void PlanForUnreadFile(SettingFileReport& report) {
    std::string target;
    if (const int error = FollowLinks(Found, target)) {
        // The system could read through the link, but no save can: that is what to tell.
        report.Problem = ProblemOf(error);
        report.Subject = WhereLookupFails(Found, error);
        return;
    }
    if (target != Found) {
        report.LinkTarget = target;
        return;
    }
    if (::access(FolderOf(target).c_str(), W_OK | X_OK) == 0)
        report.Backup = BackupNameFor(target);
}

} // namespace

bool ReadSetting(std::string bytes, SettingRecord& record) {
    if (bytes.empty())
        return false; // no header; and fmemopen takes no empty buffer
    std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file)
        return false;
    const bool loaded = ReadLines(file, record);
    std::fclose(file);
    return loaded;
}

bool LoadSetting() {
    LoadReport = SettingFileReport{};
    const GamePath found = LookUpGamePath(SettingFilePath);
    Found = found.Path;
    Known = FileState{};
    if (found.Problem != FileProblem::None) {
        LoadReport.Problem = found.Problem;
        LoadReport.Subject = found.Subject;
        return false;
    }
    FileProblem& problem = LoadReport.Problem;
    problem = ReadGameFile(Found, Known);
    if (problem == FileProblem::None && !ReadSetting(Known.Bytes, Setting))
        problem = FileProblem::NotSettings;
    LoadReport.Subject =
        problem == FileProblem::LinkLoop || problem == FileProblem::NameTooLong
            ? WhereLookupFails(Found, problem == FileProblem::LinkLoop ? ELOOP : ENAMETOOLONG)
            : Found;
    if (Known.Exists && Known.Regular && problem != FileProblem::None)
        PlanForUnreadFile(LoadReport);
    return problem == FileProblem::None;
}

bool ComposeSetting(const SettingRecord& record, std::string& text) {
    if (HoldsLineFeed(TextOf(record, SettingValue::Mail)) ||
        HoldsLineFeed(TextOf(record, SettingValue::ScrFont)))
        return false;
    text.clear();
    text += SettingHeader;
    text += "\r\n";
    for (const SettingKey& key : SettingKeys) {
        switch (key.Value) {
        case SettingValue::Flag:
            AppendLine(text, key.Key, record.*key.Flag == 1 ? "Enable" : "Disable");
            break;
        case SettingValue::Effect:
            AppendLine(text, key.Key, std::to_string(record.Effect));
            break;
        case SettingValue::RateIndex:
            AppendLine(text, key.Key, std::to_string(RateIndexOf(record.Rate)));
            break;
        case SettingValue::Mail:
        case SettingValue::ScrFont: {
            const auto field = TextOf(record, key.Value);
            const std::size_t length = TextLength(field.Bytes, field.Width);
            if (length > 0)
                AppendLine(text, key.Key, std::string(field.Bytes, length) + "]");
            break;
        }
        case SettingValue::Ignored:
            break;
        }
    }
    return true;
}

bool SaveSetting() {
    SavedReport = SettingFileReport{};
    std::string text;
    if (!ComposeSetting(Setting, text)) {
        SavedReport.Problem = FileProblem::NotSettings;
        return false;
    }
    const GamePath found = LookUpGamePath(SettingFilePath);
    Found = found.Path;
    if (found.Problem != FileProblem::None) {
        SavedReport.Problem = found.Problem; // the file may be there in another case: no new one
        SavedReport.Subject = found.Subject;
        return false;
    }
    const SaveReport saved =
        SaveGameFile({Found, text, Known, ReadsAsSetting, SettingCopyFolder()});
    SavedReport.Problem = saved.Problem;
    SavedReport.Subject = saved.Subject;
    SavedReport.Backup = saved.Backup;
    SavedReport.MayBeDamaged = saved.MayBeDamaged;
    SavedReport.OldCopy = saved.OldCopy;
    if (saved.Problem == FileProblem::ChangedOnDisk)
        SeenChanged = saved.Now;
    if (saved.Problem != FileProblem::None)
        return false;
    Known = saved.Now;
    return true;
}

void ReplaceChangedSettingFile() {
    Known = SeenChanged;
}

const SettingFileReport& SettingLoadReport() {
    return LoadReport;
}

const SettingFileReport& SettingSaveReport() {
    return SavedReport;
}

const std::string& SettingFileFound() {
    return Found;
}

std::string SettingCopyFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/')
        return std::string(data) + "/yplconfig";
    const std::string home = PlayerHome();
    if (home.empty())
        return {}; // nowhere of the player's own: an in-place save is then refused
    return home + "/.local/share/yplconfig";
}
