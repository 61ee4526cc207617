// The search as the program and its tests use it: a GameSearch on threads of its own, and the
// halves of it alone.
#include "GameSearch.h"

#include "Launchers.h"
#include "SearchWalk.h"

#include <algorithm>

namespace {

class Collected : public SearchReport {
  public:
    void FoundPrefix(const std::string& prefix, const std::string&) override {
        if (std::find(Prefixes.begin(), Prefixes.end(), prefix) == Prefixes.end())
            Prefixes.push_back(prefix);
    }
    void FoundGame(const std::string& folder) override { Games.push_back(folder); }
    std::vector<std::string> Prefixes;
    std::vector<std::string> Games;
};

void WaitForTheEnd(SearchRun& run) {
    while (!run.WaitUntilDone(100))
        run.ReplaceHeldThreads();
}

std::size_t PlainWine() {
    return Launchers().size() - 1;
}

} // namespace

GameSearch::GameSearch(const SearchStart& start, const MountTable& mounts, SearchReport& report,
                       int threads)
    : run_(std::make_unique<SearchRun>(start, mounts, report, /*walking=*/true)) {
    run_->Begin(threads, /*readLaunchers=*/true);
}

GameSearch::~GameSearch() = default;

bool GameSearch::WaitUntilDone(int milliseconds) {
    return run_->WaitUntilDone(milliseconds);
}

void GameSearch::ReplaceHeldThreads() {
    run_->ReplaceHeldThreads();
}

std::vector<std::string> GameSearch::Stop() {
    return run_->Stop();
}

bool GameSearch::Busy() const {
    return run_->Busy();
}

void SearchPlayerPrefixes(const SearchStart& start, const MountTable& mounts,
                          SearchReport& report) {
    SearchRun run(start, mounts, report, /*walking=*/true);
    run.Begin(SearchThreads, /*readLaunchers=*/true);
    WaitForTheEnd(run);
}

std::vector<std::string> PlayerPrefixes(const SearchStart& start, const MountTable& mounts) {
    Collected found;
    SearchRun run(start, mounts, found, /*walking=*/false);
    run.Begin(1, /*readLaunchers=*/true); // one thread: in the launchers' order
    WaitForTheEnd(run);
    return found.Prefixes;
}

std::vector<std::string> FindGamesInPrefixes(const std::vector<std::string>& prefixes,
                                             const MountTable& mounts) {
    Collected found;
    SearchRun run({}, mounts, found, /*walking=*/true);
    for (const std::string& prefix : prefixes)
        run.Offer(prefix, PlainWine());
    run.Begin(SearchThreads, /*readLaunchers=*/false);
    WaitForTheEnd(run);
    std::sort(found.Games.begin(), found.Games.end());
    return found.Games;
}
