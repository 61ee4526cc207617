#include "SettingFile.h"

#include "GameFolder.h"
#include "PlayerHome.h"

#include <utility>

namespace {

bool ReadsAsSetting(const std::string& bytes) {
    SettingRecord scratch;
    return ReadSetting(bytes, scratch);
}

} // namespace

SettingFile::SettingFile(FileSystem& fs, std::string relative)
    : fs_(fs), relative_(std::move(relative)), found_(relative_) {
    load_.Problem = FileProblem::Missing; // nothing loaded yet
}

bool SettingFile::Load(SettingRecord& record) {
    load_ = FileReport{};
    known_ = FileState{};
    found_ = LookUpGamePath(relative_, load_, fs_);
    if (load_.Problem != FileProblem::None)
        return false;
    load_.Problem = ReadGameFile(fs_, found_, known_);
    if (load_.Problem == FileProblem::None && !ReadSetting(known_.Bytes, record))
        load_.Problem = FileProblem::NotSettings;
    const FsError lookup = load_.Problem == FileProblem::LinkLoop      ? FsError::Loop
                           : load_.Problem == FileProblem::NameTooLong ? FsError::NameTooLong
                                                                       : FsError::None;
    load_.Subject = lookup != FsError::None ? WhereLookupFails(found_, lookup, fs_) : found_;
    if (known_.isRegular() && load_.Problem != FileProblem::None)
        PlanForUnreadFile();
    return load_.Problem == FileProblem::None;
}

void SettingFile::PlanForUnreadFile() {
    FileReport plan;
    std::string target;
    if (!ResolveSaveTarget(fs_, found_, target, plan)) {
        // The system could read through the link, but no save can: that is what to tell.
        load_.Problem = plan.Problem;
        load_.Subject = plan.Subject;
        return;
    }
    PlanReplace(fs_, found_, target, /*exists=*/true, /*ours=*/false, plan);
    load_.SaveRefusal = plan.Problem;
    load_.LinkTarget = plan.LinkTarget;
    load_.Backup = plan.Backup;
}

bool SettingFile::Save(const SettingRecord& record) {
    save_ = FileReport{};
    std::string text;
    if (!ComposeSetting(record, text)) {
        save_.Problem = FileProblem::NotSettings;
        return false;
    }
    found_ = LookUpGamePath(relative_, save_, fs_);
    if (save_.Problem != FileProblem::None)
        return false; // the file may be there in another case: no new one
    FileState now;
    save_ = SaveGameFile(
        {&fs_, found_, text, known_, ReadsAsSetting, PlayerDataFolder(), keepWaiting_}, now);
    if (save_.Problem == FileProblem::ChangedOnDisk)
        seenChanged_ = now;
    if (save_.Problem != FileProblem::None)
        return false;
    known_ = std::move(now);
    return true;
}

void SettingFile::AgreeToReplaceChanged() {
    known_ = seenChanged_;
}

SettingFile& TheSettingFile() {
    static SettingFile file;
    return file;
}

bool LoadSetting() {
    return TheSettingFile().Load(Setting);
}

bool SaveSetting() {
    return TheSettingFile().Save(Setting);
}

void ReplaceChangedSettingFile() {
    TheSettingFile().AgreeToReplaceChanged();
}

const FileReport& SettingLoadReport() {
    return TheSettingFile().LoadReport();
}

const FileReport& SettingSaveReport() {
    return TheSettingFile().SaveReport();
}

const std::string& SettingFileFound() {
    return TheSettingFile().Found();
}
