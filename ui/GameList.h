// The game folders found in the player's prefixes, to pick one from when there are several or the
// search did not end. A window of this program's own, not of the layouts: its controls are named
// for what they do. It grows with its rows and with the player's resizing; a path too long for
// its row loses its middle, never its end, and each row says which launcher the prefix is
// kept by. A screen reader reads the window's instruction first, as it opens.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

struct ListedGame {
    std::string Folder;
    std::string Launcher; // Steam, Heroic ...; empty where none is known
};

class TGameList : public QDialog {
    Q_OBJECT
  public:
    // With a note below the list (where the search gave up), the window grows to hold it.
    explicit TGameList(const std::vector<ListedGame>& games, const QString& note = {});

    QLabel* Instruction;
    QListWidget* FolderList;
    QPushButton* OpenButton;
    QPushButton* OtherFolderButton;
    QPushButton* CancelButton;
    QLabel* Unfinished = nullptr; // the note, when there is one

    // How the window ended: Opened with Chosen set, OtherFolder, or Cancelled. The window may be
    // shown again: it keeps the selection.
    enum Answer { Cancelled = QDialog::Rejected, Opened = QDialog::Accepted, OtherFolder };
    std::string Chosen;

    // The folder of the selected row.
    std::string Selected() const;

    // A row's text: the launcher, then the folder as the player writes it.
    static QString RowText(const ListedGame& game);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OpenChosen();
    void SpeakSelected();
    QSize FittingSize() const;
    std::vector<ListedGame> games_;
};
