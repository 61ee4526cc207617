// The platform's file system with every primitive the store calls written down, in order, with
// the path it was about (an open file's path stands for its handle); and a chosen call can be
// made to fail or to report something else. For the properties of a save that leave nothing on
// disk to look at afterwards: what was synced, and in which order.
#pragma once

#include "FileSystem.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FsCall {
    std::string Name; // the primitive, "Sync"
    std::string Path; // the file or folder it was about
};

class WatchedFileSystem : public FileSystem {
  public:
    std::vector<FsCall> Calls;
    // Asked before each call: an error to fail it with instead, or FsError::None to let it run.
    std::function<FsError(const FsCall&)> Fault = [](const FsCall&) { return FsError::None; };
    // What a faulted TakeProperties says it could not give.
    Property FaultedProperty = Property::Owner;
    // Asked after a successful Info: may change what the call reports.
    std::function<void(const FsCall&, FileInfo&)> Alter = [](const FsCall&, FileInfo&) {};

    // The position of the first call with this name whose path begins with the given text, or
    // -1 when there is none.
    int find(const std::string& name, const std::string& pathStart = {}) const {
        for (std::size_t i = 0; i < Calls.size(); ++i)
            if (Calls[i].Name == name && Calls[i].Path.rfind(pathStart, 0) == 0)
                return int(i);
        return -1;
    }

    FsError Status(const std::string& path, Links links, FileInfo& info) override {
        return call("Status", path, [&] { return real_.Status(path, links, info); });
    }
    FsError ReadLink(const std::string& path, std::string& target) override {
        return call("ReadLink", path, [&] { return real_.ReadLink(path, target); });
    }
    FsError List(const std::string& folder, std::vector<std::string>& names) override {
        return call("List", folder, [&] { return real_.List(folder, names); });
    }
    FsError MayWrite(const std::string& path) override {
        return call("MayWrite", path, [&] { return real_.MayWrite(path); });
    }
    FsError MakeFolder(const std::string& path) override {
        return call("MakeFolder", path, [&] { return real_.MakeFolder(path); });
    }
    FsError EnterFolder(const std::string& folder) override {
        return call("EnterFolder", folder, [&] { return real_.EnterFolder(folder); });
    }
    FsError Remove(const std::string& path) override {
        return call("Remove", path, [&] { return real_.Remove(path); });
    }
    FsError Replace(const std::string& from, const std::string& to) override {
        return call("Replace", to, [&] { return real_.Replace(from, to); });
    }
    FsError Link(const std::string& existing, const std::string& name) override {
        return call("Link", name, [&] { return real_.Link(existing, name); });
    }
    FsError OpenToRead(const std::string& path, Handle& file) override {
        return open("OpenToRead", path, file, [&] { return real_.OpenToRead(path, file); });
    }
    FsError OpenToRewrite(const std::string& path, Handle& file) override {
        return open("OpenToRewrite", path, file, [&] { return real_.OpenToRewrite(path, file); });
    }
    FsError CreateUnique(std::string& name, Handle& file) override {
        return open("CreateUnique", name, file, [&] { return real_.CreateUnique(name, file); });
    }
    FsError CreateNew(const std::string& path, Handle& file) override {
        return open("CreateNew", path, file, [&] { return real_.CreateNew(path, file); });
    }
    FsError Info(Handle file, FileInfo& info) override {
        const FsCall called{"Info", paths_[file]};
        const FsError error =
            call(called.Name, called.Path, [&] { return real_.Info(file, info); });
        if (error == FsError::None)
            Alter(called, info);
        return error;
    }
    FsError Read(Handle file, std::size_t limit, std::string& bytes) override {
        return call("Read", paths_[file], [&] { return real_.Read(file, limit, bytes); });
    }
    FsError WriteFromStart(Handle file, const std::string& bytes, std::size_t& done) override {
        done = 0;
        return call("WriteFromStart", paths_[file],
                    [&] { return real_.WriteFromStart(file, bytes, done); });
    }
    FsError Reserve(Handle file, std::size_t size) override {
        return call("Reserve", paths_[file], [&] { return real_.Reserve(file, size); });
    }
    FsError Truncate(Handle file, std::size_t size) override {
        return call("Truncate", paths_[file], [&] { return real_.Truncate(file, size); });
    }
    FsError Sync(Handle file) override {
        return call("Sync", paths_[file], [&] { return real_.Sync(file); });
    }
    // A close that fails has closed the handle all the same, as the system's does (Linux's
    // when interrupted): none is left open behind it, which on Windows would hold the file.
    FsError Close(Handle file) override {
        const std::string path = paths_[file];
        paths_.erase(file);
        Calls.push_back({"Close", path});
        const FsError fault = Fault(Calls.back());
        const FsError closed = real_.Close(file);
        return fault != FsError::None ? fault : closed;
    }
    FsError TakeProperties(const std::string& from, Handle to, Property& which) override {
        which = FaultedProperty;
        return call("TakeProperties", paths_[to],
                    [&] { return real_.TakeProperties(from, to, which); });
    }
    FsError TakeNewFileProperties(Handle file) override {
        return call("TakeNewFileProperties", paths_[file],
                    [&] { return real_.TakeNewFileProperties(file); });
    }
    std::uint64_t FileSizeLimit() override { return real_.FileSizeLimit(); }
    FsError OpenLockFile(const std::string& path, const std::string& like,
                         Handle& handle) override {
        return open("OpenLockFile", path, handle,
                    [&] { return real_.OpenLockFile(path, like, handle); });
    }
    FsError OwnerOf(const std::string& path, std::string& owner) override {
        return call("OwnerOf", path, [&] { return real_.OwnerOf(path, owner); });
    }
    FsError OpenFolder(const std::string& folder, Handle& handle) override {
        return open("OpenFolder", folder, handle, [&] { return real_.OpenFolder(folder, handle); });
    }
    FsError TryLock(Handle handle) override {
        return call("TryLock", paths_[handle], [&] { return real_.TryLock(handle); });
    }
    FsError SyncFolder(Handle folder) override {
        return call("SyncFolder", paths_[folder], [&] { return real_.SyncFolder(folder); });
    }

  private:
    template <typename Real>
    FsError call(const std::string& name, const std::string& path, Real real) {
        Calls.push_back({name, path});
        const FsError fault = Fault(Calls.back());
        return fault != FsError::None ? fault : real();
    }
    template <typename Real>
    FsError open(const char* name, const std::string& path, Handle& handle, Real real) {
        const FsError error = call(name, path, real);
        if (error == FsError::None)
            paths_[handle] = path; // after CreateUnique, the name it was given
        return error;
    }

    FileSystem& real_ = PlatformFileSystem();
    std::map<Handle, std::string> paths_;
};
