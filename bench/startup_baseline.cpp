// The baseline: a bare dialog of the main window's size with the same application font and 25
// child widgets with Japanese texts, ended at its first paint.
#include "FirstPaint.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

int main(int argc, char** argv) {
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("ゆらぽんLu　動作設定ツール"));
    dialog.setFixedSize(313, 354);
    const QString texts[] = {QStringLiteral("USキーボード"), QStringLiteral("カナ入力モード"),
                             QStringLiteral("ウィンドウ画面で動作"), QStringLiteral("オートセーブ"),
                             QStringLiteral("最小限")};
    for (int i = 0; i < 25; ++i) {
        QWidget* child;
        if (i % 5 == 0)
            child = new QPushButton(texts[i % 5], &dialog);
        else if (i % 5 == 1)
            child = new QLabel(texts[i % 5], &dialog);
        else if (i % 5 == 2)
            child = new QRadioButton(texts[i % 5], &dialog);
        else
            child = new QCheckBox(texts[i % 5], &dialog);
        child->setGeometry(8 + (i % 2) * 150, 8 + (i / 2) * 26, 140, 20);
    }
    dialog.show();
    FirstPaint paint(&dialog);
    return QApplication::exec();
}
