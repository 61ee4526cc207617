// Steam's own prefixes (steamapps/compatdata/*/pfx) in its three usual homes and in every library
// its libraryfolders.vdf lists, on whatever disk (a second disk, an SD card).
#include "GameFolder.h"
#include "GameSearch.h"
#include "Launchers.h"

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A quoted string of Valve's key-value text, whose opening quote is at at; at moves past it.
std::string QuotedAt(const std::string& vdf, std::size_t& at) {
    std::string text;
    for (++at; at < vdf.size() && vdf[at] != '"'; ++at) {
        if (vdf[at] == '\\' && at + 1 < vdf.size()) {
            ++at;
            text += vdf[at] == 'n' ? '\n' : vdf[at] == 't' ? '\t' : vdf[at];
        } else {
            text += vdf[at];
        }
    }
    ++at; // past the closing quote
    return text;
}

} // namespace

// Valve's key-value text: "key" "value" or "key" { ... }, quoted strings with backslash escapes,
// // comments. Today's list: "libraryfolders" { "N" { "path" "..." } }; before 2021:
// "LibraryFolders" { "N" "..." }.
std::vector<std::string> SteamLibraries(const std::string& vdf) {
    std::vector<std::string> libraries;
    int depth = 0;
    std::string key;
    bool haveKey = false;
    for (std::size_t at = 0; at < vdf.size();) {
        const char c = vdf[at];
        if (c == '{' || c == '}') {
            depth += c == '{' ? 1 : -1;
            haveKey = false;
            ++at;
        } else if (c == '/' && vdf.compare(at, 2, "//") == 0) {
            at = std::min(vdf.find('\n', at), vdf.size());
        } else if (c == '"') {
            std::string word = QuotedAt(vdf, at);
            if (!haveKey) {
                key = std::move(word);
                haveKey = true;
                continue;
            }
            if ((depth == 2 && SameIgnoringAsciiCase(key, "path")) ||
                (depth == 1 && AllDigits(key)))
                libraries.push_back(std::move(word));
            haveKey = false;
        } else {
            ++at;
        }
    }
    return libraries;
}

void ReadSteam(LauncherPlaces& places) {
    const std::string& home = places.Home();
    if (home.empty())
        return;
    std::string text;
    for (const char* steam : {"/.steam/steam", "/.local/share/Steam",
                              "/.var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        const std::string folder = home + steam;
        places.OfferEachIn(folder + "/steamapps/compatdata", "/pfx");
        for (const char* list : {"/steamapps/libraryfolders.vdf", "/config/libraryfolders.vdf"}) {
            if (places.ReadConfig(folder + list, text))
                for (const std::string& named : SteamLibraries(text)) {
                    const std::string library = places.Expanded(named);
                    if (!IsSystemFolder(library))
                        places.OfferEachIn(library + "/steamapps/compatdata", "/pfx");
                }
        }
    }
}
