// yplconfig-search's work: the search and the remembered folder, each told as it is known on its
// own pipe (SearchRecords.h), and, when the program asks through the other, what was not
// searched. Whatever never answers holds a thread of this process, never the program; the
// process then ends without waiting for that thread.
#include "GameSearch.h"
#include "PlayerHome.h"
#include "SearchGuard.h"
#include "SearchRecords.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int LookEveryMs = 50; // how often the process looks for the program's asking

// The records, each written whole as it happens, from any of the process's threads.
class RecordWriter : public SearchReport {
  public:
    void Looking(const std::string& place) override { Write(SearchRecord::Looking, place); }
    void FoundPrefix(const std::string& prefix, const std::string& launcher) override {
        Write(SearchRecord::Prefix, launcher + prefix);
    }
    void PrefixSearched(const std::string& prefix) override {
        Write(SearchRecord::PrefixSearched, prefix);
    }
    void FoundGame(const std::string& folder) override { Write(SearchRecord::Game, folder); }
    void AllSearched() override { Write(SearchRecord::Done, {}); }

    void Write(SearchRecord kind, const std::string& path) {
        std::string record(1, char(kind));
        record += path;
        record += '\0';
        const std::lock_guard<std::mutex> held(lock_);
        for (std::size_t done = 0; done < record.size();) {
            const ssize_t wrote =
                ::write(STDOUT_FILENO, record.data() + done, record.size() - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                return; // the program no longer listens
            done += std::size_t(wrote);
        }
    }

  private:
    std::mutex lock_;
};

// What the remembered folder's check shares with the thread it runs on, which may outlive the
// process's main work (a folder that never answers).
struct Remembered {
    Remembered(std::string folder, const MountTable& mounts, const std::string& home)
        : Folder(std::move(folder)), Guard(mounts, home) {}
    const std::string Folder;
    const SearchGuard Guard;
    RecordWriter* Records = nullptr;
    std::atomic<bool> Told{false};
    std::atomic<bool> Ended{false};

    // The answer, the mount table asked before any name of it is touched.
    void Check() {
        bool keptOut = false;
        const GameFolderLack lack = Guard.GameFolderLacks(Folder, &keptOut);
        const SearchRecord answer = keptOut ? SearchRecord::RememberedUnchecked
                                    : lack == GameFolderLack::Nothing
                                        ? SearchRecord::RememberedIsGame
                                        : SearchRecord::RememberedIsNot;
        if (answer == SearchRecord::RememberedIsGame || !Told.exchange(true))
            Records->Write(answer, Folder); // a game comes through even after the moment
        Told = true;
        Ended = true;
    }
    void Unchecked() {
        if (!Told.exchange(true))
            Records->Write(SearchRecord::RememberedUnchecked, Folder);
    }
};

// The program asks by closing or writing to the standard input, a pipe it holds; any other
// standard input asks nothing.
bool CanAsk() {
    struct stat info;
    return ::fstat(STDIN_FILENO, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool Asked(bool canAsk, int waitMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, canAsk ? 1 : 0, waitMs) > 0 && canAsk;
}

} // namespace

int RunGameSearchProcess(const std::string& remembered) {
    std::signal(SIGPIPE, SIG_IGN); // a program gone away is a failed write, not an end
    static RecordWriter records;   // also for a thread still held when the process ends
    const std::string home = PlayerHome();
    const char* winePrefix = std::getenv("WINEPREFIX");
    const auto start = std::chrono::steady_clock::now();
    const MountTable mounts = MountTable::OfThisProcess(); // read once, for both

    std::shared_ptr<Remembered> last;
    std::thread check;
    if (!remembered.empty()) {
        last = std::make_shared<Remembered>(remembered, mounts, home);
        last->Records = &records;
        check = std::thread([last] { last->Check(); });
    }
    GameSearch search({home, winePrefix ? winePrefix : ""}, mounts, records);
    const bool canAsk = CanAsk();
    for (;;) {
        const bool done = search.WaitUntilDone(0);
        if (done && (!last || last->Told))
            break;
        if (last && std::chrono::steady_clock::now() - start >=
                        std::chrono::milliseconds(RememberedAnswerMs))
            last->Unchecked();
        if (Asked(canAsk, LookEveryMs)) {
            const std::vector<std::string> unsearched = search.Stop();
            if (last)
                last->Unchecked();
            for (const std::string& place : unsearched)
                records.Write(SearchRecord::NotSearched, place);
            records.Write(SearchRecord::Stopped, {});
            break;
        }
        search.ReplaceHeldThreads();
    }
    if (check.joinable()) {
        if (last->Ended)
            check.join();
        else
            check.detach();
    }
    if (search.Busy() || (last && !last->Ended))
        std::_Exit(0); // a thread waits for a folder that never answers: not for it
    return 0;
}
