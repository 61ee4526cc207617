// The player's home and the program's own folders in it, as each platform's rules place them:
// the XDG base folders on Linux, the folders Windows names in the environment (else knows by
// their ids) on Windows.
#include "PlayerHome.h"

#include <cstdlib>

#ifdef _WIN32
#include "WindowsText.h"

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string OwnFolderIn(const std::string& base) {
    return base.empty() ? base : base + "/yplconfig";
}

#ifdef _WIN32

std::string WithSlashes(std::string folder) {
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

// A folder the system names in the environment, as UTF-8 with "/".
std::string FolderInEnvironment(const wchar_t* variable) {
    const wchar_t* value = ::_wgetenv(variable);
    return value && *value ? WithSlashes(Utf8FromWide(value)) : std::string();
}

#else

bool UsableHome(const char* home) {
    struct stat info;
    return home && home[0] == '/' &&
           std::string(home).find_first_not_of('/') != std::string::npos &&
           ::stat(home, &info) == 0 && S_ISDIR(info.st_mode);
}

// An XDG base folder: the variable when it holds an absolute path, else the default below the
// home.
std::string BaseFolder(const char* variable, const char* belowHome) {
    const char* set = std::getenv(variable);
    if (set && set[0] == '/')
        return set;
    const std::string home = PlayerHome();
    return home.empty() ? std::string() : home + belowHome;
}

#endif

} // namespace

#ifdef _WIN32

std::string KnownFolder(const GUID& id) {
    wchar_t* found = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found) == S_OK)
        folder = WithSlashes(Utf8FromWide(found));
    ::CoTaskMemFree(found);
    return folder;
}

std::string PlayerHome() {
    return FolderInEnvironment(L"USERPROFILE");
}

std::string PlayerLocalAppData() {
    const std::string set = FolderInEnvironment(L"LOCALAPPDATA");
    return set.empty() ? KnownFolder(FOLDERID_LocalAppData) : set;
}

std::string PlayerDataFolder() {
    return OwnFolderIn(PlayerLocalAppData());
}

std::string PlayerConfigFolder() {
    return OwnFolderIn(FolderInEnvironment(L"APPDATA"));
}

#else

std::string PlayerHome() {
    const char* home = std::getenv("HOME");
    if (UsableHome(home))
        return home;
    const passwd* account = ::getpwuid(::getuid());
    return account && UsableHome(account->pw_dir) ? account->pw_dir : std::string();
}

std::string PlayerDataFolder() {
    return OwnFolderIn(BaseFolder("XDG_DATA_HOME", "/.local/share"));
}

std::string PlayerConfigFolder() {
    return OwnFolderIn(BaseFolder("XDG_CONFIG_HOME", "/.config"));
}

#endif
