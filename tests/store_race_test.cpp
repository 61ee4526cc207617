// Two copies of the program saving at overlapping moments, the test deciding when each one goes
// on: the saves never interleave, neither removes the other's file in progress, and each copy's
// report is true; the lock file only writers can hold, whatever another account plants at its
// name, and which of its writers made it.
#include "CaseTable.h"
#include "ChildProcess.h"
#include "RecordText.h"
#include "SafeReplace.h"
#include "ScratchFolder.h"
#include "Setting.h"
#include "SettingFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
    SettingFile file;
    const SettingRecord loaded = FullRecord();
    SettingRecord first = loaded;
    first.Effect = 0;
    SettingRecord second = loaded;
    second.Window = 1;
    Setting = loaded;
    ASSERT_TRUE(SaveSetting(file));
    ASSERT_EQ(::pipe(Hold), 0);
    ASSERT_EQ(::pipe(Tell), 0);

    // The first copy stops with its new file written under its staging name.
    const pid_t one = Start([&] {
        LoadSetting(file);
        Setting = first;
        SaveControl control;
        control.OnStep = [&](SaveStep step) {
            if (step == SaveStep::Written5) {
                Say('1');
                WaitForTheTest();
            }
        };
        return SaveSetting(file, control) ? 0 : 1;
    });
    ASSERT_EQ(Heard(), '1');

    // The second copy loaded the same file and waits for the first one's lock.
    const pid_t two = Start([&] {
        LoadSetting(file);
        Setting = second;
        SaveControl control;
        control.KeepWaiting = [] { return true; };
        control.OnStep = [&](SaveStep step) {
            if (step == SaveStep::Waiting1)
                Say('2');
        };
        if (SaveSetting(file, control) || file.SaveReport().Problem != FileProblem::ChangedOnDisk)
            return 2;
        Say('3'); // its player is asked now
        WaitForTheTest();
        file.AgreeToReplaceChanged();
        return SaveSetting(file) ? 0 : 3;
    });
    ASSERT_EQ(Heard(), '2');
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);

    Release();
    EXPECT_EQ(ExitStatus(one), 0) << "the first copy's save failed";
    ASSERT_EQ(Heard(), '3') << "the second copy replaced a file it had not seen";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), WithLine(FullText, "EFFECT:0"));

    Release(); // its player agreed
    EXPECT_EQ(ExitStatus(two), 0);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), WithLine(FullText, "WINDOW:Enable"));
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

// Without anyone to ask whether to go on waiting, a save that meets another copy's lock does not
// wait at all: Busy at once.
TEST(SaveLock, WithoutAnyoneToAskASaveDoesNotWait) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, StartText);
    SettingFile file;
    LoadSetting(file);
    ASSERT_TRUE(file.Save(FullRecord())); // makes the lock file
    const int other = ::open(LockFileBeside(SettingFilePath).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const ChildResult result = RunInChild([&] {
        ::alarm(10); // a save that waits ends here, failing the test
        if (file.Save(SettingRecord{}))
            return 1;
        return file.SaveReport().Problem == FileProblem::Busy ? 0 : 2;
    });
    ::close(other);
    EXPECT_EQ(result.Status, 0) << "-1: it waited, 1: saved, 2: another problem";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
}

// Only those who may write the settings file can hold up a save: the lock file beside it opens
// only for them, and another user who may read rec/ and the file locks nothing that counts.
TEST(SaveLock, AnotherUserWhoMayOnlyReadCannotHoldUpASave) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a second user";
    ScratchFolder folder;
    SettingFile file;
    fs::permissions(folder.path(), fs::perms(0755));
    fs::permissions("rec", fs::perms(0755));
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file));
    ASSERT_EQ(::chmod(SettingFilePath, 0644), 0);
    const std::string lock = LockFileBeside(SettingFilePath);
    struct stat info;
    ASSERT_EQ(::stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ASSERT_EQ(::pipe(Tell), 0);
    const pid_t other = Start([&] {
        if (!BecomePlayer())
            return 2;
        const int folderFd = ::open("rec", O_RDONLY | O_DIRECTORY);
        const int fileFd = ::open(SettingFilePath, O_RDONLY);
        if (folderFd < 0 || fileFd < 0 || ::flock(folderFd, LOCK_EX) != 0 ||
            ::flock(fileFd, LOCK_EX) != 0)
            return 3;
        Say(::open(lock.c_str(), O_RDONLY) < 0 ? 'L' : 'o'); // cannot even open the lock file
        ::pause();
        return 0;
    });
    ASSERT_EQ(Heard(), 'L') << "another user could open the lock file";
    SaveControl noWaiting; // a held lock is Busy at once
    noWaiting.KeepWaiting = [] { return false; };
    Setting.Effect = 0;
    EXPECT_TRUE(SaveSetting(file, noWaiting)) << int(file.SaveReport().Problem);
    ::kill(other, SIGKILL);
    ExitStatus(other);
}

