// Lutris installs each game in a folder of its own below its game folder (system.yml's
// system: game_path:), and names each Wine game's prefix in the game's configuration
// (games/<game>.yml's game: prefix:).
#include "Launchers.h"

#include <yaml-cpp/yaml.h>

namespace {

// The scalar at section: key: of a YAML text, or "".
std::string ValueAt(const std::string& text, const char* section, const char* key) {
    try {
        const YAML::Node root = YAML::Load(text);
        if (!root.IsMap())
            return {};
        const YAML::Node part = root[section];
        if (!part.IsMap())
            return {};
        const YAML::Node value = part[key];
        return value.IsScalar() ? value.as<std::string>() : std::string();
    } catch (const YAML::Exception&) {
        return {}; // not a text Lutris wrote
    }
}

} // namespace

void ReadLutris(LauncherPlaces& places) {
    const std::string& home = places.Home();
    if (home.empty())
        return;
    std::string text;
    for (const char* root :
         {"/.config/lutris", "/.local/share/lutris", "/.var/app/net.lutris.Lutris/config/lutris",
          "/.var/app/net.lutris.Lutris/data/lutris"}) {
        const std::string folder = home + root;
        if (places.ReadConfig(folder + "/system.yml", text)) {
            const std::string games = ValueAt(text, "system", "game_path");
            if (!games.empty())
                places.OfferEachIn(places.Expanded(games));
        }
        for (const std::string& game : places.EntriesIn(folder + "/games", ".yml")) {
            if (!places.ReadConfig(folder + "/games/" + game, text))
                continue;
            const std::string prefix = ValueAt(text, "game", "prefix");
            if (!prefix.empty())
                places.Offer(places.Expanded(prefix));
        }
    }
}
