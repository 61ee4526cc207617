// Finding the game in the player's compatibility-layer prefixes: every usual layout and every
// place a launcher's configuration names (by the file's real structure), each alone, is found and
// saved into; a configuration naming a system folder walks nothing; the search asks the
// game-folder rule itself; links, loops, the windows folder and deep or unreadable folders are
// passed over; the usual places of every prefix come before the long tail of any, level by
// level; stopped, it names what it did not search and never a folder of a game it found; a
// network or FUSE mount is never touched, at a prefix's root, below drive_c or through a game
// folder's link, even one that never answers a look at its root, while local file systems are
// entered and no folder is walked twice; and without a home nothing is searched.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "GameFolder.h"
#include "GameSearch.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A game folder below a prefix: rec/ypl.cfg, as the game leaves it.
void MakeGame(const fs::path& folder, const std::string& rec = "rec",
              const std::string& file = "ypl.cfg") {
    fs::create_directories(folder / rec);
    ScratchFolder::write((folder / rec / file).string(), "YPL20XP:Setting\r\nEFFECT:2\r\n");
}

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    ScratchFolder::write(file.string(), text);
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
        text.replace(at, what.size(), with);
    return text;
}

// This process's mounts, less one: as if it were mounted after the table was read.
MountTable TableWithout(const fs::path& point) {
    std::vector<Mount> mounts;
    std::ifstream mountinfo("/proc/self/mountinfo");
    for (std::string line; std::getline(mountinfo, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, at, word;
        fields >> id >> parent >> device >> root >> at;
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        if (at != point.string())
            mounts.push_back({at, type});
    }
    return MountTable(mounts);
}

struct LayoutCase : NamedCase {
    std::string Prefix; // below the home; "$" for $WINEPREFIX, outside it
    std::string Game;   // below drive_c
};

class PrefixLayouts : public ::testing::TestWithParam<LayoutCase> {
  protected:
    ScratchFolder folder{/*withRec=*/false};
};

TEST_P(PrefixLayouts, EachAloneIsFoundAndSavedInto) {
    const LayoutCase& c = GetParam();
    const fs::path home = folder.path() / "home";
    const fs::path prefix = c.Prefix == "$" ? folder.path() / "elsewhere/pfx" : home / c.Prefix;
    fs::create_directories(prefix / "drive_c/windows/system32");
    fs::create_directory_symlink("/", prefix / "z:");
    MakeGame(prefix / "drive_c" / c.Game);

    const auto prefixes = PlayerPrefixes({home, c.Prefix == "$" ? prefix.string() : ""});
    ASSERT_EQ(prefixes, std::vector<std::string>{prefix.string()});
    const auto games = FindGamesInPrefixes(prefixes);
    ASSERT_EQ(games, std::vector<std::string>{(prefix / "drive_c" / c.Game).string()});

    fs::current_path(games.front());
    SettingFile file;
    Setting = SettingRecord{};
    ASSERT_TRUE(LoadSetting(file));
    EXPECT_EQ(Setting.Effect, 2);
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg"), FullText);
    fs::current_path(folder.path());
}

INSTANTIATE_TEST_SUITE_P(
    Layers, PrefixLayouts,
    ::testing::Values(
        LayoutCase{"Wine", ".wine", "Program Files/YuraponLu"},
        LayoutCase{"WinePrefixVariable", "$", "Games/YuraponLu"},
        LayoutCase{"WinePrefixes", ".local/share/wineprefixes/typing", "YuraponLu"},
        LayoutCase{"GamesDirectly", "Games/yuraponlu", "Program Files (x86)/YuraponLu"},
        LayoutCase{"GamesOneLevelDown", "Games/yuraponlu/prefix", "YuraponLu"},
        LayoutCase{"Heroic", "Games/Heroic/Prefixes/YuraponLu", "YuraponLu"},
        LayoutCase{"HeroicProton", "Games/Heroic/Prefixes/YuraponLu/pfx", "YuraponLu"},
        LayoutCase{"HeroicDefault", "Games/Heroic/Prefixes/default/YuraponLu", "YuraponLu"},
        LayoutCase{"Bottles", ".local/share/bottles/bottles/Games", "Program Files/YuraponLu"},
        LayoutCase{"BottlesFlatpak", ".var/app/com.usebottles.bottles/data/bottles/bottles/Games",
                   "YuraponLu"},
        LayoutCase{"Steam", ".steam/steam/steamapps/compatdata/2345678/pfx", "YuraponLu"},
        LayoutCase{"SteamLocalShare", ".local/share/Steam/steamapps/compatdata/1/pfx", "YuraponLu"},
        LayoutCase{"SteamFlatpak",
                   ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/1/pfx",
                   "YuraponLu"},
        LayoutCase{"CrossOver", ".cxoffice/YuraponLu", "Program Files/YuraponLu"},
        LayoutCase{"PortProton", "PortProton/data/prefixes/DEFAULT", "Games/YuraponLu"},
        LayoutCase{"PortProtonPackaged", ".local/share/PortWINE/PortProton/data/prefixes/DEFAULT",
                   "YuraponLu"},
        LayoutCase{"PortProtonFlatpak", ".var/app/ru.linux_gaming.PortProton/data/prefixes/x",
                   "YuraponLu"},
        LayoutCase{"PlayOnLinux", ".PlayOnLinux/wineprefix/YuraponLu", "Program Files/YPL"},
        LayoutCase{"FourFoldersDown", ".wine", "Program Files/Vendor/Typing/YuraponLu"}),
    ByCaseName());

// A prefix anywhere, named by a layer's own configuration file in the home ("@" there stands for
// the scratch folder).
struct ConfiguredCase : NamedCase {
    std::string File;   // below the home
    std::string Text;   // of the file
    std::string Prefix; // below the scratch folder
    bool Named = true;  // the file names it where the launcher puts it
};

class ConfiguredPlaces : public ::testing::TestWithParam<ConfiguredCase> {};

TEST_P(ConfiguredPlaces, AreSearchedWhereTheLauncherNamesThem) {
    const ConfiguredCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path prefix = folder.path() / c.Prefix;
    fs::create_directories(prefix / "drive_c/windows");
    MakeGame(prefix / "drive_c/YuraponLu");
    Write(home / c.File, Replaced(c.Text, "@", folder.path().string()));

    EXPECT_EQ(PlayerPrefixes({home, ""}),
              c.Named ? std::vector<std::string>{prefix.string()} : std::vector<std::string>{});
    EXPECT_EQ(FindGamesInPrefixes({prefix.string()}),
              std::vector<std::string>{(prefix / "drive_c/YuraponLu").string()});
}

INSTANTIATE_TEST_SUITE_P(
    Layers, ConfiguredPlaces,
    ::testing::Values(
        ConfiguredCase{"SteamLibraryOnASecondDisk",
                       ".local/share/Steam/steamapps/libraryfolders.vdf",
                       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"@/home/.local/share/"
                       "Steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"@/disk2/SteamLibrary\"\n\t\t"
                       "\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n}\n",
                       "disk2/SteamLibrary/steamapps/compatdata/99/pfx"},
        ConfiguredCase{"SteamLibraryListedTheOldWay", ".steam/steam/config/libraryfolders.vdf",
                       "\"LibraryFolders\"\n{\n\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t"
                       "\"@/sd card/Steam\"\n}\n",
                       "sd card/Steam/steamapps/compatdata/7/pfx"},
        ConfiguredCase{"HeroicPrefix", ".config/heroic/config.json",
                       "{\"defaultSettings\": {\"winePrefix\": \"@/heroic/default\", "
                       "\"wineVersion\": {\"type\": \"wine\"}}, \"version\": \"v0\"}",
                       "heroic/default"},
        ConfiguredCase{"HeroicFolderOfPrefixes", ".config/heroic/config.json",
                       "{\"defaultSettings\": {\"defaultWinePrefix\": \"@/heroic/Prefixes\"}}",
                       "heroic/Prefixes/YuraponLu"},
        ConfiguredCase{"HeroicFolderOfProtonPrefixes", ".config/heroic/config.json",
                       "{\"defaultSettings\": {\"defaultWinePrefix\": \"@/heroic/Prefixes\"}}",
                       "heroic/Prefixes/YuraponLu/pfx"},
        ConfiguredCase{"HeroicGameWithProton", ".config/heroic/GamesConfig/Typing.json",
                       "{\n  \"Typing\": {\n    \"winePrefix\": \"@/heroic/Typing\",\n    "
                       "\"wineVersion\": {\"type\": \"proton\"}\n  }\n}",
                       "heroic/Typing/pfx"},
        ConfiguredCase{"HeroicFlatpak",
                       ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig/a.json",
                       "{\"a\":{\"winePrefix\":\"@\\/heroic\\/\\u30b2\\u30fc\\u30e0\"}}",
                       "heroic/ゲーム"},
        ConfiguredCase{"LutrisGameFolder", ".config/lutris/system.yml",
                       "system:\n  game_path: '@/Lutris Games'\n", "Lutris Games/yuraponlu"},
        ConfiguredCase{"LutrisGame", ".config/lutris/games/yuraponlu-1700000000.yml",
                       "game:\n  exe: '@/lutris/drive_c/YuraponLu/ypl.exe'\n  prefix: "
                       "\"@/lutris\"\nwine:\n  version: lutris-7.2\n",
                       "lutris"},
        ConfiguredCase{"LutrisGameInTheHome", ".config/lutris/games/ypl.yml",
                       "game:\n  prefix: ~/Lutris/ypl\n", "home/Lutris/ypl"},
        ConfiguredCase{"LutrisGameNewerPlace", ".local/share/lutris/games/yuraponlu.yml",
                       "game:\n  prefix: @/lutris-new # the game's own\n", "lutris-new"},
        ConfiguredCase{"LutrisGameWrittenInFlowStyle", ".config/lutris/games/ypl.yml",
                       "game: {exe: ypl.exe, prefix: \"@/lutris-flow\"}\n", "lutris-flow"},
        ConfiguredCase{"PortProtonElsewhere", ".config/PortProton.conf",
                       "@/Applications/PortProton\n",
                       "Applications/PortProton/data/prefixes/DEFAULT"},
        ConfiguredCase{"BottleKeptElsewhere", ".local/share/bottles/bottles/Yurapon/bottle.yml",
                       "Name: Yurapon\nCustom_Path: true\nPath: '@/elsewhere/Yurapon'\n",
                       "elsewhere/Yurapon"},
        // The same keys where the launcher does not put them name nothing.
        ConfiguredCase{"HeroicPrefixOutsideItsSettings", ".config/heroic/config.json",
                       "{\"games\": [{\"winePrefix\": \"@/heroic/stray\"}]}", "heroic/stray",
                       false},
        ConfiguredCase{"HeroicGamePrefixAsAValueOnly", ".config/heroic/GamesConfig/a.json",
                       "{\"a\": {\"notes\": \"winePrefix\"}, \"winePrefix\": \"@/heroic/top\"}",
                       "heroic/top", false},
        ConfiguredCase{"LutrisPrefixOutsideTheGame", ".config/lutris/games/ypl.yml",
                       "system:\n  prefix: @/lutris-system\n", "lutris-system", false},
        ConfiguredCase{"BottlePathWithoutCustomPath",
                       ".local/share/bottles/bottles/Yurapon/bottle.yml",
                       "Name: Yurapon\nCustom_Path: false\nPath: '@/elsewhere/Yurapon'\n",
                       "elsewhere/Yurapon", false}),
    ByCaseName());

// A launcher's configuration that names the root or another system folder (or a link to one) as
// a prefix, a folder of prefixes or a library: nothing there is touched but the name itself, and
// nothing is found.
struct SystemCase : NamedCase {
    std::string File; // below the home
    std::string Text; // "@" for the folder named
    std::string Folder;
};

class SystemFolders : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemFolders, AreNeverWalked) {
    const SystemCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    fs::create_directories(home);
    std::string named = c.Folder;
    if (named == "link") {
        fs::create_directory_symlink("/", home / "root");
        named = (home / "root").string();
    }
    Write(home / c.File, Replaced(c.Text, "@", named));
    struct Looked : SearchReport {
        void Looking(const std::string& place) override { Places.push_back(place); }
        void FoundGame(const std::string&) override {}
        std::vector<std::string> Places;
    } looked;
    SearchPlayerPrefixes({home.string(), c.File.empty() ? named : ""}, MountTable::OfThisProcess(),
                         looked);
    for (const std::string& place : looked.Places) {
        EXPECT_EQ(place.rfind(home.string() + "/", 0), 0u) << place;
        EXPECT_NE(place.rfind(named + "/", 0), 0u) << place;
    }
    EXPECT_TRUE(PlayerPrefixes({home.string(), ""}).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, SystemFolders,
    ::testing::Values(SystemCase{"LutrisGamesAtTheRoot", ".config/lutris/system.yml",
                                 "system:\n  game_path: @\n", "/"},
                      SystemCase{"LutrisGamesInProc", ".config/lutris/system.yml",
                                 "system:\n  game_path: @\n", "/proc"},
                      SystemCase{"LutrisGamesThroughALinkToTheRoot", ".config/lutris/system.yml",
                                 "system:\n  game_path: @\n", "link"},
                      SystemCase{"LutrisPrefixInSys", ".config/lutris/games/a.yml",
                                 "game:\n  prefix: @\n", "/sys"},
                      SystemCase{"HeroicPrefixesInDev", ".config/heroic/config.json",
                                 "{\"defaultSettings\": {\"defaultWinePrefix\": \"@\"}}", "/dev"},
                      SystemCase{"HeroicPrefixInUsr", ".config/heroic/GamesConfig/a.json",
                                 "{\"a\": {\"winePrefix\": \"@\"}}", "/usr"},
                      SystemCase{"PortProtonAtTheRoot", ".config/PortProton.conf", "@\n", "/"},
                      SystemCase{"SteamLibraryInProc", ".steam/steam/steamapps/libraryfolders.vdf",
                                 "\"libraryfolders\" { \"1\" { \"path\" \"@\" } }", "/proc"}),
    ByCaseName());

// The search decides with WhatGameFolderLacks itself: for each layout, the walk finds the folder
// exactly when the rule (asked with the absolute path) calls it a game folder.
struct RuleCase : NamedCase {
    std::vector<std::string> Folders; // below the candidate
    std::vector<std::string> Files;
    std::vector<std::pair<std::string, std::string>> Links; // name, target
    bool IsGame;
};

class OneGameFolderRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(OneGameFolderRule, TheSearchAsksIt) {
    const RuleCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path driveC = folder.path() / "home/.wine/drive_c";
    const fs::path candidate = driveC / "Game";
    fs::create_directories(candidate);
    fs::create_directories(folder.path() / "outside/rec");
    ScratchFolder::write((folder.path() / "outside/rec/ypl.cfg").string(), "");
    for (const std::string& name : c.Folders)
        fs::create_directories(candidate / name);
    for (const std::string& name : c.Files)
        ScratchFolder::write((candidate / name).string(), "");
    for (const auto& [name, target] : c.Links)
        fs::create_symlink(Replaced(target, "@", folder.path().string()), candidate / name);

