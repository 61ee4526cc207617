// Ends a start-up benchmark at the first paint of a window: prints the microseconds since the
// launcher's clock reading in YPL_BENCH_T0 and the peak resident memory in KiB, then quits.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// After windows.h: psapi needs its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

// The peak resident memory of this process, in KiB.
inline long PeakKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget* window) { window->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] { Report(); }); // after the paint is done and flushed
        }
        return false;
    }

  private:
    static void Report() {
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const char* start = std::getenv("YPL_BENCH_T0");
        std::printf("%lld %ld\n", start ? static_cast<long long>(now - std::atoll(start)) : -1LL,
                    PeakKiB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }
    bool seen_ = false;
};
