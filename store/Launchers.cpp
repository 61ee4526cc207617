#include "Launchers.h"

#include "GameSearch.h"

const std::vector<Launcher>& Launchers() {
    static const std::vector<Launcher> launchers = {
        {"Steam", ReadSteam},
        {"Heroic", ReadHeroic},
        {"Lutris", ReadLutris},
        {"Bottles", ReadBottles},
        {"PortProton", ReadPortProton},
        {"CrossOver", ReadCrossOver},
        {"PlayOnLinux", ReadPlayOnLinux},
        {"Wine", ReadWine},
    };
    return launchers;
}

void LauncherPlaces::OfferEachIn(const std::string& folder, const std::string& below) {
    for (const std::string& name : EntriesIn(folder))
        Offer(folder + "/" + name + below);
}

void LauncherPlaces::OfferWineOrProton(const std::string& prefix) {
    if (!Offer(prefix) && !IsSystemFolder(prefix))
        Offer(prefix + "/pfx");
}

std::string LauncherPlaces::Expanded(const std::string& path) const {
    if (path == "~" || path.rfind("~/", 0) == 0)
        return home_ + path.substr(1);
    return path;
}
