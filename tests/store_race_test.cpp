// Two copies of the program saving at overlapping moments, the test deciding when each one goes
// on: the saves never interleave, neither removes the other's file in progress, and each copy's
// report is true.
#include "RecordText.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "Setting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Hold[2]; // the test lets a held save go on by writing a byte here
int Tell[2]; // the copies say where they are

void Say(char where) {
    if (::write(Tell[1], &where, 1) != 1)
        ::_exit(9);
}

void WaitForTheTest() {
    char go;
    if (::read(Hold[0], &go, 1) != 1)
        ::_exit(9);
}

// What a copy says next, or 0 when it says nothing within the time a save can take.
char Heard() {
    pollfd ready{Tell[0], POLLIN, 0};
    char where = 0;
    if (::poll(&ready, 1, 20000) == 1 && ::read(Tell[0], &where, 1) != 1)
        where = 0;
    return where;
}

void Release() {
    if (::write(Hold[1], "g", 1) != 1)
        std::abort();
}

template <typename Body> pid_t Start(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30); // a copy that is never let go fails the test instead of hanging it
        ::_exit(body());
    }
    return pid;
}

int ExitStatus(pid_t pid) {
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(TwoCopies, SavesNeverInterleaveAndEachReportIsTrue) {
    ScratchFolder folder;
    const SettingRecord loaded = FullRecord();
    SettingRecord first = loaded;
    first.Effect = 0;
    SettingRecord second = loaded;
    second.Window = 1;
    Setting = loaded;
    ASSERT_TRUE(SaveSetting());
    ASSERT_EQ(::pipe(Hold), 0);
    ASSERT_EQ(::pipe(Tell), 0);

    // The first copy stops with its new file written under its staging name.
    const pid_t one = Start([&] {
        LoadSetting();
        Setting = first;
        SaveStepHook = [](SaveStep step) {
            if (step == SaveStep::Written) {
                Say('1');
                WaitForTheTest();
            }
        };
        return SaveSetting() ? 0 : 1;
    });
    ASSERT_EQ(Heard(), '1');

    // The second copy loaded the same file and waits for the first one's lock.
    const pid_t two = Start([&] {
        LoadSetting();
        Setting = second;
        SaveStepHook = [](SaveStep step) {
            if (step == SaveStep::WaitingForLock)
                Say('2');
        };
        if (SaveSetting() || SettingSaveProblem() != FileProblem::ChangedOnDisk)
            return 2;
        Say('3'); // its player is asked now
        WaitForTheTest();
        ReplaceChangedSettingFile();
        return SaveSetting() ? 0 : 3;
    });
    ASSERT_EQ(Heard(), '2');
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), TextOf(loaded));

    Release();
    EXPECT_EQ(ExitStatus(one), 0) << "the first copy's save failed";
    ASSERT_EQ(Heard(), '3') << "the second copy replaced a file it had not seen";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), TextOf(first));

    Release(); // its player agreed
    EXPECT_EQ(ExitStatus(two), 0);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), TextOf(second));
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

} // namespace
