#include "Messages.h"

#include "Frame.h"
#include "GameFolder.h"
#include "Setting.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Every text below breaks its lines by hand, at phrase boundaries, and keeps them short enough
// for the box never to wrap them again.

QString FileName() {
    return QFile::decodeName(QByteArray::fromStdString(SettingFileFound()));
}

QString UnreadReason(FileProblem problem) {
    switch (problem) {
    case FileProblem::NoPermission:
        return QStringLiteral("読み取りが許可されていません。");
    case FileProblem::NotRegularFile:
        return QStringLiteral("通常のファイルではありません。");
    case FileProblem::NotSettings:
        return QStringLiteral("1行目が「YPL20XP:Setting」ではないため、\n"
                              "このゲームの設定ファイルとして読めません。");
    default:
        return QStringLiteral("読み込みの途中でエラーが起きました。");
    }
}

QString SaveCause(FileProblem problem) {
    switch (problem) {
    case FileProblem::NoPermission:
        return QStringLiteral("書き込みが許可されていません。\n"
                              "ファイルとフォルダーの権限を確かめてから、\n"
                              "もう一度OKを押してください。");
    case FileProblem::DiskFull:
        return QStringLiteral("ディスクに空きがありません。\n"
                              "空きを作ってから、もう一度OKを押してください。");
    case FileProblem::FolderMissing:
        return QStringLiteral("フォルダー「%1」がありません。\n"
                              "ゲームのフォルダーで起動しているかを\n"
                              "確かめてください。")
            .arg(QFileInfo(FileName()).path());
    case FileProblem::NotRegularFile:
        return QStringLiteral("通常のファイルではないため、置き換えません。");
    case FileProblem::NotSettings:
        return QStringLiteral("設定ファイルに書けない文字が入っています。");
    default:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。\n"
                              "もう一度OKを押してください。");
    }
}

void Show(QMessageBox& box, const char* name) {
    box.setObjectName(QString::fromLatin1(name));
    box.exec();
}

// Another program wrote the file since: Enter and Esc keep its file, and the window stays open.
bool AgreeToReplace(QWidget* over) {
    QMessageBox box(QMessageBox::Question, over->windowTitle(),
                    QStringLiteral("設定ファイル「%1」は、読み込んだ後に\n"
                                   "ほかのプログラム(ゲームなど)が書き換えました。\n\n"
                                   "表示している設定で置き換えますか？")
                        .arg(FileName()),
                    QMessageBox::NoButton, over);
    QPushButton* replace = box.addButton(QStringLiteral("置き換える(&R)"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("置き換えない(&K)"), QMessageBox::RejectRole);
    replace->setObjectName(QStringLiteral("Replace"));
    keep->setObjectName(QStringLiteral("Keep"));
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    Show(box, "ReplaceQuestion");
    return box.clickedButton() == replace;
}

void ShowSaveFailure(QWidget* over) {
    QMessageBox box(QMessageBox::Warning, over->windowTitle(),
                    QStringLiteral("設定ファイル「%1」に書き込めませんでした。\n"
                                   "元のファイルは変わっていません。\n\n%2")
                        .arg(FileName(), SaveCause(SettingSaveProblem())),
                    QMessageBox::Ok, over);
    Show(box, "SaveFailure");
}

enum class HelpFailure { NoPage, NoViewer };

void ShowHelpFailure(HelpFailure failure, const QString& page) {
    const QString text =
        failure == HelpFailure::NoPage
            ? QStringLiteral("マニュアルのページが見つかりません。\n%1\n\n"
                             "ゲームのフォルダーで起動しているかを\n確かめてください。")
            : QStringLiteral("マニュアルのページを開けませんでした。\n%1\n\n"
                             "HTMLを表示するプログラム(ブラウザー)が\n見つかりません。");
    QWidget* over = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Information, over ? over->windowTitle() : MainWindowTitle,
                    text.arg(page), QMessageBox::Ok, over);
    Show(box, "HelpFailure");
}

} // namespace

void WarnIfSettingUnread() {
    const FileProblem problem = SettingLoadProblem();
    if (problem == FileProblem::None || problem == FileProblem::Missing)
        return;
    const QString next =
        problem == FileProblem::NotRegularFile
            ? QStringLiteral("初期設定の値で始めますが、\nこのファイルには保存できません。")
            : QStringLiteral("初期設定の値で始めます。OKで保存すると、\n"
                             "元のファイルは「%1.bak」として残ります。")
                  .arg(FileName());
    QMessageBox box(QMessageBox::Warning, MainWindowTitle,
                    QStringLiteral("設定ファイル「%1」を読み込めませんでした。\n%2\n\n%3")
                        .arg(FileName(), UnreadReason(problem), next),
                    QMessageBox::Ok);
    Show(box, "LoadWarning");
}

bool SaveSettingAsAgreed(QWidget* over) {
    if (SettingFileChanged() && !AgreeToReplace(over))
        return false;
    if (SaveSetting())
        return true;
    ShowSaveFailure(over);
    return false;
}

void OpenManualPage(const QString& path) {
    // The page as the game's platform finds it, whatever the case of its names.
    const QString found = QFile::decodeName(
        QByteArray::fromStdString(FindGamePath(QFile::encodeName(path).toStdString())));
    const QString absolute = QDir::current().absoluteFilePath(found);
    if (!QFileInfo(absolute).isFile()) {
        ShowHelpFailure(HelpFailure::NoPage, absolute);
        return;
    }
    // A local-file address for the desktop's handler: no shell and no command line are built.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(absolute)))
        ShowHelpFailure(HelpFailure::NoViewer, absolute);
}
