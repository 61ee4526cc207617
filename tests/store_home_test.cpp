// The player's folders: a home that is not usable (unset, the root, relative, a file) is never
// replaced by the root or by a relative path, and the XDG variables count only when absolute.
#include "ChildProcess.h"
#include "PlayerHome.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// The variables these tests change, as they were before.
class EnvironmentKept {
  public:
    EnvironmentKept() {
        for (const char* name : Names) {
            const char* value = std::getenv(name);
            values_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~EnvironmentKept() {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i])
                ::setenv(Names[i], values_[i]->c_str(), 1);
            else
                ::unsetenv(Names[i]);
        }
    }

  private:
    static constexpr const char* Names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    std::vector<std::optional<std::string>> values_;
};

// What PlayerHome gives is a folder, absolute and not the root, or nothing.
::testing::AssertionResult UsableOrNothing(const std::string& home) {
    if (home.empty() || (home[0] == '/' && home.find_first_not_of('/') != std::string::npos &&
                         std::filesystem::is_directory(home)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "home \"" << home << "\"";
}

TEST(PlayerHome, IsNeverTheRootOrRelative) {
    const EnvironmentKept kept;
    ScratchFolder folder;
    ScratchFolder::write("a-file", "");
    for (const char* home : {"/", "//", "rec", "", "a-file", "/nonexistent-yplconfig"}) {
        SCOPED_TRACE(home);
        ::setenv("HOME", home, 1);
        EXPECT_NE(PlayerHome(), home);
        EXPECT_TRUE(UsableOrNothing(PlayerHome()));
    }
    ::setenv("HOME", folder.path().c_str(), 1);
    EXPECT_EQ(PlayerHome(), folder.path().string());
}

// Where the account's home is not there either (nobody's is /nonexistent), there is no home.
TEST(PlayerHome, IsNothingWithoutAnAccountHome) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as an account without a home";
    const ChildResult result = RunInChild([] {
        ::unsetenv("HOME");
        if (!BecomePlayer())
            return ChildCannotDrop;
        return PlayerHome().empty() && PlayerDataFolder().empty() ? 0 : 1;
    });
    EXPECT_EQ(result.Status, 0);
}

TEST(PlayerFolders, TakeAbsoluteXdgFoldersAndIgnoreRelativeOnes) {
    const EnvironmentKept kept;
    ScratchFolder folder;
    ::setenv("HOME", folder.path().c_str(), 1);
    const std::string home = folder.path().string();
    ::setenv("XDG_DATA_HOME", "/elsewhere/data", 1);
    ::setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(PlayerDataFolder(), "/elsewhere/data/yplconfig");
    EXPECT_EQ(PlayerConfigFolder(), "/elsewhere/config/yplconfig");
    ::setenv("XDG_DATA_HOME", "data", 1);
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(PlayerDataFolder(), home + "/.local/share/yplconfig");
    EXPECT_EQ(PlayerConfigFolder(), home + "/.config/yplconfig");
}

} // namespace
