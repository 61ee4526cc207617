// The change notice, shown after a save.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TOKBottomDlg : public QDialog {
    Q_OBJECT
  public:
    TOKBottomDlg();

    QLabel* Label1;
    QPushButton* OKBtn;
};

extern TOKBottomDlg* OKBottomDlg;

// Shows OKBottomDlg modally with the caption, over the window whose OK saved (it belongs to that
// window, and takes no task-list entry of its own), and returns when it is closed.
void ShowChangeNotice(const QString& caption, QWidget* over);
