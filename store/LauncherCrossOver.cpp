// CrossOver's bottles: ~/.cxoffice/*.
#include "Launchers.h"

void ReadCrossOver(LauncherPlaces& places) {
    if (!places.Home().empty())
        places.OfferEachIn(places.Home() + "/.cxoffice");
}
