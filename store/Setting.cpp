// The run's one settings record, loaded and saved through the run's settings file or one given.
#include "Setting.h"

#include <chrono>

SettingRecord Setting;

SettingFile& RunSettingFile() {
    static SettingFile file;
    return file;
}

bool LoadSetting() {
    return LoadSetting(RunSettingFile());
}

bool LoadSetting(SettingFile& file) {
    return file.Load(Setting);
}

bool SaveSetting() {
    // No window to keep going meanwhile: another copy's save, which takes a moment, is waited
    // for, but never without end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(SaveWaitSeconds);
    SaveControl control;
    control.KeepWaiting = [until] { return std::chrono::steady_clock::now() < until; };
    return SaveSetting(RunSettingFile(), control);
}

bool SaveSetting(SettingFile& file, const SaveControl& control) {
    return file.Save(Setting, control);
}
