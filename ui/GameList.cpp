#include "GameList.h"

#include "Frame.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

TGameList::TGameList(const std::vector<std::string>& folders) : folders_(folders) {
    setObjectName(QStringLiteral("GameList"));
    setWindowTitle(MainWindowTitle);
    UseFrame(this, Qt::Window, 480, 214);

    Label1 = Place<QLabel>(this, "Label1", {8, 8, 464, 16},
                           QStringLiteral("ゲームが%1か所に見つかりました。設定を変更する"
                                          "フォルダーを選んでください。")
                               .arg(folders.size()));
    ListBox1 = Place<QListWidget>(this, "ListBox1", {8, 28, 464, 140});
    ListBox1->setTextElideMode(Qt::ElideMiddle);
    for (const std::string& folder : folders) {
        const QString path =
            QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(folder)));
        auto* item = new QListWidgetItem(path, ListBox1);
        item->setToolTip(path); // the whole path, where the row has to shorten it
    }
    ListBox1->setCurrentRow(0);
    Label1->setBuddy(ListBox1);

    Button1 = Place<QPushButton>(this, "Button1", {168, 180, 89, 25}, QStringLiteral("開く(&O)"));
    Button1->setDefault(true);
    Button2 = Place<QPushButton>(this, "Button2", {264, 180, 113, 25},
                                 QStringLiteral("ほかのフォルダー(&F)..."));
    Button3 =
        Place<QPushButton>(this, "Button3", {384, 180, 89, 25}, QStringLiteral("キャンセル(&C)"));
    SetTabOrder(this, {ListBox1, Button1, Button2, Button3});

    connect(Button1, &QPushButton::clicked, this, &TGameList::Button1Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(OtherFolder); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TGameList::Button1Click);
}

void TGameList::Button1Click() {
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    Chosen = folders_[std::size_t(row)];
    done(Opened);
}