// The lock file opens for those the settings file lets write: its group, where it may.
TEST(SaveLock, LockFileIsForThoseWhoMayWriteTheFile) {
    for (const mode_t mode : {mode_t(0644), mode_t(0664), mode_t(0666), mode_t(0600)}) {
        SCOPED_TRACE(mode);
        ScratchFolder folder;
        SettingFile file;
        ScratchFolder::write(SettingFilePath, StartText);
        ASSERT_EQ(::chmod(SettingFilePath, mode), 0);
        LoadSetting(file);
        ASSERT_TRUE(SaveSetting(file));
        struct stat info;
        ASSERT_EQ(::stat(LockFileBeside(SettingFilePath).c_str(), &info), 0);
        const mode_t writers = mode & 0222;
        EXPECT_EQ(info.st_mode & 07777, writers | (writers << 1)) << "read and write for writers";
    }
}

// Accounts for the lock's tests, which run as root: the player owns the game folder and the
// file, whose group is the players'; a writer may write it through that group or an ACL entry;
// a stranger has no account, so only the others' rights speak for it.
constexpr uid_t Player = Nobody;
constexpr uid_t Writer = 65532;
constexpr uid_t Stranger = 65533;
constexpr gid_t Players = 65531;
const std::vector<gid_t> PlayersOnly{Players};

// In a child: becomes the account, with its groups. False where that did not work.
bool BecomeAccount(uid_t user, const std::vector<gid_t>& groups = {}) {
    const gid_t own = groups.empty() ? gid_t(user) : groups.front();
    return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(own) == 0 &&
           ::setuid(user) == 0;
}

// Loads, then saves the full record once, not waiting for a held lock.
bool SaveWithoutWaiting(SettingFile& file) {
    LoadSetting(file);
    Setting = FullRecord();
    SaveControl noWaiting;
    noWaiting.KeepWaiting = [] { return false; };
    return SaveSetting(file, noWaiting);
}

// A copy of the program run by the account, saving once. Exit status: 0 saved, 1 Busy, 2
// another failure, 77 not that account.
pid_t SaveAs(uid_t user, const std::vector<gid_t>& groups = {}) {
    return Start([=] {
        if (!BecomeAccount(user, groups))
            return ChildCannotDrop;
        SettingFile file;
        if (SaveWithoutWaiting(file))
            return 0;
        return file.SaveReport().Problem == FileProblem::Busy ? 1 : 2;
    });
}

// Another copy, run by the account, holds the save's lock (or the file at the lock's name, or
// under its next name) until killed: 'H' once held, 'N' where the account cannot open it.
pid_t HoldLockAs(uid_t user, const std::vector<gid_t>& groups, bool plant = false, int number = 0) {
    return Start([=] {
        if (!BecomeAccount(user, groups))
            return ChildCannotDrop;
        const std::string lock = LockFileBeside(SettingFilePath, number);
        const int fd = ::open(lock.c_str(), O_RDWR | (plant ? O_CREAT : 0), 0666);
        if (plant && fd >= 0)
            ::fchmod(fd, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
            Say('N');
            return 0;
        }
        Say('H');
        ::pause();
        return 0;
    });
}

void Stop(pid_t copy) {
    ::kill(copy, SIGKILL);
    ExitStatus(copy);
}

class Accounts : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run several accounts";
        ASSERT_EQ(::pipe(Tell), 0);
        fs::permissions(folder.path(), fs::perms(0755));
        ScratchFolder::write(SettingFilePath, StartText);
        ASSERT_EQ(::chown("rec", Player, Players), 0);
        fs::create_directories("data/yplconfig"); // the player's own
        ASSERT_EQ(::chown("data", Player, Players), 0);
        ASSERT_EQ(::chown("data/yplconfig", Player, Players), 0);
        ASSERT_EQ(::chown(SettingFilePath, Player, Players), 0);
        ASSERT_EQ(::chmod(SettingFilePath, 0644), 0);
    }
    void TearDown() override {
        ::close(Tell[0]);
        ::close(Tell[1]);
    }
    ScratchFolder folder;
};

