// PortProton keeps its prefixes in data/prefixes of its own folder, which its PortProton.conf
// names (its first line that holds a path); else in one of its usual places.
#include "GameSearch.h"
#include "Launchers.h"

#include <algorithm>

namespace {

std::string Trimmed(const std::string& text) {
    const char* const space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::string FirstPathIn(const std::string& text) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = Trimmed(text.substr(start, end - start));
        if (line.find('/') != std::string::npos)
            return line;
        start = end + 1;
    }
    return {};
}

} // namespace

void ReadPortProton(LauncherPlaces& places) {
    const std::string& home = places.Home();
    if (home.empty())
        return;
    std::vector<std::string> folders;
    std::string text;
    if (places.ReadConfig(home + "/.config/PortProton.conf", text)) {
        const std::string named = places.Expanded(FirstPathIn(text));
        if (!named.empty() && !IsSystemFolder(named))
            folders.push_back(named);
    }
    for (const char* folder : {"/PortProton", "/.local/share/PortWINE/PortProton",
                               "/.var/app/ru.linux_gaming.PortProton"})
        folders.push_back(home + folder);
    for (const std::string& folder : folders)
        places.OfferEachIn(folder + "/data/prefixes");
}
