// The launchers whose prefixes the search looks in: each has a reader of its own (one small file,
// Launcher<Name>.cpp) that says where the launcher keeps prefixes, from its usual folders and its
// own configuration files read by their real structure. A new launcher is a new reader and a row
// in the table (Launchers.cpp).
#pragma once

#include <string>
#include <vector>

// What a reader is given: the player's places, and where to offer what it finds. Every folder
// and file is reached through the search's guard (SearchGuard.h); a path that is a system folder
// is never a prefix nor a folder of prefixes.
class LauncherPlaces {
  public:
    virtual ~LauncherPlaces() = default;

    const std::string& Home() const { return home_; }
    const std::string& WinePrefix() const { return winePrefix_; }

    // A candidate: kept (and walked) when it holds a drive_c that is a folder, not a link. True
    // when it is a prefix, found now or before.
    virtual bool Offer(const std::string& prefix) = 0;
    // The folders in a folder (links to one count) or, with an ending, the regular files with
    // that ending; sorted.
    virtual std::vector<std::string> EntriesIn(const std::string& folder,
                                               const std::string& ending = {}) = 0;
    // A configuration file's text; false where there is none to read.
    virtual bool ReadConfig(const std::string& path, std::string& text) = 0;

    // Each folder in the folder (with below added) offered.
    void OfferEachIn(const std::string& folder, const std::string& below = {});
    // A prefix run with Wine, or with Proton, which keeps its Wine prefix in pfx.
    void OfferWineOrProton(const std::string& prefix);
    // A path as the launchers' files write it; "~" is the home.
    std::string Expanded(const std::string& path) const;

  protected:
    LauncherPlaces(std::string home, std::string winePrefix)
        : home_(std::move(home)), winePrefix_(std::move(winePrefix)) {}

  private:
    std::string home_;
    std::string winePrefix_;
};

struct Launcher {
    const char* Name; // as the list of games shows it
    void (*Read)(LauncherPlaces& places);
};

// Every launcher, in the order in which their names are preferred for a prefix that several
// lead to: those that name their prefixes themselves before the plain Wine folders.
const std::vector<Launcher>& Launchers();

void ReadSteam(LauncherPlaces& places);
void ReadHeroic(LauncherPlaces& places);
void ReadLutris(LauncherPlaces& places);
void ReadBottles(LauncherPlaces& places);
void ReadPortProton(LauncherPlaces& places);
void ReadCrossOver(LauncherPlaces& places);
void ReadPlayOnLinux(LauncherPlaces& places);
void ReadWine(LauncherPlaces& places);
