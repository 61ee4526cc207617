// Any bytes as Steam's libraryfolders.vdf: no crash, and the libraries read, written back as Steam
// writes the file today, read back as the same libraries in the same order.
#include "GameSearch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c == '\n'   ? std::string("\\n")
                  : c == '\t' ? std::string("\\t")
                              : std::string(1, c);
    }
    return quoted + '"';
}

std::string Written(const std::vector<std::string>& libraries) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i)
        vdf += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t" + Quoted(libraries[i]) +
               "\n\t}\n";
    return vdf + "}\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> libraries =
        SteamLibraries(std::string(reinterpret_cast<const char*>(data), size));
    if (SteamLibraries(Written(libraries)) != libraries) {
        std::fprintf(stderr, "%zu libraries do not read back\n", libraries.size());
        std::abort();
    }
    return 0;
}
