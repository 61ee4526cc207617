// The run's one settings record, loaded and saved through the run's settings file or one given.
#include "Setting.h"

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
    return SaveSetting(RunSettingFile());
}

bool SaveSetting(SettingFile& file, const SaveControl& control) {
    return file.Save(Setting, control);
}
