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
#include <sys/resource.h>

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
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("%lld %ld\n", start ? static_cast<long long>(now - std::atoll(start)) : -1LL,
                    usage.ru_maxrss);
        QCoreApplication::exit(0);
    }
    bool seen_ = false;
};
