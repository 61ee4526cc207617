#include "ChooserColumns.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

void FitColumnsToContents(QFileDialog& chooser) {
    auto* list = chooser.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch); // the names take what is left
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}
