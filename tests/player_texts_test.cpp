// The texts shipped to players (the player's README and the manual page in the package, the
// Windows README in the zip, the project's README, the program's --help) say only what the
// program does: each point they make is checked against the program itself, and each text is
// checked to make the point: to name what the point is about (the file, the lock, the folder, the
// status), however it is worded; words that were once untrue must not come back.
#include "ChildProcess.h"
#include "FindGame.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// A text with its runs of white space (line breaks of the source included) made single spaces.
std::string Flattened(std::string text) {
    static const std::regex space("\\s+");
    return std::regex_replace(text, space, " ");
}

std::string FileText(const std::string& relative) {
    std::ifstream in(std::string(SOURCE_DIR "/") + relative, std::ios::binary);
    return Flattened({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// The program run with the arguments, without a display: its status, and what it printed.
int RunProgram(const std::string& arguments, std::string* printed = nullptr) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" YPLCONFIG
                                "' " +
                                arguments + " 2>/dev/null";
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        return -1;
    std::array<char, 4096> chunk;
    std::string text;
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), output)) > 0;)
        text.append(chunk.data(), got);
    const int status = ::pclose(output);
    if (printed)
        *printed = Flattened(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HelpText() {
    std::string help;
    RunProgram("--help", &help);
    return help;
}

// Where a shipped text makes the point, and what it must name for it: patterns (ECMAScript, on
// the text with its white space made single spaces) that must each be found, such as the file's
// name, or a status near what it stands for.
struct Said {
    std::string Text; // a file below the source folder, or "--help" for the program's own
    std::vector<std::string> Names;
};

// Words that were once untrue, to the letter.
struct Unsaid {
    std::string Text;
    std::string Words;
};

struct Point {
    const char* Name;
    friend std::ostream& operator<<(std::ostream& out, const Point& p) { return out << p.Name; }
    std::function<::testing::AssertionResult()> Holds;
    std::vector<Said> Saids;
    std::vector<Unsaid> NeverSaid = {};
};

::testing::AssertionResult Check(bool holds, const std::string& otherwise) {
    return holds ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << otherwise;
}

// Where rec/ takes no new file, a shorter text is saved all the same, where the file stands (on
// the way followed by spaces up to the old length, which the reader skips, then cut).
::testing::AssertionResult ShorterTextSavedInReadOnlyRec() {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, FullText);
    const auto inode = [] {
        struct stat info {};
        ::stat(SettingFilePath, &info);
        return info.st_ino;
    };
    const ino_t before = inode();
    const ChildResult saved = RunAsPlayerInPlace(folder.path(), [] {
        SettingFile file;
        LoadSetting(file);
        Setting = SettingRecord{};
        return SaveSetting(file) ? 0 : 1;
    });
    if (saved.Skipped)
        return ::testing::AssertionSuccess() << "(could not run as another user)";
    const std::string now = ScratchFolder::read(SettingFilePath);
    return Check(saved.Status == 0 && now == StartText && inode() == before,
                 "save status " + std::to_string(saved.Status) + ", file \"" + now + "\"");
}

::testing::AssertionResult ExitStatusesWithoutAWindow() {
    const int wrong = RunProgram("--no-such-option");
    const int noDisplay = RunProgram("");
    return Check(wrong == 2 && noDisplay == 1, "a wrong command line gave " +
                                                   std::to_string(wrong) + ", no display " +
                                                   std::to_string(noDisplay));
}

::testing::AssertionResult FolderRememberedInTheProgramsOwnFile() {
    ScratchFolder home;
    const char* before = std::getenv("HOME");
    const std::string saved = before ? before : "";
    SetEnvironment("HOME", home.path().string());
    ::unsetenv("XDG_CONFIG_HOME");
    const std::string file = ProgramSettingsFile().toStdString();
    SetEnvironment("HOME", saved);
    return Check(file == (home.path() / ".config/yplconfig/yplconfig.conf").string(), file);
}

