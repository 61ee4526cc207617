#include "GameList.h"

#include "Accessibility.h"
#include "Frame.h"
#include "Keyboard.h"
#include "Messages.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int NarrowestWidth = 480;
constexpr int MostRowsAtFirst = 10; // shown without scrolling when the window opens

// Rows no wider than the list's view, so that the view's middle elision shortens a long path
// where it is shown (the list would otherwise scroll sideways and cut the path's end).
class RowsWithinTheView : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            hint.setWidth(std::min(hint.width(), view->viewport()->width()));
        return hint;
    }
};

QPushButton* Button(QWidget* parent, const char* name, int width, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(width, 25);
    return button;
}

} // namespace

QString TGameList::RowText(const ListedGame& game) {
    const QString path = PathForPlayer(game.Folder);
    return game.Launcher.empty()
               ? path
               : QString::fromStdString(game.Launcher) + QStringLiteral(": ") + path;
}

TGameList::TGameList(const std::vector<ListedGame>& games, const QString& note) : games_(games) {
    setObjectName(QStringLiteral("GameList"));
    setWindowTitle(MainWindowTitle);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);

    Instruction = new QLabel(QStringLiteral("ゲームが%1か所に見つかりました。設定を変更する"
                                            "フォルダーを選んでください。")
                                 .arg(games.size()),
                             this);
    Instruction->setObjectName(QStringLiteral("Instruction"));
    FolderList = new QListWidget(this);
    FolderList->setObjectName(QStringLiteral("FolderList"));
    FolderList->setTextElideMode(Qt::ElideMiddle);
    FolderList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FolderList->setResizeMode(QListView::Adjust);
    FolderList->setItemDelegate(new RowsWithinTheView(FolderList));
    for (const ListedGame& game : games) {
        auto* item = new QListWidgetItem(RowText(game), FolderList);
        item->setToolTip(PathForPlayer(game.Folder)); // the whole path, where the row shortens it
    }
    FolderList->setCurrentRow(0);
    FolderList->setAccessibleName(QStringLiteral("ゲームのフォルダー"));
    if (!note.isEmpty()) {
        Unfinished = new QLabel(note, this);
        Unfinished->setObjectName(QStringLiteral("Unfinished"));
        Unfinished->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // A screen reader reads the instruction (and the note) as the window opens, after its name.
    DescribeWindowBy(this, {Instruction, Unfinished});

    OpenButton = Button(this, "OpenButton", 89, QStringLiteral("開く(&O)"));
    OpenButton->setDefault(true);
    OtherFolderButton =
        Button(this, "OtherFolderButton", 113, QStringLiteral("ほかのフォルダー(&F)..."));
    CancelButton = Button(this, "CancelButton", 89, QStringLiteral("キャンセル(&C)"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {OpenButton, OtherFolderButton, CancelButton})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(Instruction);
    layout->addWidget(FolderList, 1);
    if (Unfinished)
        layout->addWidget(Unfinished);
    layout->addLayout(buttons);
    SetTabOrder(this, {FolderList, OpenButton, OtherFolderButton, CancelButton});

    setMinimumSize(NarrowestWidth, layout->minimumSize().height());
    resize(FittingSize());

    connect(OpenButton, &QPushButton::clicked, this, &TGameList::OpenChosen);
    connect(OtherFolderButton, &QPushButton::clicked, this, [this] { done(OtherFolder); });
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FolderList, &QListWidget::itemDoubleClicked, this, &TGameList::OpenChosen);
    FolderList->installEventFilter(this);
}

// Wide enough for the longest row and the note, and tall enough for the first rows, within the
// screen.
QSize TGameList::FittingSize() const {
    const QFontMetrics metrics = FolderList->fontMetrics();
    int widest = 0;
    for (int row = 0; row < FolderList->count(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(FolderList->item(row)->text()));
    widest += 2 * FolderList->frameWidth() + 32; // the row's margins and focus frame
    if (Unfinished)
        widest = std::max(widest, Unfinished->sizeHint().width());
    const int rows = std::min(FolderList->count(), MostRowsAtFirst);
    const int rowHeight = std::max(FolderList->sizeHintForRow(0), metrics.height());
    const int listHeight = std::max(140, rows * rowHeight + 2 * FolderList->frameWidth() + 4);
    QSize size(widest + 16, minimumHeight() - FolderList->minimumSizeHint().height() + listHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        size = size.boundedTo(QSize(area.width() * 9 / 10, area.height() * 9 / 10));
    }
    return size.expandedTo(minimumSize());
}

std::string TGameList::Selected() const {
    const int row = FolderList->currentRow();
    return row < 0 ? std::string() : games_[std::size_t(row)].Folder;
}

void TGameList::OpenChosen() {
    if (FolderList->currentRow() < 0)
        return;
    Chosen = Selected();
    done(Opened);
}

// As the list takes the focus (the window opens, or comes back from the chooser), a screen
// reader is told which row is selected; Qt tells only of the list itself, after this handler
// has run, so the row follows once the event loop is back.
bool TGameList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FolderList && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, &TGameList::SpeakSelected, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, event);
}

void TGameList::SpeakSelected() {
    const int row = FolderList->currentRow();
    if (row < 0 || !FolderList->hasFocus())
        return;
    QAccessibleEvent selected(FolderList, QAccessible::Focus);
    selected.setChild(row);
    QAccessible::updateAccessibility(&selected);
}
