// A throw-away game folder, made the working directory for the lifetime of the object. The
// player's data folder lies inside it too, so that no test writes into a real home.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

class ScratchFolder {
  public:
    explicit ScratchFolder(bool withRec = true) {
        char pattern[] = "/tmp/yplconfig-test-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        const char* data = std::getenv("XDG_DATA_HOME");
        previousData_ = data ? data : "";
        ::setenv("XDG_DATA_HOME", (path_ / "data").c_str(), 1);
        if (withRec)
            std::filesystem::create_directory("rec");
    }
    ~ScratchFolder() {
        std::filesystem::current_path(previous_);
        if (previousData_.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", previousData_.c_str(), 1);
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
    // Names in rec/ other than the settings file and the lock file that saves keep beside it:
    // leftovers of an interrupted save.
    static std::vector<std::string> strangersInRec() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("rec")) {
            const std::string name = entry.path().filename().string();
            if (name != "ypl.cfg" && name != LockFile)
                names.push_back(name);
        }
        return names;
    }
    static constexpr const char* LockFile = ".ypl.cfg.yplconfig-lock";

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    std::string previousData_;
};
