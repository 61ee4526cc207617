// The POSIX primitives over system calls that a test fails one at a time, below the translation
// of errno (PosixCalls.h): the real primitives, the real translation, a chosen call failing with
// the errno the system would give.
#pragma once

#include "PosixCalls.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>

class FaultyCalls : public PosixCalls {
  public:
    // Asked before each call with its name and path: the errno to fail it with, or 0.
    std::function<int(const std::string& call, const std::string& path)> Failing =
        [](const std::string&, const std::string&) { return 0; };
    int Asked = 0; // calls made (or failed) so far

    int Fault(const char* call, const char* path) override {
        ++Asked;
        return Failing(call, path);
    }
};

// Every call interrupted once (EINTR) before it goes through, as a storm of signals would.
inline std::function<int(const std::string&, const std::string&)> EveryCallInterruptedOnce() {
    auto interrupted = std::make_shared<bool>(false);
    return [interrupted](const std::string&, const std::string&) {
        *interrupted = !*interrupted;
        return *interrupted ? EINTR : 0;
    };
}

// The nth call of that name about a path beginning so (0: the first) fails with the error.
inline std::function<int(const std::string&, const std::string&)>
FailingCall(const std::string& name, const std::string& pathStart, int error, int nth = 0) {
    auto seen = std::make_shared<int>(0);
    return [=](const std::string& call, const std::string& path) {
        if (call != name || path.rfind(pathStart, 0) != 0)
            return 0;
        return (*seen)++ == nth ? error : 0;
    };
}