// Another account, who may not write the settings file but may make files in a shared rec/,
// plants something at the lock's name (and holds it, where it is a file): the player's save is
// not held up, and the player and a writer of the file's group still meet one lock, under the
// next name, without being told of anything.
struct PlantCase : NamedCase {
    mode_t Rec;
    std::function<bool(const std::string&)> Plant; // run as the stranger, given the name
    bool Held;
};

class PlantedByAStranger : public Accounts, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedByAStranger, HoldsUpNoSaveAndSplitsNoWriters) {
    const PlantCase& c = GetParam();
    ASSERT_EQ(::chmod("rec", c.Rec), 0);
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    const std::string lock = LockFileBeside(SettingFilePath);
    pid_t stranger = -1;
    if (c.Held) {
        stranger = HoldLockAs(Stranger, {}, /*plant=*/true);
        ASSERT_EQ(Heard(), 'H');
    } else {
        const ChildResult planted = RunInChild([&] {
            if (!BecomeAccount(Stranger))
                return ChildCannotDrop;
            return c.Plant(lock) ? 0 : 1;
        });
        ASSERT_EQ(planted.Status, 0);
    }
    const ChildResult result = RunInChild([] {
        if (!BecomeAccount(Player, PlayersOnly))
            return ChildCannotDrop;
        SettingFile file;
        if (!SaveWithoutWaiting(file))
            return 10 + int(file.SaveReport().Problem);
        return file.SaveReport().ForeignLock.empty() ? 0 : 1;
    });
    EXPECT_EQ(result.Status, 0) << "10 + the problem, 1: told of another account's lock";
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    const pid_t writer = HoldLockAs(Writer, PlayersOnly, false, /*number=*/1);
    EXPECT_EQ(Heard(), 'H') << "the group's writer cannot open the lock under the next name";
    EXPECT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 1) << "the writers do not meet";
    Stop(writer);
    if (stranger > 0)
        Stop(stranger);
}

bool PlantFolder(const std::string& name) {
    return ::mkdir(name.c_str(), 0777) == 0;
}
bool PlantFifo(const std::string& name) {
    return ::mkfifo(name.c_str(), 0666) == 0;
}
bool PlantLink(const std::string& name) {
    return ::symlink("ypl.cfg", name.c_str()) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Things, PlantedByAStranger,
    ::testing::Values(PlantCase{"HeldFileInAFolderForAll", 0777, nullptr, true},
                      PlantCase{"HeldFileInAStickyFolder", 01777, nullptr, true},
                      PlantCase{"Folder", 0777, PlantFolder, false},
                      PlantCase{"Fifo", 01777, PlantFifo, false},
                      PlantCase{"LinkToTheFile", 0777, PlantLink, false}),
    ByCaseName());

// Two writers, the file's owner and a writer of its group whose groups the account database does
// not know (as where the system gives a group at login), save again and again at once in a rec/
// that anyone may write, with and without a stranger's planted lock file, the group's writer
// saving first: every save goes through, after the player's agreement where the other's save came
// between its load and its save. Neither ever removes the other's new file as a leftover.
struct SharedFolderCase : NamedCase {
    mode_t Rec;
    bool Planted;
};

class SharedFolder : public Accounts, public ::testing::WithParamInterface<SharedFolderCase> {};

// Saves the full record, a field changed each time, again and again. Exit status: 0 every save
// went through, else 10 + the problem of the first that did not.
pid_t SaveAgainAndAgainAs(uid_t user, const std::vector<gid_t>& groups, const std::string& data,
                          int times) {
    return Start([=] {
        SetEnvironment(DataFolderVariable, data);
        if (!BecomeAccount(user, groups))
            return ChildCannotDrop;
        SettingFile file;
        for (int time = 0; time < times; ++time) {
            LoadSetting(file);
            Setting = FullRecord();
            Setting.Effect = std::int8_t(time % 3);
            bool saved = SaveSetting(file, {[] { return true; }, {}});
            for (int asked = 0;
                 !saved && asked < 100 && file.SaveReport().Problem == FileProblem::ChangedOnDisk;
                 ++asked) {
                file.AgreeToReplaceChanged(); // the other's save came between
                saved = SaveSetting(file, {[] { return true; }, {}});
            }
            if (!saved)
                return 10 + int(file.SaveReport().Problem);
        }
        return 0;
    });
}

