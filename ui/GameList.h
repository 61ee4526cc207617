// The game folders found in the player's prefixes, to pick one from when there are several.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

class TGameList : public QDialog {
    Q_OBJECT
  public:
    explicit TGameList(const std::vector<std::string>& folders);

    QLabel* Label1;
    QListWidget* ListBox1;
    QPushButton* Button1; // open the selected folder (Enter)
    QPushButton* Button2; // choose another folder instead
    QPushButton* Button3; // end the program (Esc)

    // How the window ended: Opened with Chosen set, OtherFolder, or Cancelled.
    enum Answer { Cancelled = QDialog::Rejected, Opened = QDialog::Accepted, OtherFolder };
    std::string Chosen;

  private:
    void Button1Click();
    std::vector<std::string> folders_;
};
