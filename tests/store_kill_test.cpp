// Saves killed at random moments: the file is always the old or the new settings, whole.
#include "RecordText.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string TextOf(const SettingRecord& record) {
    std::string text;
    ComposeSetting(record, text);
    return text;
}

// Whatever else rec/ holds: (name, bytes).
std::vector<std::pair<std::string, std::string>> Leftovers() {
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& name : ScratchFolder::strangersInRec())
        found.emplace_back(name, ScratchFolder::read("rec/" + name));
    return found;
}

[[noreturn]] void SaveForever(const SettingRecord& one, const SettingRecord& other) {
    for (bool flip = false;; flip = !flip) {
        Setting = flip ? one : other;
        SaveSetting();
    }
}

TEST(KilledSave, FileIsAlwaysTheOldOrTheNewSettings) {
    constexpr int Kills = 1000;
    ScratchFolder folder;
    const SettingRecord first{};
    const SettingRecord second = FullRecord();
    const std::set<std::string> whole = {TextOf(first), TextOf(second)};
    Setting = first;
    ASSERT_TRUE(SaveSetting());

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 3000);
    int interruptedRenames = 0;

    for (int kill = 0; kill < Kills; ++kill) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0)
            SaveForever(first, second);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);

        ASSERT_EQ(whole.count(ScratchFolder::read(SettingFilePath)), 1u) << "after kill " << kill;
        const auto leftovers = Leftovers();
        if (leftovers.empty())
            continue;
        // Killed between creating the new file and renaming it: one copy, whole or not, under
        // the staging name, which the next save must clear away.
        ++interruptedRenames;
        ASSERT_EQ(leftovers.size(), 1u);
        EXPECT_EQ(leftovers[0].first, "ypl.cfg.yplconfig-saving");
        Setting = first;
        ASSERT_TRUE(SaveSetting());
        ASSERT_TRUE(Leftovers().empty()) << "the next save left " << leftovers[0].first;
    }
    EXPECT_TRUE(Leftovers().empty());
    RecordProperty("InterruptedRenames", interruptedRenames);
    std::printf("%d of %d kills fell between creating and renaming; each was cleared by the next "
                "save\n",
                interruptedRenames, Kills);
}

} // namespace