TEST_P(SharedFolder, TwoWritersSavingAtOnceNeverSplit) {
    const SharedFolderCase& c = GetParam();
    ASSERT_EQ(::chmod("rec", c.Rec), 0);
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    if (c.Planted) {
        const ChildResult planted = RunInChild([] {
            if (!BecomeAccount(Stranger))
                return ChildCannotDrop;
            const int fd = ::open(LockFileBeside(SettingFilePath).c_str(), O_CREAT | O_RDWR, 0600);
            return fd >= 0 && ::fchmod(fd, 0666) == 0 ? 0 : 1;
        });
        ASSERT_EQ(planted.Status, 0);
    }
    fs::create_directory("writer");
    ASSERT_EQ(::chown("writer", Writer, Players), 0);
    const std::string writerData = fs::absolute("writer").string();
    const std::string playerData = fs::absolute("data").string();
    ASSERT_EQ(ExitStatus(SaveAgainAndAgainAs(Writer, {Writer, Players}, writerData, 1)), 0);
    const pid_t writer = SaveAgainAndAgainAs(Writer, {Writer, Players}, writerData, 60);
    const pid_t player = SaveAgainAndAgainAs(Player, PlayersOnly, playerData, 60);
    EXPECT_EQ(ExitStatus(writer), 0) << "10 + the problem of the writer's save";
    EXPECT_EQ(ExitStatus(player), 0) << "10 + the problem of the player's save";
    EXPECT_TRUE(IsSettingsText(ScratchFolder::read(SettingFilePath)));
    for (const std::string& name : ScratchFolder::strangersInRec())
        EXPECT_EQ(name.find(".yplconfig-saving"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Folders, SharedFolder,
                         ::testing::Values(SharedFolderCase{"ForAll", 0777, false},
                                           SharedFolderCase{"Sticky", 01777, false},
                                           SharedFolderCase{"ForAllPlanted", 0777, true},
                                           SharedFolderCase{"StickyPlanted", 01777, true}),
                         ByCaseName());

// The settings file becomes writable for its group after the lock file was made: the owner's
// next save gives the group the lock file too, so that the group's writer and the owner meet the
// same lock; until then the writer is told that it cannot use it.
TEST_F(Accounts, EveryWriterMeetsTheSameLockAfterTheFileSModeChanged) {
    ASSERT_EQ(::chmod("rec", 0775), 0);
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)),
              0); // makes the lock file, for the owner alone
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    fs::create_directory("writer"); // the writer's own data folder
    ASSERT_EQ(::chown("writer", Writer, Players), 0);
    const std::string writerData = fs::absolute("writer").string();
    const ChildResult stale = RunInChild([&] {
        SetEnvironment(DataFolderVariable, writerData);
        if (!BecomeAccount(Writer, PlayersOnly))
            return ChildCannotDrop;
        SettingFile file;
        LoadSetting(file);
        if (!SaveSetting(file))
            return 10 + int(file.SaveReport().Problem);
        return file.SaveReport().ForeignLock.empty() ? 1 : 0;
    });
    EXPECT_EQ(stale.Status, 0) << "10 + the problem, 1: the lock it could not use not named";

    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0); // brings the lock file up to date
    struct stat lock;
    ASSERT_EQ(::stat(LockFileBeside(SettingFilePath).c_str(), &lock), 0);
    EXPECT_EQ(lock.st_mode & 07777, 0660u);
    EXPECT_EQ(lock.st_gid, Players);
    const pid_t writer = HoldLockAs(Writer, PlayersOnly);
    ASSERT_EQ(Heard(), 'H') << "the group's writer cannot open the lock file";
    EXPECT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 1)
        << "the owner's save did not meet the writer's lock";
    Stop(writer);
    const pid_t owner = HoldLockAs(Player, PlayersOnly);
    ASSERT_EQ(Heard(), 'H');
    EXPECT_EQ(ExitStatus(SaveAs(Writer, PlayersOnly)), 1) << "the writer's save went past the lock";
    Stop(owner);
}

