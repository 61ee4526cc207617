// LoadSetting and SaveSetting next to their floors on the same bytes (a plain read; a plain
// write, fsync and rename), in interleaved pairs: each pair times a batch of the call and then a
// batch of its floor, so that what drifts on the machine (other work, the disk's writeback)
// falls on both alike, and the figure is the median of the pairs' ratios. Everything happens in
// a scratch game folder that is removed at the end. Usage: store_bench [pairs]
#include "Setting.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Batch = 50; // calls timed at once: a save takes tens of microseconds

// A game folder of its own as the working folder, removed again however the run ends normally.
class ScratchGame {
  public:
    ScratchGame() {
        char folder[] = "/tmp/yplconfig-bench-XXXXXX";
        if (!::mkdtemp(folder) || ::chdir(folder) != 0 || ::mkdir("rec", 0755) != 0)
            std::abort();
        path_ = folder;
    }
    ~ScratchGame() {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchGame(const ScratchGame&) = delete;
    ScratchGame& operator=(const ScratchGame&) = delete;

  private:
    std::string path_;
};

double NanosecondsPerCall(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Batch; ++i)
        call();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count() / Batch;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints one line: the call's and the floor's median times and their pairs' ratio.
void Compare(const char* what, const std::function<void()>& call, const char* floorName,
             const std::function<void()>& floor, int pairs) {
    call(); // warm the caches once for both
    floor();
    std::vector<double> calls, floors, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        calls.push_back(NanosecondsPerCall(call));
        floors.push_back(NanosecondsPerCall(floor));
        ratios.push_back(calls.back() / floors.back());
    }
    std::printf("  %s %8.0f ns, %-24s %8.0f ns, ratio %.2f (%.2f .. %.2f)   target <= 2\n", what,
                Median(calls), floorName, Median(floors), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

void PlainRead() {
    char buffer[4096];
    std::FILE* file = std::fopen(SettingFilePath, "rb");
    if (!file || std::fread(buffer, 1, sizeof buffer, file) == 0)
        std::abort();
    std::fclose(file);
}

void PlainReplace(const std::string& text) {
    const int fd = ::open("rec/ypl.cfg.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()) ||
        ::fsync(fd) != 0 || ::close(fd) != 0 || ::rename("rec/ypl.cfg.new", SettingFilePath) != 0)
        std::abort();
}

} // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    ScratchGame game;
    Setting = SettingRecord{};
    SettingFile file;
    if (!SaveSetting(file) || !LoadSetting(file))
        return 1;
    std::string text; // the bytes SaveSetting writes for the same record
    ComposeSetting(Setting, text);

    std::printf("Settings store next to its floors (%d interleaved pairs of %d calls; median, "
                "ratio's min .. max):\n",
                pairs, Batch);
    Compare(
        "LoadSetting", [&] { LoadSetting(file); }, "plain read", PlainRead, pairs);
    Compare(
        "SaveSetting", [&] { SaveSetting(file); }, "plain write+fsync+rename",
        [&] { PlainReplace(text); }, pairs);
    return 0;
}
