// Heroic's prefixes: its default folder of prefixes (and the one below it that it uses for games
// on the default settings), the default prefix and folder of prefixes of its config.json
// ("defaultSettings"), and each game's prefix in GamesConfig/<game>.json ({"<game>":
// {"winePrefix": ...}}). A prefix run with Proton holds its Wine prefix in pfx.
#include "Launchers.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

Json Parsed(const std::string& text) {
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// The string at key of an object, or "".
std::string StringAt(const Json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void ReadSettings(LauncherPlaces& places, const std::string& text) {
    const Json config = Parsed(text);
    if (!config.is_object() || !config.contains("defaultSettings"))
        return;
    const Json& defaults = config["defaultSettings"];
    const std::string prefix = StringAt(defaults, "winePrefix");
    if (!prefix.empty())
        places.OfferWineOrProton(places.Expanded(prefix));
    const std::string prefixes = StringAt(defaults, "defaultWinePrefix");
    if (!prefixes.empty()) {
        places.OfferEachIn(places.Expanded(prefixes));
        places.OfferEachIn(places.Expanded(prefixes), "/pfx");
    }
}

void ReadGame(LauncherPlaces& places, const std::string& text) {
    const Json config = Parsed(text);
    if (!config.is_object())
        return;
    for (const auto& [game, settings] : config.items()) {
        const std::string prefix = StringAt(settings, "winePrefix");
        if (!prefix.empty())
            places.OfferWineOrProton(places.Expanded(prefix));
    }
}

} // namespace

void ReadHeroic(LauncherPlaces& places) {
    const std::string& home = places.Home();
    if (home.empty())
        return;
    for (const char* folder : {"/Games/Heroic/Prefixes", "/Games/Heroic/Prefixes/default"}) {
        places.OfferEachIn(home + folder);
        places.OfferEachIn(home + folder, "/pfx");
    }
    std::string text;
    for (const char* config :
         {"/.config/heroic", "/.var/app/com.heroicgameslauncher.hgl/config/heroic"}) {
        const std::string folder = home + config;
        if (places.ReadConfig(folder + "/config.json", text))
            ReadSettings(places, text);
        for (const std::string& game : places.EntriesIn(folder + "/GamesConfig", ".json")) {
            if (places.ReadConfig(folder + "/GamesConfig/" + game, text))
                ReadGame(places, text);
        }
    }
}