// A writer through an ACL entry can open the lock file; the owning group, which the ACL lets
// only read (its bits in the mode are the mask), cannot.
TEST_F(Accounts, AnAclGivesTheLockFileToItsWritersOnly) {
    ASSERT_EQ(::chmod("rec", 0755), 0);
    const std::string grant = "setfacl -m u:" + std::to_string(Writer) + ":rw " + SettingFilePath;
    if (std::system(grant.c_str()) != 0)
        GTEST_SKIP() << "no ACLs here";
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0);
    const pid_t writer = HoldLockAs(Writer, {});
    ASSERT_EQ(Heard(), 'H') << "the ACL's writer cannot open the lock file";
    EXPECT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 1);
    Stop(writer);
    const pid_t reader = HoldLockAs(Stranger, PlayersOnly);
    EXPECT_EQ(Heard(), 'N') << "a member of the group that may only read holds the lock";
    Stop(reader);
}

// Who may write the settings file decides whether a lock file that another account made counts:
// the player's save made the lock file with the writers' rights, then it changed hands. Where its
// new owner may write the file (as the account database says), it is the writers' lock, and the
// owner holding it holds up the player's save; where not, it was planted, and the save goes on
// under the next name. The player is in both the file's group and the lock's.
struct OwnerCase : NamedCase {
    gid_t Group;
    mode_t Mode;
    const char* Acl; // setfacl --set, or nullptr
    uid_t NewOwner;
    bool Writes;
};

constexpr uid_t Daemon = 1; // an account the database knows, in its own group 1 alone
constexpr gid_t DaemonGroup = 1;

class LockOwners : public Accounts, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(LockOwners, CountOnlyWhereTheyMayWriteTheFile) {
    const OwnerCase& c = GetParam();
    const passwd* daemon = ::getpwuid(Daemon);
    if (!daemon || daemon->pw_gid != DaemonGroup)
        GTEST_SKIP() << "no account 1 in group 1 here";
    ASSERT_EQ(::chmod("rec", 0755), 0);
    ASSERT_EQ(::chown(SettingFilePath, Player, c.Group), 0);
    ASSERT_EQ(::chmod(SettingFilePath, c.Mode), 0);
    if (c.Acl) {
        const std::string set = std::string("setfacl --set ") + c.Acl + " " + SettingFilePath;
        if (std::system(set.c_str()) != 0)
            GTEST_SKIP() << "no ACLs here";
    }
    const std::vector<gid_t> player{Players, DaemonGroup};
    ASSERT_EQ(ExitStatus(SaveAs(Player, player)), 0); // makes the lock file
    const std::string lock = LockFileBeside(SettingFilePath);
    ASSERT_EQ(::chown(lock.c_str(), c.NewOwner, c.Group), 0);
    const pid_t owner = HoldLockAs(c.NewOwner, {c.NewOwner == Daemon ? DaemonGroup : Stranger});
    ASSERT_EQ(Heard(), 'H');
    EXPECT_EQ(ExitStatus(SaveAs(Player, player)), c.Writes ? 1 : 0)
        << (c.Writes ? "a writer's lock file did not count" : "a planted lock file counted");
    Stop(owner);
}

INSTANTIATE_TEST_SUITE_P(
    Rights, LockOwners,
    ::testing::Values(
        OwnerCase{"OwningGroupWrites", DaemonGroup, 0664, nullptr, Daemon, true},
        OwnerCase{"OwningGroupReads", DaemonGroup, 0644, nullptr, Daemon, false},
        OwnerCase{"NotInTheOwningGroup", DaemonGroup, 0664, nullptr, Stranger, false},
        OwnerCase{"OthersWrite", Players, 0666, nullptr, Stranger, true},
        OwnerCase{"AclUserWrites", Players, 0660, "u::rw,u:1:rw,g::rw,m::rw,o::-", Daemon, true},
        OwnerCase{"AclUserReads", Players, 0660, "u::rw,u:1:r,g::rw,m::rw,o::-", Daemon, false},
        // The player opens this one as one of the others.
        OwnerCase{"AclUserMasked", Stranger, 0660, "u::rw,u:1:rw,g::r,m::r,o::rw", Daemon, false},
        OwnerCase{"AclGroupWrites", Players, 0660, "u::rw,g::rw,g:1:rw,m::rw,o::-", Daemon, true},
        OwnerCase{"AclGroupReads", Players, 0660, "u::rw,g::rw,g:1:r,m::rw,o::-", Daemon, false}),
    ByCaseName());