    EXPECT_EQ(WhatGameFolderLacks(candidate.string()) == GameFolderLack::Nothing, c.IsGame);
    EXPECT_EQ(FindGamesInPrefixes({(folder.path() / "home/.wine").string()}),
              c.IsGame ? std::vector<std::string>{candidate.string()} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OneGameFolderRule,
    ::testing::Values(
        RuleCase{"SettingsFile", {"rec"}, {"rec/ypl.cfg"}, {}, true},
        RuleCase{"UpperCase", {"REC"}, {"REC/YPL.CFG"}, {}, true},
        RuleCase{"RecAndManual", {"Rec", "MANUAL"}, {}, {}, true},
        RuleCase{"RecAlone", {"rec"}, {}, {}, false},
        RuleCase{"ManualIsAFile", {"rec"}, {"manual"}, {}, false},
        RuleCase{"RecIsAFile", {}, {"rec"}, {}, false},
        RuleCase{"RecLinkedElsewhere", {}, {}, {{"rec", "@/outside/rec"}}, true},
        RuleCase{"SettingsFileLinkedToNothing", {"rec"}, {}, {{"rec/ypl.cfg", "@/none"}}, false}),
    ByCaseName());

TEST(GameSearch, WhatIsPassedOver) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path driveC = folder.path() / "home/.wine/drive_c";
    MakeGame(driveC / "Found");
    MakeGame(driveC / "a/b/c/d/TooDeep");       // five below drive_c
    MakeGame(driveC / "windows/Installer");     // never searched
    MakeGame(folder.path() / "outside/Linked"); // only through a link
    fs::create_directory_symlink(folder.path() / "outside", driveC / "link");
    fs::create_directory_symlink(driveC, driveC / "loop"); // would never end
    fs::create_directory_symlink("/", driveC / "z:");      // the whole file system

