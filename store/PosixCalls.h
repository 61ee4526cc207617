// The system calls that the POSIX primitives are made of pass through one object, below the one
// translation of errno into FileSystem.h's errors: a test can fail any single call as the system
// would, and every call a signal may interrupt (EINTR) is made again. A close that Linux reports
// interrupted has closed the descriptor all the same, and counts as done.
#pragma once

#include "FileSystem.h"

#include <cerrno>
#include <memory>
#include <sys/stat.h>

class PosixCalls {
  public:
    virtual ~PosixCalls() = default;
    // Asked before each call, by the call's name ("fstat") and the path it is about (empty for an
    // open descriptor): an errno value to fail it with instead, or 0 to make it. close is made
    // whatever the answer, as Linux releases the descriptor whatever close then says.
    virtual int Fault(const char* /*call*/, const char* /*path*/) { return 0; }
};

// The call, made through calls, again for as long as a signal interrupts it (a result below 0
// with EINTR).
template <typename Call>
auto Made(PosixCalls& calls, const char* name, const char* path, Call call) -> decltype(call()) {
    for (;;) {
        const int fault = calls.Fault(name, path);
        errno = fault;
        const auto result = fault != 0 ? decltype(call())(-1) : call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

// Closes the descriptor: 0, or -1 with errno. Interrupted is closed (Linux never reopens it).
int Closed(PosixCalls& calls, int fd);

// The platform's error for an errno value.
FsError FromErrno(int error);

// What a status says of a file, as FileSystem.h tells it.
FileInfo InfoFrom(const struct stat& info);

// The POSIX primitives made of these calls (PlatformFileSystem() is made of the real ones).
std::unique_ptr<FileSystem> PosixFileSystemOver(PosixCalls& calls);