// In a shared rec/ that passes its group on (setgid), under umask 002, the save that makes the
// settings file makes the lock file for the file's group too, not for the player's own group:
// a writer of that group meets it from the first save on.
TEST_F(Accounts, TheFirstSavesLockFileIsForTheFolderSGroup) {
    ASSERT_EQ(::chmod("rec", 02775), 0);
    ASSERT_EQ(::chown("rec", Player, Players), 0);
    ASSERT_EQ(::unlink(SettingFilePath), 0);
    const ChildResult first = RunInChild([] {
        if (!BecomeAccount(Player, {Player, Players}))
            return ChildCannotDrop;
        ::umask(002);
        SettingFile file;
        LoadSetting(file);
        Setting = FullRecord();
        return SaveSetting(file) ? 0 : 10 + int(file.SaveReport().Problem);
    });
    ASSERT_EQ(first.Status, 0) << "10 + the problem";
    struct stat settings;
    struct stat lock;
    ASSERT_EQ(::stat(SettingFilePath, &settings), 0);
    ASSERT_EQ(::stat(LockFileBeside(SettingFilePath).c_str(), &lock), 0);
    EXPECT_EQ(settings.st_gid, Players);
    EXPECT_EQ(lock.st_gid, Players);
    EXPECT_EQ(lock.st_mode & 07777, 0660u);
    const pid_t writer = HoldLockAs(Writer, PlayersOnly);
    EXPECT_EQ(Heard(), 'H') << "the group's writer cannot open the lock file";
    Stop(writer);
}

// A writers' lock file this user cannot use as it stands (root's, as root may write any file; or
// one of another group than the file's, which not every writer is in): the save locks the
// player's own lock, names that one, and makes no second lock file beside it.
struct UnusableLockCase : NamedCase {
    mode_t Mode;     // of the settings file
    uid_t LockOwner; // the lock file then changes hands
    gid_t LockGroup;
    uid_t Saver;
    std::vector<gid_t> Groups;
};

class UnusableLocks : public Accounts, public ::testing::WithParamInterface<UnusableLockCase> {};

TEST_P(UnusableLocks, AreNamedAndPassedBy) {
    const UnusableLockCase& c = GetParam();
    ASSERT_EQ(::chmod("rec", 0775), 0);
    ASSERT_EQ(::chmod(SettingFilePath, c.Mode), 0);
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0); // makes the lock file
    const std::string lock = LockFileBeside(SettingFilePath);
    ASSERT_EQ(::chown(lock.c_str(), c.LockOwner, c.LockGroup), 0);
    fs::create_directory("saver"); // the saver's own data folder
    ASSERT_EQ(::chown("saver", c.Saver, c.Groups.front()), 0);
    const std::string data = fs::absolute("saver").string();
    const ChildResult result = RunInChild([&] {
        SetEnvironment(DataFolderVariable, data);
        if (!BecomeAccount(c.Saver, c.Groups))
            return ChildCannotDrop;
        SettingFile file;
        if (!SaveWithoutWaiting(file))
            return 10 + int(file.SaveReport().Problem);
        return file.SaveReport().ForeignLock == lock ? 0 : 1;
    });
    EXPECT_EQ(result.Status, 0) << "10 + the problem, 1: the lock it could not use not named";
    EXPECT_FALSE(fs::exists(LockFileBeside(SettingFilePath, 1)));
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, UnusableLocks,
    ::testing::Values(
        UnusableLockCase{"Roots", 0644, 0, Players, Player, PlayersOnly},
        UnusableLockCase{
            "OfAnotherGroup", 0664, Player, DaemonGroup, Writer, {Players, DaemonGroup}}),
    ByCaseName());

// The settings file's group is one the player is not in: the lock file cannot be given it, and
// so gives its own group nothing.
TEST_F(Accounts, ALockFileWithoutTheFilesGroupGivesItsGroupNothing) {
    ASSERT_EQ(::chmod("rec", 0755), 0);
    ASSERT_EQ(::chown(SettingFilePath, Player, DaemonGroup), 0);
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0);
    struct stat lock;
    ASSERT_EQ(::stat(LockFileBeside(SettingFilePath).c_str(), &lock), 0);
    EXPECT_NE(lock.st_gid, DaemonGroup);
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
}