    EXPECT_EQ(FindGamesInPrefixes({(folder.path() / "home/.wine").string()}),
              std::vector<std::string>{(driveC / "Found").string()});
}

// A drive_c that is a link could lead anywhere: that prefix is not searched.
TEST(GameSearch, LinkedDriveCIsNoPrefix) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    MakeGame(folder.path() / "elsewhere/YuraponLu");
    fs::create_directories(home / ".wine");
    fs::create_directory_symlink(folder.path() / "elsewhere", home / ".wine/drive_c");
    EXPECT_TRUE(PlayerPrefixes({home, ""}).empty());
    EXPECT_TRUE(FindGamesInPrefixes({(home / ".wine").string()}).empty());
}

TEST(GameSearch, EachPrefixAndEachGameOnceHoweverManyWaysLeadThere) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path steam = home / ".local/share/Steam/steamapps/compatdata/7/pfx";
    MakeGame(steam / "drive_c/YuraponLu");
    fs::create_directories(home / ".steam");
    fs::create_directory_symlink(home / ".local/share/Steam", home / ".steam/steam");
    Write(home / ".local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / ".local/share/Steam").string() +
              "\" } }");
    MakeGame(home / ".wine/drive_c/One");
    MakeGame(home / ".wine/drive_c/Two");

    const auto prefixes = PlayerPrefixes({home, (home / ".wine").string()}); // $WINEPREFIX too
    EXPECT_EQ(prefixes,
              (std::vector<std::string>{(home / ".steam/steam/steamapps/compatdata/7/pfx").string(),
                                        (home / ".wine").string()}));
    EXPECT_EQ(FindGamesInPrefixes(prefixes).size(), 3u);
}

