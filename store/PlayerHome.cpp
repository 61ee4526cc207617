#include "PlayerHome.h"

#include <cstdlib>

#ifdef _WIN32

#include <windows.h>

namespace {

// A folder the system names in the environment, as UTF-8 with "/".
std::string KnownFolder(const wchar_t* variable) {
    const wchar_t* value = ::_wgetenv(variable);
    if (!value || !*value)
        return {};
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    std::string folder(std::size_t(length - 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, value, -1, folder.data(), length, nullptr, nullptr);
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    return folder;
}

std::string OwnFolderIn(const std::string& base) {
    return base.empty() ? base : base + "/yplconfig";
}

} // namespace

std::string PlayerHome() {
    return KnownFolder(L"USERPROFILE");
}

std::string PlayerDataFolder() {
    return OwnFolderIn(KnownFolder(L"LOCALAPPDATA"));
}

std::string PlayerConfigFolder() {
    return OwnFolderIn(KnownFolder(L"APPDATA"));
}

#else

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

std::string OwnFolderIn(const std::string& base) {
    return base.empty() ? base : base + "/yplconfig";
}

} // namespace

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