// The ACL taken off the settings file again: the lock file loses its ACL too, and with it the
// rights of the one it alone let write.
TEST_F(Accounts, ALockFileLosesTheAclTheFileNoLongerHas) {
    ASSERT_EQ(::chmod("rec", 0755), 0);
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    const std::string grant = "setfacl -m u:" + std::to_string(Writer) + ":rw " + SettingFilePath;
    if (std::system(grant.c_str()) != 0)
        GTEST_SKIP() << "no ACLs here";
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0);
    ASSERT_EQ(std::system(("setfacl -b " + std::string(SettingFilePath)).c_str()), 0);
    ASSERT_EQ(ExitStatus(SaveAs(Player, PlayersOnly)), 0);
    const std::string lock = LockFileBeside(SettingFilePath);
    char acl[64];
    EXPECT_LT(::getxattr(lock.c_str(), "system.posix_acl_access", acl, sizeof acl), 0);
    const pid_t writer = HoldLockAs(Writer, {});
    EXPECT_EQ(Heard(), 'N') << "the ACL's former writer still opens the lock file";
    Stop(writer);
}

// Something at the lock's name that is no lock file, made by the player: a folder, a FIFO, a
// link, or the settings file itself linked there (by a co-writer, who may). The save goes on under
// the next name, where every writer meets it, and changes the rights of nothing else.
struct NotALockCase : NamedCase {
    std::function<void(const std::string&)> Plant;
};

class NotALock : public ::testing::TestWithParam<NotALockCase> {
  protected:
    ScratchFolder folder;
};

std::string AclOf(const std::string& path) {
    std::string text;
    std::FILE* out = ::popen(("getfacl -cpn " + path + " 2>/dev/null").c_str(), "r");
    for (int c; (c = std::fgetc(out)) != EOF;)
        text += char(c);
    ::pclose(out);
    return text;
}

TEST_P(NotALock, IsPassedOverAndNoOtherFileChanges) {
    const NotALockCase& c = GetParam();
    ScratchFolder::write(SettingFilePath, StartText);
    ScratchFolder::write("victim", "someone else's file");
    ASSERT_EQ(::chmod(SettingFilePath, 0664), 0);
    ASSERT_EQ(::chmod("victim", 0644), 0);
    ASSERT_EQ(std::system(("setfacl -m u:65533:r " + std::string(SettingFilePath)).c_str()), 0)
        << "setfacl (Debian's acl) is needed";
    const std::string rights = AclOf(SettingFilePath);
    c.Plant(LockFileBeside(SettingFilePath));
    SettingFile file;
    LoadSetting(file);
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file)) << int(file.SaveReport().Problem);
    EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    EXPECT_TRUE(file.SaveReport().ForeignLock.empty());
    struct stat info;
    ASSERT_EQ(::stat(SettingFilePath, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(AclOf(SettingFilePath), rights);
    ASSERT_EQ(::stat("victim", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(ScratchFolder::read("victim"), "someone else's file");

    ASSERT_EQ(::pipe(Tell), 0);
    const pid_t other = HoldLockAs(::geteuid(), {::getegid()}, false, /*number=*/1);
    ASSERT_EQ(Heard(), 'H') << "no lock file under the next name";
    SaveControl noWaiting;
    noWaiting.KeepWaiting = [] { return false; };
    EXPECT_FALSE(SaveSetting(file, noWaiting));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::Busy) << "the next name is no lock";
    Stop(other);
    ::close(Tell[0]);
    ::close(Tell[1]);
}

INSTANTIATE_TEST_SUITE_P(
    Things, NotALock,
    ::testing::Values(
        NotALockCase{"Folder", [](const std::string& name) { fs::create_directory(name); }},
        NotALockCase{"Fifo", [](const std::string& name) { ::mkfifo(name.c_str(), 0600); }},
        NotALockCase{"LinkToAnotherFile",
                     [](const std::string& name) { fs::create_symlink("../victim", name); }},
        NotALockCase{"DanglingLink",
                     [](const std::string& name) { fs::create_symlink("gone", name); }},
        NotALockCase{"TheSettingsFileLinkedThere",
                     [](const std::string& name) { fs::create_hard_link(SettingFilePath, name); }},
        NotALockCase{"AnotherFileLinkedThere",
                     [](const std::string& name) { fs::create_hard_link("victim", name); }},
        NotALockCase{"AnEmptyFileLinkedThere",
                     [](const std::string& name) {
                         ScratchFolder::write("empty", "");
                         fs::create_hard_link("empty", name);
                     }}),
    ByCaseName());

// Something at every name the lock may take: the save locks the player's own lock and names the
// first of them, whether the file is there yet or not.
TEST(SaveLock, EveryNameTakenLeavesThePlayersOwnAndNamesTheFirst) {
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "the file is there" : "no file yet");
        ScratchFolder folder;
        if (exists)
            ScratchFolder::write(SettingFilePath, StartText);
        for (int number = 0; number < MostLockNames; ++number)
            fs::create_directory(LockFileBeside(SettingFilePath, number));
        SettingFile file;
        LoadSetting(file);
        Setting = FullRecord();
        ASSERT_TRUE(SaveSetting(file)) << int(file.SaveReport().Problem);
        EXPECT_EQ(file.SaveReport().ForeignLock, LockFileBeside(SettingFilePath));
        EXPECT_EQ(ScratchFolder::read(SettingFilePath), FullText);
    }
}

