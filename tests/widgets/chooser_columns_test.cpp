// The folder chooser, as the program opens it where it finds no game: each column beside the
// names (size, type, date) is as wide as its widest entry and its heading, in the program's
// Japanese, and shows within the list without scrolling, at any scale (96 and 144 dpi).
#include "WidgetTest.h"

#include "FindGame.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class ChooserColumnsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        SetUpProgram();
        // Where Qt's dialog keeps its state (on Windows the registry), no widths of an earlier run.
        QSettings(QSettings::UserScope, QStringLiteral("QtProject"))
            .remove(QStringLiteral("FileDialog"));
    }
    void columnsFitTheirContents();
};

namespace {

// The chooser's list of folders once it shows the folder's contents.
QTreeView* ShownList(QFileDialog* chooser, const QString& folder) {
    auto* list = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return nullptr;
    const QModelIndex root = list->rootIndex();
    for (int tries = 0; tries < 500 && list->model()->rowCount(root) < 2; ++tries)
        QTest::qWait(10);
    QTest::qWait(100); // the types and dates, which come after the names
    return list->model()->rowCount(root) >= 2 && chooser->directory() == QDir(folder) ? list
                                                                                      : nullptr;
}

} // namespace

void ChooserColumnsTest::columnsFitTheirContents() {
    const QTemporaryDir scratch; // no game here, nor beside the program
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("ゆらぽんLu/rec")));
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("ほかのゲーム")));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(scratch.path()));

    QStringList cut;
    bool shown = false;
    ModalAnswer chooser(IsChooser, [&](QWidget* modal) {
        auto* dialog = static_cast<QFileDialog*>(modal);
        dialog->setDirectory(scratch.path());
        QTreeView* list = ShownList(dialog, scratch.path());
        shown = list != nullptr;
        for (int column = 1; list && column < list->model()->columnCount(); ++column) {
            const int needed =
                std::max(static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column),
                         list->header()->sectionSizeHint(column));
            const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
            if (list->columnWidth(column) < needed)
                cut << QStringLiteral("%1: %2 < %3")
                           .arg(heading)
                           .arg(list->columnWidth(column))
                           .arg(needed);
            const int end =
                list->header()->sectionViewportPosition(column) + list->columnWidth(column);
            if (end > list->viewport()->width())
                cut << QStringLiteral("%1 ends at %2 of %3")
                           .arg(heading)
                           .arg(end)
                           .arg(list->viewport()->width());
        }
        SaveScreenshot(dialog,
                       QStringLiteral("folder-chooser@%1x")
                           .arg(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"))));
        dialog->reject();
    });
    GameSearchRun nothingFound;
    nothingFound.Command = {"/bin/true"}; // where a search runs (not on Windows), it finds none
    const bool entered = EnterGameFolder(true, nothingFound);
    QDir::setCurrent(before);

    QVERIFY(chooser.answered());
    QVERIFY(!entered);
    QVERIFY(shown);
    QVERIFY2(cut.isEmpty(), cut.join(QStringLiteral(", ")).toUtf8().constData());
}

QTEST_MAIN(ChooserColumnsTest)
#include "chooser_columns_test.moc"