// A file that is not a settings file is kept before it is replaced, under the first free name.
::testing::AssertionResult NotASettingsFileKeptUnderAFreeName() {
    ScratchFolder folder;
    const std::string other = "[Game]\r\nvolume=3\r\n";
    ScratchFolder::write(SettingFilePath, other);
    ScratchFolder::write("rec/ypl.cfg.bak", "an older backup");
    SettingFile file;
    LoadSetting(file);
    const bool saved = SaveSetting(file);
    return Check(saved && ScratchFolder::read("rec/ypl.cfg.bak") == "an older backup" &&
                     ScratchFolder::read("rec/ypl.cfg.bak.1") == other,
                 "the backups: \"" + ScratchFolder::read("rec/ypl.cfg.bak.1") + "\"");
}

// Names in the game's folder in any case: REC/YPL.CFG is the settings file, read and written.
::testing::AssertionResult NamesFoundInAnyCase() {
    ScratchFolder folder(false);
    std::filesystem::create_directory("REC");
    SettingRecord windowed;
    windowed.Window = 0;
    ScratchFolder::write("REC/YPL.CFG", WithLine(StartText, "WINDOW:Disable"));
    SettingFile file;
    LoadSetting(file);
    const bool read = Setting.Window == 0;
    Setting.Window = 1;
    const bool saved = SaveSetting(file);
    return Check(read && saved && ScratchFolder::read("REC/YPL.CFG") == StartText &&
                     !std::filesystem::exists("rec"),
                 "REC/YPL.CFG read " + std::to_string(read) + ", saved " + std::to_string(saved));
}

::testing::AssertionResult LockFileKeptBesideTheSettings() {
    ScratchFolder folder;
    SettingFile file;
    LoadSetting(file);
    const bool saved = SaveSetting(file);
    const std::string lock = LockFileBeside(SettingFilePath);
    return Check(saved && std::filesystem::is_regular_file(lock) &&
                     std::filesystem::file_size(lock) == 0,
                 "no empty " + lock);
}

// A file that a load could not read for a moment is read again before anything is saved over
// it, and then saved as read: never replaced by values nobody saw, nor kept aside as a backup.
::testing::AssertionResult UnreadFileNeverWrittenOverUnseen() {
    ScratchFolder folder;
    const std::string players = FullText;
    ScratchFolder::write(SettingFilePath, players);
    WatchedFileSystem watched;
    bool locked = true;
    watched.Fault = [&locked](const FsCall& call) {
        return locked && call.Name == "OpenToRead" ? FsError(FsError::WouldBlock) : FsError();
    };
    SettingFile file(watched);
    SettingRecord record;
    const bool loaded = file.Load(record);
    const bool savedUnseen = file.Save(record);
    locked = false;
    const bool readAgain = file.ReadAgain(record, [] { return false; });
    const bool saved = file.Save(record);
    return Check(!loaded && !savedUnseen && readAgain && saved &&
                     ScratchFolder::read(SettingFilePath) == players &&
                     ScratchFolder::strangersInRec().empty(),
                 "saved unseen " + std::to_string(savedUnseen) + ", read again " +
                     std::to_string(readAgain) + ", saved " + std::to_string(saved));
}

const std::string Readme = "package/README";
const std::string Manual = "package/yplconfig.6";
const std::string Windows = "package/README-windows.txt";
const std::string Project = "README.md";
const std::string Help = "--help";