// A prefix whose drive_c a link puts in a system folder (/mnt here, in a mount namespace of the
// test's own) is no prefix: nothing there is walked.
TEST(GameSearch, APrefixLinkedIntoASystemFolderIsNoPrefix) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    fs::create_directories(home);
    fs::create_directory_symlink("/mnt", home / ".wine");
    const auto searchInANamespaceOfItsOwn = [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("yplconfig-test", "/mnt", "tmpfs", 0, nullptr) != 0)
            return ChildCannotDrop;
        MakeGame("/mnt/drive_c/YuraponLu");
        return PlayerPrefixes({home.string(), ""}).empty() ? 0 : 1;
    };
    const int status = RunInChild(searchInANamespaceOfItsOwn).Status;
    if (status == ChildCannotDrop)
        GTEST_SKIP() << "cannot mount a file system of the test's own here";
    EXPECT_EQ(status, 0) << "a prefix in /mnt was told";
}

// A folder of prefixes may hold links (a prefix moved to a second disk and linked back): each is
// followed to its prefix, which is told by its name there; links that lead round in a loop lead
// nowhere, and hold nothing up.
TEST(GameSearch, LinksInAFolderOfPrefixesAreFollowedButNotRoundALoop) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path prefixes = home / ".local/share/wineprefixes";
    const fs::path moved = folder.path() / "disk2/typing";
    fs::create_directories(prefixes);
    MakeGame(moved / "drive_c/YuraponLu");
    fs::create_directory_symlink(moved, prefixes / "typing");
    fs::create_symlink("loop", prefixes / "loop");
    fs::create_symlink("round", prefixes / "there");
    fs::create_symlink("there", prefixes / "round");

    const auto found = PlayerPrefixes({home, ""});
    ASSERT_EQ(found, std::vector<std::string>{(prefixes / "typing").string()});
    EXPECT_EQ(FindGamesInPrefixes(found),
              std::vector<std::string>{(prefixes / "typing/drive_c/YuraponLu").string()});
}

// What a search told, prefix by prefix and game by game, in order.
class Told : public SearchReport {
  public:
    void FoundPrefix(const std::string& prefix, const std::string& launcher) override {
        Launchers[prefix] = launcher;
    }
    void FoundGame(const std::string& game) override { Games.push_back(game); }
    std::map<std::string, std::string> Launchers; // the last told for each prefix
    std::vector<std::string> Games;
};

