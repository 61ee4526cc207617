// The program's own calls, by their own names: LoadSetting() and SaveSetting() on the file below
// the current folder, filling and writing the one record, and remembering between them what the
// run saw of the file, apart from any SettingFile a caller makes for itself.
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <string>

#ifndef _WIN32
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

const std::string Loaded = std::string(SettingHeader) + "\r\n"
                                                        "AUTOSAVE:Enable\r\n"
                                                        "USKEY:Disable\r\n"
                                                        "JISKANA:Enable\r\n"
                                                        "WINDOW:Disable\r\n"
                                                        "FILTER:Disable\r\n"
                                                        "NOWAIT:Enable\r\n"
                                                        "HIGHPROC:Disable\r\n"
                                                        "VMEMSYS:Disable\r\n"
                                                        "EFFECT:2\r\n"
                                                        "RATE:0\r\n"
                                                        "M@IL[$player@example.jp]\r\n"
                                                        "REPLAY:1\r\n";

// Loaded, with EFFECT changed and the unknown line gone, as the game expects it.
const std::string Saved = "YPL20XP:Setting\r\n"
                          "AUTOSAVE:Enable\r\n"
                          "USKEY:Disable\r\n"
                          "JISKANA:Enable\r\n"
                          "WINDOW:Disable\r\n"
                          "FILTER:Disable\r\n"
                          "NOWAIT:Enable\r\n"
                          "HIGHPROC:Disable\r\n"
                          "VMEMSYS:Disable\r\n"
                          "EFFECT:1\r\n"
                          "RATE:0\r\n"
                          "M@IL[$player@example.jp]\r\n";

TEST(ProgramCalls, LoadAndSaveTheFileBelowTheCurrentFolder) {
    ScratchFolder game;
    Setting = SettingRecord{};

    EXPECT_FALSE(LoadSetting()) << "no file yet";
    EXPECT_EQ(Setting.Window, 1);
    EXPECT_EQ(Setting.Rate, 22050);

    ScratchFolder::write(SettingFilePath, "YPL20XP:setting\r\nAUTOSAVE:Enable\r\n");
    EXPECT_FALSE(LoadSetting()) << "a header in another case";
    EXPECT_EQ(Setting.AutoSave, 0);

    ScratchFolder::write(SettingFilePath, Loaded);
    ASSERT_TRUE(LoadSetting());
    EXPECT_EQ(Setting.AutoSave, 1);
    EXPECT_EQ(Setting.JisKana, 1);
    EXPECT_EQ(Setting.Window, 0);
    EXPECT_EQ(Setting.NoWait, 1);
    EXPECT_EQ(Setting.Effect, 2);
    EXPECT_EQ(Setting.Rate, 11025);
    EXPECT_STREQ(Setting.Mail, "$player@example.jp");

    Setting.Effect = 1;
    ASSERT_TRUE(SaveSetting());
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Saved);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
}

// The calls share what the run knows of its file; a caller's own SettingFile is another run.
TEST(ProgramCalls, RememberTheRunsFileApartFromAnyOther) {
    ScratchFolder game;
    Setting = SettingRecord{};
    ScratchFolder::write(SettingFilePath, Loaded);
    ASSERT_TRUE(LoadSetting());

    SettingFile other;
    SettingRecord elsewhere;
    ASSERT_TRUE(other.Load(elsewhere));
    elsewhere.Effect = 0;
    ASSERT_TRUE(other.Save(elsewhere));
    const std::string written = ScratchFolder::read(SettingFilePath);

    EXPECT_FALSE(SaveSetting()) << "the run loaded the file before the other wrote it";
    EXPECT_EQ(RunSettingFile().SaveReport().Problem, FileProblem::ChangedOnDisk);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), written);

    ASSERT_TRUE(LoadSetting());
    Setting.Effect = 1;
    EXPECT_TRUE(SaveSetting());
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Saved);
    EXPECT_FALSE(other.Save(elsewhere)) << "the other knows the file as it last wrote it";
    EXPECT_EQ(other.SaveReport().Problem, FileProblem::ChangedOnDisk);
}

#ifndef _WIN32
// Another copy's save holds the lock for a moment: the call waits for it, and then saves.
TEST(ProgramCalls, SaveWaitsForAnotherCopysSave) {
    ScratchFolder game;
    Setting = SettingRecord{};
    ScratchFolder::write(SettingFilePath, Loaded);
    ASSERT_TRUE(LoadSetting());
    ASSERT_TRUE(SaveSetting()) << "the lock file is made";

    const int lock = ::open(LockFileBeside(SettingFilePath).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::thread other([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(lock);
    });
    Setting.Effect = 1;
    EXPECT_TRUE(SaveSetting());
    other.join();
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Saved);
}
#endif

} // namespace
