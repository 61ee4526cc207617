/*
 * Resolves names in a folder tree whatever the ASCII case of their letters, through a FileSystem
 * that the caller passes in. An exact lookup comes first; only when it fails is the path rebuilt
 * component by component, listing a folder where a name is missing. The check for a game folder
 * builds on that lookup, and the path helpers work on the text alone. Nothing is kept between
 * calls.
 */
#include "GameFolder.h"

#include <algorithm>
#include <vector>

// An empty folder adds no slash, since "/rec" would begin at the root instead of the working
// folder.
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    return (!path.empty() && slash(path[0])) ||
           (path.size() >= 3 && path[1] == ':' && slash(path[2]));
#else
    return !path.empty() && path[0] == '/';
#endif
}

bool IsWithin(const std::string& path, const std::string& folder) {
    // The slash after the prefix keeps "games/ypl2" from counting as within "games/ypl".
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // Sizes are compared first because std::equal reads as many characters of b as a has. Bytes
    // outside A to Z must match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

namespace {

// None when the name exists (as itself, not what a link points to).
FsError LookUp(FileSystem& fs, const std::string& path) {
    FileInfo info;
    // Stopping at links lets a dangling link count as existing, so its name is kept.
    return fs.Status(path, FileSystem::Links::Stop, info);
}

// The first name in the folder, in sorted order, that matches ignoring case (empty if none), or
// the error that kept the folder from being listed.
FsError MatchIgnoringCase(FileSystem& fs, const std::string& folder, const std::string& name,
                          std::string& match) {
    std::vector<std::string> names;
    if (const FsError error = fs.List(folder, names); error != FsError::None)
        return error;
    match.clear();
    for (const std::string& candidate : names) {
        // Taking the smallest match makes the result independent of listing order: "REC" wins over
        // "Rec", as capitals sort first.
        if (SameIgnoringAsciiCase(candidate, name) && (match.empty() || candidate < match))
            match = candidate;
    }
    return FsError::None;
}

bool IsFolder(FileSystem& fs, const std::string& path) {
    FileInfo info;
    return fs.Status(path, FileSystem::Links::Follow, info) == FsError::None &&
           info.Kind == FileKind::Folder;
}

} // namespace

std::string LookUpGamePath(const std::string& relative, FileReport& report, FileSystem& fs) {
    if (LookUp(fs, relative) == FsError::None)
        return relative; // the usual case costs no folder listing
    std::string found;
    std::size_t start = 0;
    // With "<=", a trailing slash gets one more round with an empty name, so "rec/" keeps its
    // slash.
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        const std::string name = relative.substr(start, end - start);
        // In "/a/b" the first component is empty; joining it would lose the root.
        if (start == 0 && !relative.empty() && relative[0] == '/') { // from the root
            found = "/";
            start = end + 1;
            continue;
        }
        std::string match;
        const bool missing = !name.empty() && LookUp(fs, JoinPath(found, name)) != FsError::None;
        // Once the report holds a problem, no more folders are listed and the remaining names stay
        // as given.
        if (missing && report.Problem == FileProblem::None) {
            const FsError error = MatchIgnoringCase(fs, found, name, match);
            // A folder that is there but cannot be listed may hold the name in another case.
            if (error != FsError::None && error != FsError::NotFound)
                FailWithSystemError(report, FsOperation::Looking, error,
                                    found.empty() ? "." : found);
        }
        found = JoinPath(found, match.empty() ? name : match);
        start = end + 1;
    }
    return found;
}

std::string FindGamePath(const std::string& relative, FileSystem& fs) {
    FileReport ignored;
    return LookUpGamePath(relative, ignored, fs);
}

std::string WhereLookupFails(const std::string& path, FsError error, FileSystem& fs) {
    // Starting at 1 skips a leading slash: "/a/b/c" tries "/a", then "/a/b". The full path is the
    // fallback and is not tried itself.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        FileInfo info;
        if (fs.Status(path.substr(0, slash), FileSystem::Links::Follow, info) == error)
            return path.substr(0, slash);
    }
    return path;
}

bool IsSettingsFolderName(std::string_view name) {
    return SameIgnoringAsciiCase(name, "rec");
}

// "rec" is checked first, so its absence is reported even when "manual" exists. Links to folders
// count as folders.
GameFolderLack WhatGameFolderLacks(const std::string& folder, FileSystem& fs) {
    if (!IsFolder(fs, FindGamePath(JoinPath(folder, "rec"), fs)))
        return GameFolderLack::RecFolder;
    FileInfo info;
    if (fs.Status(FindGamePath(JoinPath(folder, "rec/ypl.cfg"), fs), FileSystem::Links::Follow,
                  info) == FsError::None ||
        IsFolder(fs, FindGamePath(JoinPath(folder, "manual"), fs)))
        return GameFolderLack::Nothing;
    return GameFolderLack::SettingsFileOrManual;
}