// Each prefix is told with the launcher that keeps it; where a plain Wine folder and a launcher's
// own configuration both lead to one, the launcher's name is the one that stands.
TEST(GameSearch, EachPrefixIsToldWithItsLauncher) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const std::vector<std::pair<std::string, std::string>> prefixes = {
        {".local/share/Steam/steamapps/compatdata/7/pfx", "Steam"},
        {"Games/Heroic/Prefixes/Typing", "Heroic"},
        {"Games/lutris-game", "Lutris"}, // also a plain ~/Games/* folder
        {".local/share/bottles/bottles/Yurapon", "Bottles"},
        {"PortProton/data/prefixes/DEFAULT", "PortProton"},
        {".cxoffice/Yurapon", "CrossOver"},
        {".PlayOnLinux/wineprefix/Yurapon", "PlayOnLinux"},
        {".wine", "Wine"}};
    for (const auto& [prefix, launcher] : prefixes)
        fs::create_directories(home / prefix / "drive_c");
    Write(home / ".config/lutris/games/ypl.yml",
          "game:\n  prefix: " + (home / "Games/lutris-game").string() + "\n");
    Told told;
    SearchPlayerPrefixes({home.string(), ""}, MountTable::OfThisProcess(), told);
    std::map<std::string, std::string> expected;
    for (const auto& [prefix, launcher] : prefixes)
        expected[(home / prefix).string()] = launcher;
    EXPECT_EQ(told.Launchers, expected);
}

// On one thread the order is the search's own: the usual places of every prefix (the top of
// drive_c, Program Files, Games, the users' folders) before the long tail of any, and in each,
// level by level across the prefixes, whatever order the prefixes were found in.
TEST(GameSearch, UsualPlacesOfEveryPrefixComeFirstLevelByLevel) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path wine = home / ".wine/drive_c";
    const fs::path other = home / "Games/other/drive_c";
    const fs::path steam = home / ".steam/steam/steamapps/compatdata/9/pfx/drive_c";
    const std::vector<fs::path> games = {
        steam / "YuraponLu",                           // the top of a drive_c
        other / "Program Files/Vendor/YuraponLu",      // three down, usual
        wine / "users/player/Desktop/YuraponLu",       // four down, usual
        wine / "ProgramData/Vendor/Typing/YuraponLu"}; // the long tail
    for (const fs::path& game : games)
        MakeGame(game);
    for (int i = 0; i < 30; ++i) // a prefix bigger than the others
        fs::create_directories(wine / "Program Files" / ("App" + std::to_string(i)) / "data");
    Told told;
    GameSearch search({home.string(), ""}, MountTable::OfThisProcess(), told, /*threads=*/1);
    ASSERT_TRUE(search.WaitUntilDone(20000));
    std::vector<std::string> expected;
    for (const fs::path& game : games)
        expected.push_back(game.string());
    EXPECT_EQ(told.Games, expected);
}

// A report that holds the search's one thread at the first thing of a kind it is told, until the
// test has stopped the search.
class HeldAt : public SearchReport {
  public:
    explicit HeldAt(bool atPrefix) : atPrefix_(atPrefix) {}
    void FoundPrefix(const std::string&, const std::string&) override {
        if (atPrefix_)
            hold();
    }
    void FoundGame(const std::string& game) override {
        Games.push_back(game);
        if (!atPrefix_)
            hold();
    }
    bool WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
    }
    void Release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> Games;

  private:
    void hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }
    bool atPrefix_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// Stopped while the first launcher tells its first prefix: that launcher is named by the place it
// was at, every launcher not yet read by its name, and the prefix not yet walked by its path.
TEST(GameSearch, StoppedItNamesTheLaunchersNotReadAndThePrefixesNotWalked) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path steam = home / ".local/share/Steam/steamapps/compatdata";
    fs::create_directories(steam / "7/pfx/drive_c");
    MakeGame(home / ".wine/drive_c/YuraponLu");
    HeldAt held(/*atPrefix=*/true);
    GameSearch search({home.string(), ""}, MountTable::OfThisProcess(), held, /*threads=*/1);
    ASSERT_TRUE(held.WaitUntilHeld());
    const std::vector<std::string> unsearched = search.Stop();
    held.Release();
    EXPECT_EQ(unsearched,
              (std::vector<std::string>{(steam / "7/pfx").string(), "Heroic", "Lutris", "Bottles",
                                        "PortProton", "CrossOver", "PlayOnLinux", "Wine",
                                        (steam / "7/pfx").string()}));
}

// Stopped as a game is found: what is left of its prefix is named by the folders that hold none
// of the games, never by the prefix or a folder on the way to the game.
TEST(GameSearch, StoppedItNeverNamesAFolderThatHoldsAGameFound) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path driveC = home / ".wine/drive_c";
    MakeGame(driveC / "Games/YuraponLu");
    fs::create_directories(driveC / "Games/Other/data");
    fs::create_directories(driveC / "Program Files/App/data");
    fs::create_directories(driveC / "ProgramData/Vendor/data");
    HeldAt held(/*atPrefix=*/false);
    GameSearch search({home.string(), ""}, MountTable::OfThisProcess(), held, /*threads=*/1);
    ASSERT_TRUE(held.WaitUntilHeld());
    std::vector<std::string> unsearched = search.Stop();
    held.Release();
    std::sort(unsearched.begin(), unsearched.end());
    EXPECT_EQ(held.Games, std::vector<std::string>{(driveC / "Games/YuraponLu").string()});
    EXPECT_EQ(unsearched, (std::vector<std::string>{(driveC / "Games/Other").string(),
                                                    (driveC / "Program Files").string(),
                                                    (driveC / "ProgramData").string()}));
}

