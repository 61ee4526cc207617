// A file that a load could not read for a while (another program held it, the disk failed to give
// its bytes): no save writes over it until it has been read again, and once it has, the next
// save replaces what was read, asking nothing; a failed read is never taken for a change. An
// empty file is told as empty.
#include "CaseTable.h"
#include "RecordText.h"
#include "ScratchFolder.h"
#include "SettingFile.h"
#include "WatchedFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

const std::string Players = "YPL20XP:Setting\r\n"
                            "AUTOSAVE:Enable\r\n"
                            "USKEY:Disable\r\n"
                            "JISKANA:Enable\r\n"
                            "WINDOW:Disable\r\n"
                            "FILTER:Enable\r\n"
                            "NOWAIT:Disable\r\n"
                            "HIGHPROC:Enable\r\n"
                            "VMEMSYS:Disable\r\n"
                            "EFFECT:2\r\n"
                            "RATE:0\r\n"
                            "M@IL[$player@example.jp]\r\n"
                            "SCRFONT[fontA]\r\n";
// Players with the effects at standard, as the window saves it once it shows the file.
const std::string PlayersStandard = WithLine(Players, "EFFECT:1");

const std::function<bool()> OneTry = [] { return false; };

// Opening the file to read fails with the error for as long as it is held.
std::function<FsError(const FsCall&)> OpenFailsWhile(const bool& held, FsError error) {
    return [&held, error](const FsCall& call) {
        return held && call.Name == "OpenToRead" ? error : FsError();
    };
}

// One primitive of the load that fails for a while: the first tries of that call on the file.
struct PassingFault : NamedCase {
    const char* Call;
    FsError Error;
    int Times;        // how many calls fail before the file reads
    FileProblem Told; // what the load says
};

class ReadFailsForAWhile : public ::testing::TestWithParam<PassingFault> {
  protected:
    void SetUp() override {
        ScratchFolder::write(SettingFilePath, Players);
        watched.Fault = [this](const FsCall& call) {
            const PassingFault& planned = GetParam();
            if (call.Name != planned.Call || call.Path != SettingFilePath ||
                failed >= planned.Times)
                return FsError();
            ++failed;
            return planned.Error;
        };
    }
    ScratchFolder folder;
    WatchedFileSystem watched;
    SettingFile file{watched};
    int failed = 0;
};

// Not read: no save writes over it, and none calls it changed; nothing is made beside it.
// Read again once it can be: the record holds the file, and the next save replaces it.
TEST_P(ReadFailsForAWhile, IsReadAgainBeforeAnySaveWritesOverIt) {
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Problem, GetParam().Told);
    EXPECT_TRUE(file.AwaitsReading());
    EXPECT_TRUE(file.LoadReport().Backup.empty())
        << "a backup is no answer: the game reads ypl.cfg";
    EXPECT_TRUE(record == SettingRecord{});

    EXPECT_FALSE(file.Save(record));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::Unread);
    EXPECT_EQ(file.SaveReport().Subject, SettingFilePath);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), Players);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());

    while (failed < GetParam().Times) // held still: one try that does not wait
        ASSERT_FALSE(file.ReadAgain(record, OneTry));
    ASSERT_TRUE(file.ReadAgain(record, OneTry)) << int(file.LoadReport().Problem);
    EXPECT_FALSE(file.AwaitsReading());
    EXPECT_EQ(record.HighProc, 1);
    EXPECT_STREQ(record.Mail, "$player@example.jp");
    EXPECT_STREQ(record.ScrFont, "fontA");

    record.Effect = 1;
    ASSERT_TRUE(file.Save(record)) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), PlayersStandard);
    EXPECT_TRUE(ScratchFolder::strangersInRec().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Store, ReadFailsForAWhile,
    ::testing::Values(
        PassingFault{{"HeldByTheGame"}, "OpenToRead", FsError::InUse, 17, FileProblem::InUse},
        PassingFault{{"LockedForAMoment"}, "OpenToRead", FsError::WouldBlock, 2, FileProblem::Busy},
        PassingFault{
            {"StatusInputOutputError"}, "Info", FsError(FsError::Io, EIO), 1, FileProblem::IoError},
        PassingFault{
            {"ReadInputOutputError"}, "Read", FsError(FsError::Io, EIO), 3, FileProblem::IoError},
        PassingFault{
            {"CloseInterrupted"}, "Close", FsError(FsError::Io, EINTR), 1, FileProblem::IoError}),
    ByCaseName());

