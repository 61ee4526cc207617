#include "GameFolder.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

FileProblem ProblemOf(int error) {
    switch (error) {
    case 0:
        return FileProblem::None;
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return FileProblem::NoPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FileProblem::DiskFull;
    case EISDIR:
    case ENXIO:
    case ENODEV:
        return FileProblem::NotRegularFile;
    case ELOOP:
        return FileProblem::LinkLoop;
    case ENAMETOOLONG:
        return FileProblem::NameTooLong;
    default:
        return FileProblem::IoError;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

// 0 when the name exists (as itself, not what a link points to), else the errno.
int LookUp(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? 0 : errno;
}

// The first name in the folder, in sorted order, that matches ignoring case (empty if none);
// 0, or the errno that kept the folder from being listed.
int MatchIgnoringCase(const std::string& folder, const std::string& name, std::string& match) {
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return errno;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(listing)) {
        if (SameIgnoringAsciiCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    match = matches.empty() ? std::string() : *std::min_element(matches.begin(), matches.end());
    return 0;
}

} // namespace

GamePath LookUpGamePath(const std::string& relative) {
    GamePath result;
    if (LookUp(relative) == 0) {
        result.Path = relative; // the usual case costs no folder listing
        return result;
    }
    std::string& found = result.Path;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        std::string match;
        const int missing = name.empty() ? 0 : LookUp(JoinPath(found, name));
        if (missing != 0 && result.Problem == FileProblem::None) {
            const int error = MatchIgnoringCase(found, name, match);
            // A folder that is there but cannot be listed may hold the name in another case.
            if (error != 0 && error != ENOENT && error != ENOTDIR) {
                result.Problem = error == EACCES ? FileProblem::FolderUnlistable : ProblemOf(error);
                result.Subject = found.empty() ? "." : found;
            }
        }
        found = JoinPath(found, match.empty() ? name : match);
        start = end + 1;
    }
    return result;
}

std::string WhereLookupFails(const std::string& path, int error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat info;
        if (::stat(part.c_str(), &info) != 0 && errno == error)
            return part;
    }
    return path;
}

namespace {

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

GameFolderLack WhatGameFolderLacks(const std::string& folder) {
    if (!IsFolder(FindGamePath(JoinPath(folder, "rec"))))
        return GameFolderLack::RecFolder;
    struct stat info;
    if (::stat(FindGamePath(JoinPath(folder, "rec/ypl.cfg")).c_str(), &info) == 0 ||
        IsFolder(FindGamePath(JoinPath(folder, "manual"))))
        return GameFolderLack::Nothing;
    return GameFolderLack::SettingsFileOrManual;
}
