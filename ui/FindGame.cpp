#include "FindGame.h"

#include "Frame.h"
#include "GameFolder.h"
#include "GameList.h"
#include "GameSearch.h"
#include "Messages.h"
#include "PlayerHome.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const QString RememberedKey = QStringLiteral("LastGameFolder");

// Kept as bytes, so that a folder whose name is not UTF-8 is found again.
std::string RememberedFolder() {
    const QString file = ProgramSettingsFile();
    if (file.isEmpty() || !QFile::exists(file))
        return {};
    const QVariant value = QSettings(file, QSettings::IniFormat).value(RememberedKey);
    return (value.typeId() == QMetaType::QByteArray ? value.toByteArray()
                                                    : QFile::encodeName(value.toString()))
        .toStdString();
}

void Remember(const std::string& folder) {
    const QString file = ProgramSettingsFile();
    if (file.isEmpty())
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(RememberedKey, QByteArray::fromStdString(folder));
}

bool Enter(const std::string& folder) {
    return ::chdir(folder.c_str()) == 0;
}

// Qt's file dialog keeps its history in the player's QtProject.conf and cannot be told not to:
// while this program runs, that file lives in a folder of its own that goes with the program.
void KeepFileDialogHistoryOutOfHome() {
    static std::unique_ptr<QTemporaryDir> history;
    if (history)
        return;
    history = std::make_unique<QTemporaryDir>();
    if (history->isValid())
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, history->path());
}

void TellNotAGameFolder(const QString& folder, GameFolderLack lack) {
    const QString missing =
        lack == GameFolderLack::RecFolder
            ? QStringLiteral("「rec」フォルダーがありません。")
            : QStringLiteral("「rec」フォルダーの中に設定ファイル「ypl.cfg」がなく、\n"
                             "「manual」フォルダーもありません。");
    QMessageBox box(QMessageBox::Warning, MainWindowTitle,
                    QStringLiteral("「%1」は、ゆらぽんLu のフォルダーではありません。\n%2\n\n"
                                   "ゲームの入っているフォルダーを選んでください。")
                        .arg(folder, missing),
                    QMessageBox::Ok);
    box.setObjectName(QStringLiteral("NotAGameFolder"));
    box.exec();
}

// Hidden folders show, as a compatibility layer's prefix is one; a folder that is not the
// game's is refused, and the chooser opens again there. False when the player cancels.
bool ChooseFolder(QString at, std::string& chosen) {
    KeepFileDialogHistoryOutOfHome();
    for (;;) {
        QFileDialog dialog(nullptr, QStringLiteral("ゲームのフォルダーを選んでください"), at);
        dialog.setObjectName(QStringLiteral("FolderChooser"));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        dialog.setFilter(dialog.filter() | QDir::Hidden);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        const QString folder = dialog.selectedFiles().constFirst();
        const std::string bytes = QFile::encodeName(folder).toStdString();
        const GameFolderLack lack = WhatGameFolderLacks(bytes);
        if (lack == GameFolderLack::Nothing && Enter(bytes)) {
            chosen = bytes;
            return true;
        }
        TellNotAGameFolder(folder, lack);
        at = folder;
    }
}

// The list of games found; another folder from the chooser, whose Cancel comes back to the
// list. False when the player cancels the list; chosen stays empty where the chosen folder could
// not be entered, and the chooser follows.
bool ChooseFromList(const std::vector<std::string>& games, const QString& place,
                    std::string& chosen) {
    for (;;) {
        TGameList list(games);
        CentreOnScreen(&list);
        switch (list.exec()) {
        case TGameList::Opened:
            if (Enter(list.Chosen))
                chosen = list.Chosen;
            return true;
        case TGameList::OtherFolder:
            if (ChooseFolder(place, chosen))
                return true;
            break; // back to the list
        default:
            return false;
        }
    }
}

// Where the chooser opens: the first prefix's drive_c, else the home.
QString LikeliestPlace(const std::vector<std::string>& prefixes, const std::string& home) {
    if (!prefixes.empty())
        return PathForPlayer(prefixes.front() + "/drive_c");
    return home.empty() ? QDir::rootPath() : PathForPlayer(home);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

QString ProgramSettingsFile() {
    const std::string folder = PlayerConfigFolder();
    if (folder.empty())
        return {};
    return QFile::decodeName(QByteArray::fromStdString(folder + "/yplconfig.conf"));
}

bool EnterGameFolder(bool chooseAgain) {
    if (IsGameFolder(""))
        return true; // started in it: nothing to look up
    if (!chooseAgain) {
        const std::string last = RememberedFolder();
        if (!last.empty() && IsGameFolder(last) && Enter(last))
            return true;
    }
    const std::string home = PlayerHome();
    const std::vector<std::string> prefixes = PlayerPrefixes(home, Environment("WINEPREFIX"));
    const std::vector<std::string> games = FindGamesInPrefixes(prefixes);
    std::string chosen;
    const QString place = LikeliestPlace(prefixes, home);
    if (games.size() == 1 && !chooseAgain && Enter(games.front()))
        chosen = games.front();
    else if (!games.empty() && !ChooseFromList(games, place, chosen))
        return false;
    if (chosen.empty() && !ChooseFolder(place, chosen))
        return false;
    Remember(chosen);
    return true;
}
