// Running a piece of a test in a child process: for resource limits, other users and kills.
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

struct ChildResult {
    int Status = -1;      // the child's exit status, -1 if it did not exit normally
    bool Skipped = false; // the child could not take the asked-for identity
};

inline constexpr int ChildCannotDrop = 77;

inline ChildResult WaitForChild(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
    }
    ChildResult result;
    if (WIFEXITED(raw))
        result.Status = WEXITSTATUS(raw);
    return result;
}

inline ChildResult RunInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    return WaitForChild(pid);
}

// Root may write read-only files, so permission cases run as "nobody" when the tests are root.
inline ChildResult RunAsPlayer(const std::filesystem::path& folder,
                               const std::function<int()>& body) {
    constexpr uid_t Nobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            (void)::chown(entry.path().c_str(), Nobody, Nobody);
        (void)::chown(folder.c_str(), Nobody, Nobody);
    }
    ChildResult result = RunInChild([&] {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 ||
                     ::setuid(Nobody) != 0 || ::setuid(0) == 0))
            return ChildCannotDrop;
        return body();
    });
    if (root)
        (void)::chown(folder.c_str(), 0, 0);
    result.Skipped = result.Status == ChildCannotDrop;
    return result;
}
