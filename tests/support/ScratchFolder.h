// A throw-away game folder, made the working directory for the lifetime of the object. The
// player's data folder lies inside it too, so that no test writes into a real home.
#pragma once

#include "GameFolder.h"
#include "SafeReplace.h"
#include "SettingFormat.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Where the player's data folder is named: on Windows the local application data.
#ifdef _WIN32
inline constexpr const char* DataFolderVariable = "LOCALAPPDATA";
inline void SetEnvironment(const char* name, const std::string& value) {
    ::_putenv_s(name, value.c_str());
}
#else
inline constexpr const char* DataFolderVariable = "XDG_DATA_HOME";
inline void SetEnvironment(const char* name, const std::string& value) {
    if (value.empty())
        ::unsetenv(name);
    else
        ::setenv(name, value.c_str(), 1);
}
#endif

class ScratchFolder {
  public:
    explicit ScratchFolder(bool withRec = true) {
        std::random_device random;
        for (;;) {
            path_ = std::filesystem::temp_directory_path() /
                    ("yplconfig-test-" + std::to_string(random()));
            std::error_code taken;
            if (std::filesystem::create_directory(path_, taken))
                break;
            if (taken)
                std::abort();
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        const char* data = std::getenv(DataFolderVariable);
        previousData_ = data ? data : "";
        SetEnvironment(DataFolderVariable, (path_ / "data").string());
        if (withRec)
            std::filesystem::create_directory("rec");
    }
    ~ScratchFolder() {
        std::filesystem::current_path(previous_);
        SetEnvironment(DataFolderVariable, previousData_);
        std::error_code ignored;
        std::filesystem::permissions(path_ / "rec", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    static void write(const std::string& relative, const std::string& bytes) {
        std::ofstream out(relative, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string read(const std::string& relative) {
        std::ifstream in(relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Names in rec/ other than the settings file and the lock file that saves keep beside it
    // (under any of its names): leftovers of an interrupted save.
    static std::vector<std::string> strangersInRec() {
        const std::string lock = BaseName(LockFileBeside(SettingFilePath));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("rec")) {
            const std::string name = entry.path().filename().string();
            if (name != "ypl.cfg" && name.rfind(lock, 0) != 0)
                names.push_back(name);
        }
        return names;
    }

    // The copies of old bytes in the player's data folder (data/yplconfig), not the player's
    // own lock files beside them.
    static std::vector<std::string> copiesInData() {
        std::vector<std::string> names;
        if (!std::filesystem::exists("data/yplconfig"))
            return names;
        for (const auto& entry : std::filesystem::directory_iterator("data/yplconfig")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("ypl.cfg.lock-", 0) != 0)
                names.push_back(name);
        }
        return names;
    }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    std::string previousData_;
};
