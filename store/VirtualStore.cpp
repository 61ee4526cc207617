// The VirtualStore rule, and on Windows the folders it applies to, asked of the system as its
// known folders (never guessed from a drive letter or a language's folder names); the local
// application data is the one the player's data folder is in (PlayerHome.h).
#include "VirtualStore.h"

#include "GameFolder.h"
#include "PlayerHome.h"

#include <algorithm>

#ifdef _WIN32
#include "WindowsText.h"

#include <knownfolders.h>
#include <windows.h>
#endif

namespace {

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 3 && path.back() == '/')
        path.pop_back();
    return path;
}

bool Below(const std::string& path, const std::string& root) {
    return root.size() >= 3 && path.size() > root.size() && path[root.size()] == '/' &&
           SameIgnoringAsciiCase(std::string_view(path).substr(0, root.size()), root);
}

#ifdef _WIN32

// The full path, with its names as long names (a short name such as PROGRA~2 is the same
// folder to Windows); the working folder exists, the file may not.
std::string AbsoluteFromWorkingFolder(const std::string& relative) {
    if (IsAbsolutePath(relative))
        return WithSlashes(relative);
    std::wstring here(32768, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(DWORD(here.size()), here.data());
    if (length == 0 || length >= here.size())
        return {};
    here.resize(length);
    if (here.rfind(L"\\\\?\\", 0) == 0 && here.rfind(L"\\\\?\\UNC\\", 0) != 0)
        here.erase(0, 4); // a long working folder, entered as "\\?\C:\..."
    std::wstring full(32768, L'\0');
    const DWORD longLength = ::GetLongPathNameW(here.c_str(), full.data(), DWORD(full.size()));
    if (longLength > 0 && longLength < full.size())
        here.assign(full.data(), longLength);
    return JoinPath(WithSlashes(Utf8FromWide(here.c_str())), relative);
}

#endif

} // namespace

std::string VirtualStorePath(const std::string& absolute, const std::vector<std::string>& roots,
                             const std::string& localAppData) {
    const std::string path = WithSlashes(absolute);
    if (localAppData.empty() || path.size() < 3 || path[1] != ':' || path[2] != '/')
        return {}; // only a path on a drive is redirected
    const bool redirected = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return Below(path, WithSlashes(root));
    });
    return redirected ? WithSlashes(localAppData) + "/VirtualStore" + path.substr(2)
                      : std::string();
}

std::string VirtualStoreCopy(const std::string& relative) {
#ifdef _WIN32
    const std::vector<std::string> roots = {
        KnownFolder(FOLDERID_ProgramFiles), KnownFolder(FOLDERID_ProgramFilesX86),
        KnownFolder(FOLDERID_ProgramData), KnownFolder(FOLDERID_Windows)};
    return VirtualStorePath(AbsoluteFromWorkingFolder(relative), roots, PlayerLocalAppData());
#else
    (void)relative;
    return {};
#endif
}