const Point Points[] = {
    {"a shorter text is saved where rec/ is read-only",
     ShorterTextSavedInReadOnlyRec,
     {{Readme, {"read-only", "spaces.{0,20}old length"}},
      {Manual, {"no new file", "spaces.{0,20}old length"}},
      {Project, {"takes no new file", "spaces.{0,20}old length"}}},
     {{Readme, "only with a text at least as long as the old one"}}},
    {"status 2 for a wrong command line, 1 without a display",
     ExitStatusesWithoutAWindow,
     {{Readme, {"\\b2\\b.{0,30}command line", "\\b1\\b.{0,30}display"}},
      {Project, {"\\b2\\b.{0,30}command line", "\\b1\\b.{0,30}display"}},
      {Manual, {"\\b2\\b.{0,30}command line", "\\b1\\b.{0,30}display"}},
      {Help, {"誤り.{0,10}2", "画面.{0,60}1"}}}},
    {"the folder is remembered in ~/.config/yplconfig/yplconfig.conf",
     FolderRememberedInTheProgramsOwnFile,
     {{Readme, {"~/.config/yplconfig/yplconfig.conf"}},
      {Manual, {"~/.config/yplconfig/yplconfig.conf"}},
      {Project, {"~/.config/yplconfig/yplconfig.conf"}},
      {Help, {"~/.config/yplconfig/yplconfig.conf"}}}},
    {"a file that is not a settings file is kept as ypl.cfg.bak or the next free name",
     NotASettingsFileKeptUnderAFreeName,
     {{Readme, {"rec/ypl.cfg.bak\\b", "rec/ypl.cfg.bak.1"}},
      {Manual, {"rec/ypl.cfg.bak\\b", "rec/ypl.cfg.bak.1"}},
      {Windows, {"ypl.cfg.bak\\b", "ypl.cfg.bak.1"}},
      {Project, {"ypl.cfg.bak`", "ypl.cfg.bak.1"}}}},
    {"names in the game's folder are found in any case",
     NamesFoundInAnyCase,
     {{Readme, {"REC/YPL.CFG", "Manual/Config1.html"}},
      {Manual, {"REC/YPL.CFG"}},
      {Project, {"REC/YPL.CFG", "Manual/Config1.html"}}}},
    {"the lock file kept beside the settings file",
     LockFileKeptBesideTheSettings,
     {{Manual, {"rec/.ypl.cfg.yplconfig-lock"}},
      {Windows, {"\\.ypl.cfg.yplconfig-lock"}},
      {Project, {"`.ypl.cfg.yplconfig-lock`"}}}},
    {"a file not read for a moment is read again, and nothing is saved over it unseen",
     UnreadFileNeverWrittenOverUnseen,
     {{Readme, {"read again.{0,60}OK saves nothing"}},
      {Manual, {"read again.{0,60}OK saves nothing"}},
      {Windows, {"読み込んで.{0,120}保存しません"}},
      {Project, {"never written over unseen", "every save refuses"}}},
     {{Project, "the box says to close the game and start again"}}},
};

class PlayerText : public ::testing::TestWithParam<Point> {};

TEST_P(PlayerText, TheProgramDoesWhatTheTextsSay) {
    const Point& point = GetParam();
    EXPECT_TRUE(point.Holds()) << point.Name;
    const std::string help = HelpText();
    for (const Said& said : point.Saids) {
        const std::string text = said.Text == Help ? help : FileText(said.Text);
        for (const std::string& name : said.Names)
            EXPECT_TRUE(std::regex_search(text, std::regex(name)))
                << said.Text << " does not name \"" << name << "\" (" << point.Name << ")";
    }
    for (const Unsaid& untrue : point.NeverSaid)
        EXPECT_EQ(FileText(untrue.Text).find(Flattened(untrue.Words)), std::string::npos)
            << untrue.Text << " says again \"" << untrue.Words << "\"";
}

// The point's words as a test name ("a shorter text is saved" gives AShorterTextIsSaved), the
// same in every build.
std::string NameOf(const ::testing::TestParamInfo<Point>& info) {
    std::string name;
    bool wordStarts = true;
    for (const char* c = info.param.Name; *c; ++c) {
        const bool alnum =
            (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (alnum)
            name += wordStarts && *c >= 'a' && *c <= 'z' ? char(*c - 'a' + 'A') : *c;
        wordStarts = !alnum;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Shipped, PlayerText, ::testing::ValuesIn(Points), NameOf);

} // namespace