// While a read waits for a hold, the window that waits goes on and may ask: the file still
// awaits reading (until the read is done), and a load or save is under way.
TEST(ReadAgain, TheFileAwaitsReadingWhileTheReadWaits) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Players);
    WatchedFileSystem watched;
    bool held = true;
    watched.Fault = OpenFailsWhile(held, FsError(FsError::InUse));
    SettingFile file(watched);
    SettingRecord record;
    ASSERT_FALSE(file.ReadAgain(record, OneTry)) << "nothing awaits reading yet";
    watched.Fault = [](const FsCall& call) {
        return call.Name == "OpenToRead" ? FsError(FsError::WouldBlock) : FsError();
    };
    ASSERT_FALSE(file.Load(record));
    watched.Fault = OpenFailsWhile(held, FsError(FsError::InUse));
    int asked = 0;
    bool awaitedThroughout = true;
    bool busyThroughout = true;
    ASSERT_TRUE(file.ReadAgain(record, [&] {
        awaitedThroughout = awaitedThroughout && file.AwaitsReading();
        busyThroughout = busyThroughout && file.Busy();
        held = ++asked < 3;
        return true;
    }));
    EXPECT_GE(asked, 3);
    EXPECT_TRUE(awaitedThroughout);
    EXPECT_TRUE(busyThroughout);
    EXPECT_FALSE(file.AwaitsReading());
    EXPECT_FALSE(file.Busy());
}

// Read again, the file may be something else by then: what it is now is what the load tells,
// and what the first save does with it.
TEST(ReadAgain, AFileThatIsNoLongerSettingsIsToldAndKeptAsForAnyLoad) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Players);
    WatchedFileSystem watched;
    bool held = true;
    watched.Fault = OpenFailsWhile(held, FsError(FsError::Io, EIO));
    SettingFile file(watched);
    SettingRecord record;
    ASSERT_FALSE(file.Load(record));
    ScratchFolder::write(SettingFilePath, "[Game]\r\nvolume=3\r\n");
    held = false;
    EXPECT_FALSE(file.ReadAgain(record, OneTry));
    EXPECT_FALSE(file.AwaitsReading());
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::NotSettings);
    EXPECT_EQ(file.LoadReport().Backup, "rec/ypl.cfg.bak");
    ASSERT_TRUE(file.Save(record));
    EXPECT_EQ(ScratchFolder::read("rec/ypl.cfg.bak"), "[Game]\r\nvolume=3\r\n");
}

// Only a file that awaits reading is read again; one that was read, or refused for good (a
// reader without the right to it), is not looked at.
TEST(ReadAgain, NothingIsTriedWhereNoFileAwaitsReading) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Players);
    WatchedFileSystem watched;
    SettingFile file(watched);
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    watched.Calls.clear();
    EXPECT_FALSE(file.ReadAgain(record, OneTry));
    EXPECT_TRUE(watched.Calls.empty());

    watched.Fault = [](const FsCall& call) {
        return call.Name == "OpenToRead" ? FsError(FsError::Denied, EACCES) : FsError();
    };
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::NoPermission);
    EXPECT_FALSE(file.AwaitsReading());
}

#ifndef _WIN32 // Windows finds a name in any case without listing the folder
// A file that awaited reading, found meanwhile only in a folder that can no longer be listed
// (renamed in another case), awaits nothing more: the load says why, as any load would, and the
// save is refused for that cause, not as unread.
TEST(ReadAgain, AFolderThatCanNoLongerBeListedIsToldAsForAnyLoad) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Players);
    WatchedFileSystem watched;
    bool held = true;
    watched.Fault = [&held](const FsCall& call) {
        if (held)
            return call.Name == "OpenToRead" ? FsError(FsError::InUse) : FsError();
        return call.Name == "List" && call.Path == "rec" ? FsError(FsError::Denied, EACCES)
                                                         : FsError();
    };
    SettingFile file(watched);
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    ASSERT_TRUE(file.AwaitsReading());
    std::filesystem::rename(SettingFilePath, "rec/YPL.CFG");
    held = false;
    EXPECT_FALSE(file.ReadAgain(record, OneTry));
    EXPECT_FALSE(file.AwaitsReading());
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::FolderUnlistable);
    EXPECT_EQ(file.LoadReport().Subject, "rec");
    EXPECT_FALSE(file.Save(record));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::FolderUnlistable);
    EXPECT_EQ(ScratchFolder::read("rec/YPL.CFG"), Players);
}
#endif

// A save that a save's own wait lets start (the window goes on meanwhile) is refused, and the
// one under way goes through.
TEST(ReadAgain, NoSaveStartsWhileOneWaits) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, Players);
    SettingFile file;
    SettingRecord record;
    ASSERT_TRUE(file.Load(record));
    bool inner = true;
    FileProblem innerProblem = FileProblem::None;
    SaveControl control;
    control.OnStep = [&](SaveStep step) {
        if (step != SaveStep::Locked1)
            return;
        inner = file.Save(record);
        innerProblem = file.SaveReport().Problem;
        EXPECT_TRUE(file.Busy());
    };
    ASSERT_TRUE(file.Save(record, control)) << int(file.SaveReport().Problem);
    EXPECT_FALSE(inner);
    EXPECT_EQ(innerProblem, FileProblem::Busy);
    EXPECT_FALSE(file.Busy());
}

TEST(EmptyFile, IsToldAsEmptyAndKeptAsAnyFileThatIsNotSettings) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, "");
    SettingFile file;
    SettingRecord record;
    EXPECT_FALSE(file.Load(record));
    EXPECT_EQ(file.LoadReport().Problem, FileProblem::EmptyFile);
    EXPECT_FALSE(file.AwaitsReading());
    EXPECT_EQ(file.LoadReport().Backup, "rec/ypl.cfg.bak");
}

} // namespace
