// The settings file as one run knows it: where it was found in the game's folder, what it held
// when this run last loaded or saved it (a save replaces only that), and what the last load and
// save found. The program has one (TheSettingFile, behind LoadSetting and SaveSetting); a test
// or a second game folder can have its own.
#pragma once

#include "FileReport.h"
#include "FileSystem.h"
#include "SafeReplace.h"
#include "Setting.h"

#include <functional>
#include <string>
#include <utility>

class SettingFile {
  public:
    explicit SettingFile(FileSystem& fs = PlatformFileSystem(),
                         std::string relative = SettingFilePath);

    bool Load(SettingRecord& record);
    bool Save(const SettingRecord& record);
    void AgreeToReplaceChanged();
    // Asked again and again while another program holds the save's lock: false gives up, and
    // the save fails as Busy. Without it, a save waits ten seconds.
    void SetLockWaiter(std::function<bool()> keepWaiting) { keepWaiting_ = std::move(keepWaiting); }

    const FileReport& LoadReport() const { return load_; }
    const FileReport& SaveReport() const { return save_; }
    const std::string& Found() const { return found_; }

  private:
    // A file that is there but was not read: what the first save will do with it, or why no
    // save can reach it.
    void PlanForUnreadFile();

    FileSystem& fs_;
    std::string relative_;
    std::string found_;
    FileState known_;       // the file as this run last loaded or saved it
    FileState seenChanged_; // what the last save found instead, for the player to agree to
    FileReport load_;
    FileReport save_;
    std::function<bool()> keepWaiting_;
};

SettingFile& TheSettingFile();
