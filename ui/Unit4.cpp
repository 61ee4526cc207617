#include "Unit4.h"

#include "CaptionFit.h"
#include "Frame.h"
#include "Look.h"

#include <QLabel>
#include <QPushButton>

TOKBottomDlg* OKBottomDlg = nullptr;

TOKBottomDlg::TOKBottomDlg() {
    setObjectName(QStringLiteral("OKBottomDlg"));
    setWindowTitle(QStringLiteral("通常設定")); // every caller gives its own caption
    UseFrame(this, Qt::Dialog, 218, 90);

    Label1 =
        Place<QLabel>(this, "Label1", {16, 16, 185, 21}, QStringLiteral("設定を変更しました。"));
    Label1->setFont(UiFont(21));
    // A screen reader reads a dialog's description as it opens, once, and not as a warning,
    // which this success is not.
    setAccessibleDescription(Label1->text());
    OKBtn = Place<QPushButton>(this, "OKBtn", {71, 52, 75, 25}, QStringLiteral("OK"));
    OKBtn->setDefault(true);
    FitCaptionsWhenShown(this);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void ShowChangeNotice(const QString& caption, QWidget* over) {
    if (over && OKBottomDlg->parentWidget() != over)
        OKBottomDlg->setParent(over, OKBottomDlg->windowFlags());
    OKBottomDlg->setWindowTitle(caption);
    CentreOnScreen(OKBottomDlg);
    OKBottomDlg->exec();
}
