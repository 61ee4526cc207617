// PlayOnLinux's prefixes: ~/.PlayOnLinux/wineprefix/*.
#include "Launchers.h"

void ReadPlayOnLinux(LauncherPlaces& places) {
    if (!places.Home().empty())
        places.OfferEachIn(places.Home() + "/.PlayOnLinux/wineprefix");
}
