// Saves killed at every step and at random moments, on each of the three ways a save goes (a
// settings file replaced, a file that is not one kept first, a file rewritten in place): the
// file is always there, always the old or the new text whole, and the next save clears what a
// killed one left.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "RecordText.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Way { Replace, KeepFirst, InPlace };

const std::string Unread = "[Settings]\r\nvolume=3\r\n";

// Two texts of the same length, so that either may replace the other in place.
SettingRecord First() {
    return FullRecord();
}
SettingRecord Second() {
    SettingRecord record = FullRecord();
    record.Effect = 1;
    return record;
}

// The game folder as each way needs it, holding the old text.
void Prepare(Way way) {
    ScratchFolder::write(SettingFilePath, way == Way::KeepFirst ? Unread : FullText);
    if (way == Way::InPlace)
        fs::permissions("rec", fs::perms(0555));
}

bool IsOldOrNew(Way way) {
    const std::string now = ScratchFolder::read(SettingFilePath);
    return now == WithLine(FullText, "EFFECT:1") ||
           now == (way == Way::KeepFirst ? Unread : FullText);
}

// rec/ holds no staging file, only the settings file and what was kept of it.
::testing::AssertionResult NoStagingLeft() {
    for (const std::string& name : ScratchFolder::strangersInRec()) {
        if (name.find(".yplconfig-saving") != std::string::npos)
            return ::testing::AssertionFailure() << "left " << name;
    }
    return ::testing::AssertionSuccess();
}

struct StepCase : NamedCase {
    Way On;
    SaveStep At;
    bool NewAfter; // the new text is in place once this step is done
};

class KilledAtStep : public ::testing::TestWithParam<StepCase> {
  protected:
    ScratchFolder folder;
    SettingFile file;
};

TEST_P(KilledAtStep, LeavesTheOldOrTheNewFileAndTheNextSaveClearsUp) {
    const StepCase& c = GetParam();
    Prepare(c.On);
    constexpr int NotReached = 5;
    const ChildResult killed = RunAsPlayer(folder.path(), [&] {
        LoadSetting(file);
        Setting = Second();
        SaveControl control;
        control.OnStep = [&](SaveStep step) {
            if (step == c.At)
                ::raise(SIGKILL);
        };
        SaveSetting(file, control);
        return NotReached;
    });
    if (killed.Skipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(killed.Status, -1) << "the save never reached the step";
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    const std::string old = c.On == Way::KeepFirst ? Unread : FullText;
    EXPECT_EQ(ScratchFolder::read(SettingFilePath),
              c.NewAfter ? WithLine(FullText, "EFFECT:1") : old);
    if (c.On == Way::KeepFirst && c.At >= SaveStep::BackupKept6) {
        EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), Unread);
    }

    // The next run's save: nothing of the killed one is left, and nothing was kept twice.
    Setting = SettingRecord{};
    LoadSetting(file);
    Setting = Second();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), WithLine(FullText, "EFFECT:1"));
    EXPECT_TRUE(NoStagingLeft());
    EXPECT_EQ(ScratchFolder::strangersInRec().size(), c.On == Way::KeepFirst ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KilledAtStep,
    ::testing::Values(StepCase{"ReplaceLocked", Way::Replace, SaveStep::Locked1, false},
                      StepCase{"ReplaceStaged", Way::Replace, SaveStep::Staged4, false},
                      StepCase{"ReplaceWritten", Way::Replace, SaveStep::Written5, false},
                      StepCase{"ReplaceRenamed", Way::Replace, SaveStep::Replaced7, true},
                      StepCase{"KeepFirstWritten", Way::KeepFirst, SaveStep::Written5, false},
                      StepCase{"KeepFirstBackupKept", Way::KeepFirst, SaveStep::BackupKept6, false},
                      StepCase{"KeepFirstRenamed", Way::KeepFirst, SaveStep::Replaced7, true},
                      StepCase{"InPlaceChecked", Way::InPlace, SaveStep::Checked3, false},
                      StepCase{"InPlaceCopyKept", Way::InPlace, SaveStep::CopyKept6i, false},
                      StepCase{"InPlaceWritten", Way::InPlace, SaveStep::Written8i, true}),
    ByCaseName());

// Random moments: a child saves over and over (or, keeping a file first, once per run) and is
// killed; after every kill the file is whole, and a save clears what was left.
struct RandomCase : NamedCase {
    Way On;
    int Kills;
};

class KilledAtRandom : public ::testing::TestWithParam<RandomCase> {
  protected:
    ScratchFolder folder;
};

[[noreturn]] void SaveOverAndOver(Way way) {
    if (!BecomePlayer())
        ::_exit(ChildCannotDrop);
    SettingFile file;
    for (bool flip = false;; flip = !flip) {
        LoadSetting(file);
        Setting = flip ? First() : Second();
        SaveSetting(file);
        if (way == Way::KeepFirst)
            ::pause(); // once: the next file to keep is made by the test
    }
}

TEST_P(KilledAtRandom, FileIsAlwaysWhole) {
    const RandomCase& c = GetParam();
    Prepare(c.On);
    GiveToPlayer(folder.path());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 3000);

    for (int kill = 0; kill < c.Kills; ++kill) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0)
            SaveOverAndOver(c.On);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(saver, SIGKILL);
        int status = 0;
        ::waitpid(saver, &status, 0);
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == ChildCannotDrop);
        ASSERT_TRUE(IsOldOrNew(c.On)) << "after kill " << kill;
        if (c.On == Way::KeepFirst) {
            for (const std::string& name : ScratchFolder::strangersInRec()) {
                if (name.rfind("ypl.cfg.bak", 0) == 0) {
                    ASSERT_EQ(ScratchFolder::read("rec/" + name), Unread) << name;
                }
                fs::remove("rec/" + name);
            }
            Prepare(c.On);
            GiveToPlayer(folder.path());
        }
    }
    fs::permissions("rec", fs::perms::owner_all, fs::perm_options::add);
    Setting = SettingRecord{};
    SettingFile file;
    LoadSetting(file);
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_TRUE(NoStagingLeft());
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledAtRandom,
                         ::testing::Values(RandomCase{"Replace", Way::Replace, 400},
                                           RandomCase{"KeepFirst", Way::KeepFirst, 200},
                                           RandomCase{"InPlace", Way::InPlace, 200}),
                         ByCaseName());

} // namespace
