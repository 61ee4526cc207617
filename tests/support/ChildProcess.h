// Running a piece of a test in a child process: for resource limits, other users, failing system
// calls and kills.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ChildResult {
    int Status = -1;      // the child's exit status, -1 if it did not exit normally
    bool Skipped = false; // the child could not take the asked-for identity
};

inline constexpr int ChildCannotDrop = 77;

// Waits out interruptions only: a child that is not there (ECHILD) or not ours ends the wait with
// Status -1 instead of a loop without end.
inline ChildResult WaitForChild(pid_t pid) {
    int raw = 0;
    ChildResult result;
    for (;;) {
        if (::waitpid(pid, &raw, 0) == pid)
            break;
        if (errno != EINTR) {
            std::perror("waitpid");
            return result;
        }
    }
    if (WIFEXITED(raw))
        result.Status = WEXITSTATUS(raw);
    return result;
}

// Status -1, and the reason on stderr, when no child could be made.
inline ChildResult RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        return {};
    }
    if (pid == 0)
        ::_exit(body());
    return WaitForChild(pid);
}

// Best effort: a file that cannot change hands makes the test's own checks fail.
inline void GiveTo(const std::filesystem::path& path, uid_t user) {
    if (::chown(path.c_str(), user, user) != 0)
        std::perror(path.c_str());
}

inline constexpr uid_t Nobody = 65534;

// Root may write read-only files, so permission cases run as "nobody" when the tests are root:
// the folder and all in it change hands first.
inline void GiveToPlayer(const std::filesystem::path& folder) {
    if (::geteuid() != 0)
        return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        GiveTo(entry.path(), Nobody);
    GiveTo(folder, Nobody);
}

// In a child: becomes "nobody" when root. False when that did not work.
inline bool BecomePlayer() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(Nobody) == 0 && ::setuid(Nobody) == 0 &&
           ::setuid(0) != 0;
}

inline ChildResult RunAsPlayer(const std::filesystem::path& folder,
                               const std::function<int()>& body) {
    GiveToPlayer(folder);
    ChildResult result = RunInChild([&] { return BecomePlayer() ? body() : ChildCannotDrop; });
    if (::geteuid() == 0)
        GiveTo(folder, 0);
    result.Skipped = result.Status == ChildCannotDrop;
    return result;
}

// As RunAsPlayer, with rec/ read-only for the while, so that a save rewrites the file in place.
inline ChildResult RunAsPlayerInPlace(const std::filesystem::path& folder,
                                      const std::function<int()>& body) {
    std::filesystem::permissions(folder / "rec", std::filesystem::perms(0555));
    const ChildResult result = RunAsPlayer(folder, body);
    std::filesystem::permissions(folder / "rec", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    return result;
}

// Makes the named system calls fail with the error for the rest of this process: a disk that
// fails to sync or to take bytes, for real calls, without a tracer or a preloaded library.
inline bool FailSystemCalls(const std::vector<long>& calls, int error) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (long call : calls) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, std::uint32_t(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | std::uint32_t(error)));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