TEST(GameSearch, UnreadableFoldersArePassedOver) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path driveC = home / ".wine/drive_c";
    MakeGame(driveC / "Closed/YuraponLu");
    MakeGame(driveC / "Open/YuraponLu");
    MakeGame(home / "Games/Closed/drive_c/YuraponLu");
    MakeGame(home / ".local/share/wineprefixes/open/drive_c/YuraponLu");
    fs::permissions(driveC / "Closed", fs::perms::none);
    fs::permissions(home / "Games", fs::perms::none); // a prefix's root, not even listed
    const ChildResult result = RunAsPlayer(folder.path(), [&] {
        Told told;
        SearchPlayerPrefixes({home.string(), ""}, MountTable::OfThisProcess(), told);
        std::vector<std::string>& games = told.Games;
        std::sort(games.begin(), games.end());
        return games ==
                       std::vector<std::string>{
                           (home / ".local/share/wineprefixes/open/drive_c/YuraponLu").string(),
                           (driveC / "Open/YuraponLu").string()}
                   ? 0
                   : 1;
    });
    fs::permissions(driveC / "Closed", fs::perms::owner_all);
    fs::permissions(home / "Games", fs::perms::owner_all);
    if (result.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    EXPECT_EQ(result.Status, 0);
}

// Without a home, nothing is searched at the root of the file system.
TEST(GameSearch, NoHomeSearchesNothing) {
    EXPECT_TRUE(PlayerPrefixes({"", ""}).empty());
}

// What the table says decides, before anything is touched: a network or FUSE file system is
// kept out at a prefix's root and below drive_c, unless the home lies in it; one of the local
// types is entered. No file system is mounted here: the table alone says it.
struct TableCase : NamedCase {
    std::string Point; // below the scratch folder
    std::string Type;
    std::vector<std::string> Found; // of the games One (~/.wine), Two (~/Games/two), Three
                                    // ($WINEPREFIX, outside the home)
};

class MountTypes : public ::testing::TestWithParam<TableCase> {};

TEST_P(MountTypes, DecideWhatIsTouched) {
    const TableCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    MakeGame(home / ".wine/drive_c/Sub/One");
    MakeGame(home / "Games/two/drive_c/Two");
    MakeGame(folder.path() / "nas/pfx/drive_c/Three");
    const fs::path point = c.Point.empty() ? folder.path() : folder.path() / c.Point;
    const std::vector<Mount> mounts = {{"/", "ext4"}, {point.string(), c.Type}};
    struct Found : SearchReport {
        void FoundGame(const std::string& game) override {
            Names.push_back(fs::path(game).filename());
        }
        std::vector<std::string> Names;
    } found;
    SearchPlayerPrefixes({home.string(), (folder.path() / "nas/pfx").string()}, MountTable(mounts),
                         found);
    std::sort(found.Names.begin(), found.Names.end());
    std::vector<std::string> expected = c.Found;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found.Names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, MountTypes,
    ::testing::Values(
        TableCase{"HomeOnNfs", "home", "nfs4", {"Three", "One", "Two"}},
        TableCase{"HomeBelowAnAutomount", "", "autofs", {"Three", "One", "Two"}},
        TableCase{"WinePrefixOnASmbShare", "nas", "cifs", {"One", "Two"}},
        TableCase{"WinePrefixOnALocalDisk", "nas", "ext4", {"Three", "One", "Two"}},
        TableCase{"GamesOnSshfs", "home/Games", "fuse.sshfs", {"Three", "One"}},
        TableCase{"APrefixOnSshfs", "home/Games/two", "fuse.sshfs", {"Three", "One"}},
        TableCase{"ADriveCOnNfs", "home/.wine/drive_c", "nfs", {"Three", "Two"}},
        TableCase{"BelowDriveCOnFuse", "home/.wine/drive_c/Sub", "fuse", {"Three", "Two"}},
        TableCase{"BelowDriveCOnNtfs3", "home/.wine/drive_c/Sub", "ntfs3", {"Three", "One", "Two"}},
        TableCase{"APrefixOnAnExfatCard", "home/Games/two", "exfat", {"Three", "One", "Two"}},
        TableCase{
            "BelowDriveCOfAnUnknownType", "home/.wine/drive_c/Sub", "yplfs", {"Three", "Two"}}),
    ByCaseName());

