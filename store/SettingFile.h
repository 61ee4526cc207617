// The settings file as one run knows it: where it was found in the game's folder (or, on
// Windows, the VirtualStore copy that the game reads instead), what it held when this run last
// loaded or saved it (a save replaces only that), and what the last load and save found. A file
// that another program kept from the load for a while is read again before any save writes
// over it. The program's windows share one; a test or a second game folder has its own.
#pragma once

#include "FileReport.h"
#include "FileSystem.h"
#include "SafeReplace.h"
#include "SettingFormat.h"

#include <functional>
#include <string>

// How one save may wait for another program's save, and what it tells of its steps.
struct SaveControl {
    // Asked again and again while another program holds the save's lock (false gives up, and
    // the save fails as Busy; without it, a save does not wait for the lock) or, for a moment, the
    // file (false gives up at once: InUse).
    std::function<bool()> KeepWaiting;
    std::function<void(SaveStep)> OnStep;
};

class SettingFile {
  public:
    explicit SettingFile(FileSystem& fs = PlatformFileSystem(),
                         std::string relative = SettingFilePath);

    bool Load(SettingRecord& record);
    // Refused while the file awaits reading (Unread), and while another load or save of this
    // file is under way (Busy): the waits of both let the caller's window go on meanwhile.
    bool Save(const SettingRecord& record, const SaveControl& control = {});
    // The player agreed to replace the file that the last save found changed: the next save
    // replaces that one (and still no other).
    void AgreeToReplaceChanged();

    // The file is there, but the last load could not read it for a cause that passes by itself:
    // another program held it (on Windows the game holds it without sharing while it runs), the
    // disk did not give its bytes at that moment. Until it is read, every save refuses.
    bool AwaitsReading() const { return awaitsReading_; }
    // That file tried again as the load tried it, into the record; the load's report says what
    // it found. keepWaiting is asked while another program holds the file, as for a save: false
    // at once makes it a single try that never waits. False, with nothing tried, when no file
    // awaits reading or a load or save is under way.
    bool ReadAgain(SettingRecord& record, const std::function<bool()>& keepWaiting);
    // A load or save of this file is under way, waiting: no other may start meanwhile.
    bool Busy() const { return busy_; }

    const FileReport& LoadReport() const { return load_; }
    const FileReport& SaveReport() const { return save_; }
    // The file as the last load or save found it, relative to the game's folder (the VirtualStore
    // copy is absolute).
    const std::string& Found() const { return found_; }

  private:
    // What a path held when this run saw it: a save replaces the file only where it still
    // holds that, at that path.
    struct Seen {
        std::string Path;
        FileState State;
    };

    bool LoadThrough(FileSystem& fs, SettingRecord& record);
    // The VirtualStore copy where there is one, which the game reads first; else the file
    // found.
    std::string FileTheGameReads(FileSystem& fs, const std::string& found) const;
    // Where a save writes: that copy, or one Windows would make for the game's own save (this
    // user may not write the file found); else the file found.
    std::string SaveTarget(FileSystem& fs, const std::string& found) const;
    // A file that is there but was not read: what the first save will do with it, or why no
    // save can reach it.
    void PlanForUnreadFile(FileSystem& fs);

    FileSystem& fs_;
    std::string relative_;
    std::string found_;
    Seen known_;       // the file as this run last loaded or saved it
    Seen seenChanged_; // what the last save found instead, for the player to agree to
    bool awaitsReading_ = false;
    bool busy_ = false;
    FileReport load_;
    FileReport save_;
};
