// Game folders as players have them, with names in any case: which file is loaded, where the
// save goes, and that the settings never split between two files.
#include "CaseTable.h"
#include "GameFolder.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::string Loadable = "YPL20XP:Setting\r\nEFFECT:2\r\n";
const std::string Other = "YPL20XP:Setting\r\nEFFECT:1\r\n";

struct LayoutCase : NamedCase {
    std::vector<std::string> Folders;
    std::map<std::string, std::string> Files; // path -> bytes
    bool Loaded;
    std::string Found; // where the save goes; empty: no save
    std::set<std::string> After;
};

// The files below the folder, but for the lock files that saves keep beside the settings file.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() &&
            !SameIgnoringAsciiCase(entry.path().filename().string(),
                                   BaseName(LockFileBeside(SettingFilePath))))
            files.insert(fs::relative(entry.path(), root).string());
    return files;
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {
  protected:
    ScratchFolder folder{/*withRec=*/false};
    SettingFile file;
};

TEST_P(Layouts, LoadAndSaveTheFileTheGameWouldUse) {
    const LayoutCase& c = GetParam();
    for (const std::string& name : c.Folders)
        fs::create_directory(name);
    for (const auto& [path, bytes] : c.Files)
        ScratchFolder::write(path, bytes);
    Setting = SettingRecord{};

    EXPECT_EQ(LoadSetting(file), c.Loaded);
    EXPECT_EQ(Setting.Effect, c.Loaded ? 2 : 0);
    Setting = FullRecord();
    EXPECT_EQ(SaveSetting(file), !c.Found.empty());
    if (!c.Found.empty()) {
        EXPECT_EQ(file.Found(), c.Found);
        std::string text;
        ComposeSetting(Setting, text);
        EXPECT_EQ(ScratchFolder::read(c.Found), text);
    }
    EXPECT_EQ(FilesBelow(folder.path()), c.After);
    for (const auto& [path, bytes] : c.Files) { // every other file untouched
        if (path != c.Found) {
            EXPECT_EQ(ScratchFolder::read(path), bytes) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, Layouts,
    ::testing::Values(
        LayoutCase{
            "Exact", {"rec"}, {{"rec/ypl.cfg", Loadable}}, true, "rec/ypl.cfg", {"rec/ypl.cfg"}},
        LayoutCase{"UpperCase",
                   {"REC"},
                   {{"REC/YPL.CFG", Loadable}},
                   true,
                   "REC/YPL.CFG",
                   {"REC/YPL.CFG"}},
        LayoutCase{"MixedCase",
                   {"Rec"},
                   {{"Rec/Ypl.Cfg", Loadable}},
                   true,
                   "Rec/Ypl.Cfg",
                   {"Rec/Ypl.Cfg"}},
        LayoutCase{"ExactFolderUpperCaseFile",
                   {"rec"},
                   {{"rec/YPL.CFG", Loadable}},
                   true,
                   "rec/YPL.CFG",
                   {"rec/YPL.CFG"}},
        LayoutCase{"BothVariantsTakeTheExactOne",
                   {"rec", "REC"},
                   {{"rec/ypl.cfg", Loadable}, {"REC/YPL.CFG", Other}},
                   true,
                   "rec/ypl.cfg",
                   {"rec/ypl.cfg", "REC/YPL.CFG"}},
        LayoutCase{"SeveralInexactTakeTheFirstInSortedOrder",
                   {"Rec", "REC"},
                   {{"Rec/ypl.cfg", Other}, {"REC/Ypl.cfg", Loadable}, {"REC/yPL.cfg", Other}},
                   true,
                   "REC/Ypl.cfg",
                   {"Rec/ypl.cfg", "REC/Ypl.cfg", "REC/yPL.cfg"}},
        LayoutCase{
            "UpperCaseFolderWithoutFile", {"REC"}, {}, false, "REC/ypl.cfg", {"REC/ypl.cfg"}},
        LayoutCase{"NoFolder", {}, {}, false, "", {}}),
    ByCaseName());

TEST(FindGamePath, ManualPagesInAnyCase) {
    ScratchFolder folder(/*withRec=*/false);
    SettingFile file;
    fs::create_directory("Manual");
    ScratchFolder::write("Manual/Config1.HTML", "");
    EXPECT_EQ(FindGamePath("manual/config1.html"), "Manual/Config1.HTML");
    EXPECT_EQ(FindGamePath("manual/config2.html"), "Manual/config2.html");
    EXPECT_EQ(FindGamePath("manual/config1.html.bak"), "Manual/config1.html.bak");
}

// A game folder that the player may neither list nor look into: the lookup names it, the first
// folder on the way that could not be listed, not one below it.
TEST(FindGamePath, TheFirstFolderThatCannotBeListedIsNamed) {
    ScratchFolder folder;
    WatchedFileSystem watched;
    watched.Fault = [](const FsCall& call) {
        const bool inside = call.Path.rfind("rec", 0) == 0;
        return call.Name == "List" || (call.Name == "Status" && inside)
                   ? FsError(FsError::Denied, EACCES)
                   : FsError();
    };
    FileReport report;
    LookUpGamePath(SettingFilePath, report, watched);
    EXPECT_EQ(report.Problem, FileProblem::FolderUnlistable);
    EXPECT_EQ(report.Subject, ".");
    EXPECT_EQ(report.SystemError, EACCES);
}

} // namespace