// A staging file that a save is writing, which that save holds locked, is never cleared as a
// leftover by another save, even one that does not meet its lock; once its save is gone, it is.
TEST(StagingFiles, OneThatItsSaveHoldsIsNoLeftover) {
    ScratchFolder folder;
    ScratchFolder::write(SettingFilePath, StartText);
    const std::string staging = std::string(SettingFilePath) + ".yplconfig-saving-abcdef";
    ScratchFolder::write(staging, FullText);
    ASSERT_EQ(::pipe(Tell), 0);
    const pid_t saving = Start([&] {
        const int fd = ::open(staging.c_str(), O_RDONLY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 2;
        Say('H');
        ::pause();
        return 0;
    });
    ASSERT_EQ(Heard(), 'H');
    SettingFile file;
    LoadSetting(file);
    Setting = FullRecord();
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_TRUE(fs::exists(staging)) << "a live save's staging file was cleared";
    Stop(saving);
    Setting.Effect = 0;
    ASSERT_TRUE(SaveSetting(file));
    EXPECT_FALSE(fs::exists(staging)) << "a killed save's staging file was left";
    EXPECT_EQ(ScratchFolder::strangersInRec(), std::vector<std::string>{});
}

// Two game folders whose settings files are one file (B's is a link to A's): both saves lock the
// lock file beside the file itself, so that one waits for the other and neither takes the
// other's staging file for a leftover.
TEST(SaveLock, TwoNamesForOneFileMeetOneLock) {
    ScratchFolder folder;
    fs::create_directories("A/rec");
    fs::create_directories("B/rec");
    ScratchFolder::write("A/" + std::string(SettingFilePath), StartText);
    fs::create_symlink(fs::absolute("A/rec/ypl.cfg"), "B/rec/ypl.cfg");
    ASSERT_EQ(::pipe(Hold), 0);
    ASSERT_EQ(::pipe(Tell), 0);
    const pid_t b = Start([] {
        fs::current_path("B");
        SettingFile file;
        LoadSetting(file);
        Setting = FullRecord();
        SaveControl control;
        control.OnStep = [](SaveStep step) {
            if (step == SaveStep::Written5) {
                Say('B');
                WaitForTheTest();
            }
        };
        return SaveSetting(file, control) ? 0 : 10 + int(file.SaveReport().Problem);
    });
    ASSERT_EQ(Heard(), 'B');
    fs::current_path("A");
    SettingFile file;
    LoadSetting(file);
    SaveControl noWaiting;
    noWaiting.KeepWaiting = [] { return false; };
    EXPECT_FALSE(SaveSetting(file, noWaiting));
    EXPECT_EQ(file.SaveReport().Problem, FileProblem::Busy);
    fs::current_path(folder.path());
    Release();
    EXPECT_EQ(ExitStatus(b), 0) << "10 + the problem of B's save";
    EXPECT_EQ(ScratchFolder::read("A/rec/ypl.cfg"), FullText);
    EXPECT_TRUE(fs::is_symlink("B/rec/ypl.cfg"));
    EXPECT_FALSE(fs::exists(LockFileBeside("B/rec/ypl.cfg")));
}

} // namespace