TEST(MountTable, ReadsThisProcessesMountsAndTheTopmostAtAPoint) {
    const MountTable mine = MountTable::OfThisProcess();
    ASSERT_NE(mine.At("/"), nullptr);
    EXPECT_FALSE(mine.At("/")->Type.empty());
    const MountTable table({{"/", "ext4"}, {"/mnt/a b", "nfs"}, {"/mnt/a b", "tmpfs"}});
    ASSERT_NE(table.At("/mnt/a b"), nullptr);
    EXPECT_EQ(table.At("/mnt/a b")->Type, "tmpfs");
    EXPECT_EQ(table.At("/mnt/a"), nullptr);
    EXPECT_TRUE(table.AnyBelow("/mnt"));
    EXPECT_FALSE(table.AnyBelow("/mnt/a b"));
    EXPECT_FALSE(table.AnyBelow("/mn"));

    // The table as the system writes it: a space in a mount point's name is written "\040",
    // at its end too.
    ScratchFolder folder(/*withRec=*/false);
    const fs::path card = folder.path() / "SD card ";
    fs::create_directories(card);
    if (::mount("yplconfig-test", card.c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    const MountTable now = MountTable::OfThisProcess();
    ::umount(card.c_str());
    ASSERT_NE(now.At(card.string()), nullptr);
    EXPECT_EQ(now.At(card.string())->Type, "tmpfs");
}

// Another file system mounted below drive_c: a local one is entered (as a second disk mounted
// into a prefix is), and what is reachable twice (a folder bound over another) is walked once.
TEST(GameSearch, EntersLocalFileSystemsBelowDriveCAndWalksEachFolderOnce) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path driveC = folder.path() / "home/.wine/drive_c";
    MakeGame(driveC / "Here");
    fs::create_directories(driveC / "Disk");
    fs::create_directories(driveC / "Again");
    if (::mount("yplconfig-test", (driveC / "Disk").c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    MakeGame(driveC / "Disk/There");
    const bool bound = ::mount((driveC / "Disk").c_str(), (driveC / "Again").c_str(), nullptr,
                               MS_BIND, nullptr) == 0;
    const auto games = FindGamesInPrefixes({(folder.path() / "home/.wine").string()});
    if (bound)
        ::umount((driveC / "Again").c_str());
    ::umount((driveC / "Disk").c_str());
    ASSERT_TRUE(bound);
    // Found once, by whichever way the walk came first.
    ASSERT_EQ(games.size(), 2u);
    EXPECT_TRUE(games[0] == (driveC / "Again/There").string() ||
                games[0] == (driveC / "Disk/There").string())
        << games[0];
    EXPECT_EQ(games[1], (driveC / "Here").string());
}

// A btrfs subvolume is another device where the mount table lists no mount: entered, as a
// subvolume of the file system drive_c is on.
TEST(GameSearch, EntersABtrfsSubvolume) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path driveC = folder.path() / "home/.wine/drive_c";
    fs::create_directories(driveC);
    const std::string image = (folder.path() / "btrfs.img").string();
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system(("truncate -s 120M '" + image + "' && mkfs.btrfs -q '" + image + "'" + quiet)
                        .c_str()) != 0 ||
        std::system(("mount -o loop '" + image + "' '" + driveC.string() + "'" + quiet).c_str()) !=
            0)
        GTEST_SKIP() << "cannot make and mount a btrfs file system here";
    const bool made =
        std::system(
            ("btrfs subvolume create '" + (driveC / "Games").string() + "'" + quiet).c_str()) == 0;
    if (made)
        MakeGame(driveC / "Games/YuraponLu");
    struct stat top, subvolume;
    const bool anotherDevice = ::stat(driveC.c_str(), &top) == 0 &&
                               ::stat((driveC / "Games").c_str(), &subvolume) == 0 &&
                               top.st_dev != subvolume.st_dev;
    const auto games = FindGamesInPrefixes({(folder.path() / "home/.wine").string()});
    ::umount2(driveC.c_str(), MNT_DETACH);
    ASSERT_TRUE(made);
    ASSERT_TRUE(anotherDevice);
    EXPECT_EQ(games, std::vector<std::string>{(driveC / "Games/YuraponLu").string()});
}

// A FUSE file system that never answers (hung_mount.py), mounted for the life of the object.
class HungMount {
  public:
    HungMount(const fs::path& point, const char* waitsAt) : point_(point) {
        fs::create_directories(point);
        daemon_ = ::fork();
        if (daemon_ == 0) {
            ::execl("/usr/bin/python3", "python3", HUNG_MOUNT_SCRIPT, point.c_str(), waitsAt,
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int tries = 0; tries < 200 && !mounted(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~HungMount() { release(); }
    HungMount(const HungMount&) = delete;
    HungMount& operator=(const HungMount&) = delete;

    bool mounted() const {
        std::ifstream mountinfo("/proc/self/mountinfo");
        for (std::string line; std::getline(mountinfo, line);)
            if (line.find(" " + point_.string() + " ") != std::string::npos)
                return true;
        return false;
    }

    // Killed, the file system's process takes its waiting requests with it.
    void release() {
        if (daemon_ > 0) {
            ::kill(daemon_, SIGKILL);
            WaitForChild(daemon_);
            ::umount2(point_.c_str(), MNT_DETACH);
        }
        daemon_ = -1;
    }

  private:
    fs::path point_;
    pid_t daemon_ = -1;
};

// The search in a child that a hang cannot hold (a wait for FUSE may not even be killed): 0
// when it found exactly the games, 1 when it found others, 2 when it hung on the mount.
int SearchWithin(HungMount& hung, const std::function<std::vector<std::string>()>& search,
                 const std::vector<std::string>& expected) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(search() == expected ? 0 : 1);
    for (int tries = 0; tries < 1000; ++tries) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    hung.release();
    ::kill(child, SIGKILL);
    WaitForChild(child);
    return 2;
}

// Each guard alone against a mount that never answers: the mount table keeps the walk from
// touching a mount point that answers nothing, not even a look at it; where the table does not
// list the mount
// (mounted after it was read), the device seen on opening keeps the walk out of its listing.
struct HungCase : NamedCase {
    const char* WaitsAt;   // hung_mount.py's mode
    bool ListedInTheTable; // the table the search goes by lists the mount
};

class HungMountBelowDriveC : public ::testing::TestWithParam<HungCase> {};

TEST_P(HungMountBelowDriveC, IsNeverWaitedFor) {
    const HungCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path driveC = folder.path() / "home/.wine/drive_c";
    MakeGame(driveC / "YuraponLu");
    HungMount hung(driveC / "Network", c.WaitsAt);
    if (!hung.mounted())
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    const MountTable table =
        c.ListedInTheTable ? MountTable::OfThisProcess() : TableWithout(driveC / "Network");
    EXPECT_EQ(SearchWithin(hung,
                           [&] {
                               return FindGamesInPrefixes({(folder.path() / "home/.wine").string()},
                                                          table);
                           },
                           {(driveC / "YuraponLu").string()}),
              0);
}

INSTANTIATE_TEST_SUITE_P(Guards, HungMountBelowDriveC,
                         ::testing::Values(HungCase{"ListedWhereNothingAnswers", "dead", true},
                                           HungCase{"UnlistedWhereListingWaits", "readdir", false}),
                         ByCaseName());

// A mount that answers nothing, not even a look at its root, at each kind of prefix root: never
// touched, and the search goes on to find the game elsewhere.
struct RootCase : NamedCase {
    std::string Point;      // below the home, or "$" for $WINEPREFIX (outside it)
    std::string WinePrefix; // below the mount, for "$"
};

class HungMountAtAPrefixRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(HungMountAtAPrefixRoot, IsNeverTouched) {
    const RootCase& c = GetParam();
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path game = home / ".local/share/wineprefixes/typing/drive_c/YuraponLu";
    MakeGame(game);
    fs::create_directories(home / ".wine");
    fs::create_directories(home / ".steam");
    const fs::path point = c.Point == "$" ? folder.path() / "nas" : home / c.Point;
    HungMount hung(point, "dead");
    if (!hung.mounted())
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    const std::string winePrefix = c.WinePrefix.empty() ? "" : (point / c.WinePrefix).string();
    EXPECT_EQ(SearchWithin(hung,
                           [&] {
                               Told told;
                               SearchPlayerPrefixes({home.string(), winePrefix},
                                                    MountTable::OfThisProcess(), told);
                               return told.Games;
                           },
                           {game.string()}),
              0);
}

INSTANTIATE_TEST_SUITE_P(Roots, HungMountAtAPrefixRoot,
                         ::testing::Values(RootCase{"Games", "Games", ""},
                                           RootCase{"APrefixInGames", "Games/stuck", ""},
                                           RootCase{"SteamsHome", ".local/share/Steam", ""},
                                           RootCase{"WinePrefix", "$", "pfx"},
                                           RootCase{"DriveC", ".wine/drive_c", ""}),
                         ByCaseName());

// A game folder whose rec is a link into a file system that answers nothing: the link is followed
// name by name with the mount table asked first, so it is never waited for, and the other
// prefix's game is found.
TEST(GameSearch, AGameFoldersLinkIntoADeadShareIsNeverFollowedThere) {
    ScratchFolder folder(/*withRec=*/false);
    const fs::path home = folder.path() / "home";
    const fs::path linked = home / ".wine/drive_c/Linked";
    const fs::path game = home / ".local/share/wineprefixes/typing/drive_c/YuraponLu";
    MakeGame(game);
    fs::create_directories(linked);
    HungMount hung(folder.path() / "nas", "dead");
    if (!hung.mounted())
        GTEST_SKIP() << "cannot mount a FUSE file system here";
    fs::create_directory_symlink(folder.path() / "nas/YuraponLu/rec", linked / "rec");
    EXPECT_EQ(SearchWithin(
                  hung,
                  [&] {
                      Told told;
                      SearchPlayerPrefixes({home.string(), ""}, MountTable::OfThisProcess(), told);
                      return told.Games;
                  },
                  {game.string()}),
              0);
}

// The layers' own files, read as they write them.
struct TextCase : NamedCase {
    std::string Text;
    std::vector<std::string> Values;
};

class SteamLibraryLists : public ::testing::TestWithParam<TextCase> {};
TEST_P(SteamLibraryLists, AreRead) {
    EXPECT_EQ(SteamLibraries(GetParam().Text), GetParam().Values);
}
INSTANTIATE_TEST_SUITE_P(
    Texts, SteamLibraryLists,
    ::testing::Values(
        TextCase{
            "Today",
            "\"libraryfolders\"\n{\n\t\"contentstatsid\"\t\t\"-5\"\n\t\"0\"\n\t{\n\t\t\"path\"\t\t"
            "\"/home/p/.local/share/Steam\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t"
            "\"228980\"\t\t\"123\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/"
            "Games\"\n\t}\n}\n",
            {"/home/p/.local/share/Steam", "/mnt/Games"}},
        TextCase{"Before2021",
                 "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"/media/"
                 "sd\"\n}",
                 {"/media/sd"}},
        TextCase{"EscapesAndComments",
                 "// written by Steam\n\"libraryfolders\" { \"1\" { \"PATH\" \"/mnt/a \\\"b\\\" "
                 "\\\\c\" } }",
                 {"/mnt/a \"b\" \\c"}},
        TextCase{"NoneListed", "\"libraryfolders\" { }", {}}),
    ByCaseName());

} // namespace
