// Plain Wine prefixes: $WINEPREFIX, ~/.wine, winetricks' ~/.local/share/wineprefixes/* and the
// player's own ~/Games/* (a prefix there, or one level down).
#include "Launchers.h"

void ReadWine(LauncherPlaces& places) {
    places.Offer(places.WinePrefix());
    const std::string& home = places.Home();
    if (home.empty())
        return;
    places.Offer(home + "/.wine");
    places.OfferEachIn(home + "/.local/share/wineprefixes");
    for (const std::string& game : places.EntriesIn(home + "/Games")) {
        const std::string folder = home + "/Games/" + game;
        if (!places.Offer(folder))
            places.OfferEachIn(folder);
    }
}
