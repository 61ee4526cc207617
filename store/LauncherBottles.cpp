// Bottles' bottles: each folder in its bottles folder (also Flatpak's), or, for a bottle kept
// elsewhere, the folder its bottle.yml names (Custom_Path: true, Path: <folder>).
#include "Launchers.h"

#include <yaml-cpp/yaml.h>

namespace {

// Where a bottle.yml says its bottle is kept, when not in the bottles folder; else "".
std::string CustomPath(const std::string& text) {
    try {
        const YAML::Node bottle = YAML::Load(text);
        if (!bottle.IsMap())
            return {};
        const YAML::Node custom = bottle["Custom_Path"];
        const YAML::Node path = bottle["Path"];
        if (!custom.IsScalar() || !custom.as<bool>(false) || !path.IsScalar())
            return {};
        return path.as<std::string>();
    } catch (const YAML::Exception&) {
        return {};
    }
}

} // namespace

void ReadBottles(LauncherPlaces& places) {
    const std::string& home = places.Home();
    if (home.empty())
        return;
    std::string text;
    for (const char* bottles : {"/.local/share/bottles/bottles",
                                "/.var/app/com.usebottles.bottles/data/bottles/bottles"}) {
        const std::string folder = home + bottles;
        for (const std::string& name : places.EntriesIn(folder)) {
            const std::string bottle = folder + "/" + name;
            if (places.ReadConfig(bottle + "/bottle.yml", text)) {
                const std::string custom = places.Expanded(CustomPath(text));
                if (!custom.empty() && custom[0] == '/')
                    places.Offer(custom);
            }
            places.Offer(bottle);
        }
    }
}
