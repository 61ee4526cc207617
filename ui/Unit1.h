// The basic settings window, the program's main window.
#pragma once

#include "FileText.h"
#include "Setting.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

class TForm1 : public QDialog {
    Q_OBJECT
  public:
    // The window loads the file as it is built, and both settings windows save through it: the
    // run's own (RunSettingFile) unless another is given.
    explicit TForm1(SettingFile& file = RunSettingFile());

    SettingFile& File;

    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QGroupBox* GroupBox1;
    QPushButton* Button2;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QFrame* Panel1;
    QLabel* Label1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QFrame* Panel2;
    QLabel* Label5;
    QRadioButton* RadioButton4;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton6;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QCheckBox* CheckBox5;
    QLineEdit* Edit1;
    QFrame* Panel3;

    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox5Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Label4Click();
    void Button4Click();
    void Button5Click();

    // Esc presses Cancel.
    void reject() override;

    // The controls under Panel3.
    QList<QWidget*> CoveredRankingSection() const;

    // Setting in every control of the window, the covered ones too.
    void ShowSetting();
    // Asked by both windows' OK before they save: false when the file still awaits reading
    // (nothing may be saved over it), and when it was read just now (the windows show it, and
    // the player looks before saving it).
    bool FileSeenBeforeSave(QWidget* over);

  protected:
    // The caption's close button ends the program without saving, unlike Cancel.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    static void ExcludeOther(const QCheckBox* box, QCheckBox* other);
    void ConnectHandlers();
    void StoreSetting();
    // A file that awaits reading is tried again every moment, without waiting, while no box
    // is open; once read, it is shown and told.
    void ReadAgainWhenFree();
    void ShowFileReadAgain(QWidget* over);

    std::unique_ptr<FileTextField> MailField;
    QTimer* ReadAgainTimer;
};

extern TForm1* Form1;
