// The dangerous settings window: four technical switches and the font bitmap name, behind a
// warning and a confirmation tick.
#pragma once

#include "FileText.h"
#include "SettingFile.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
  public:
    // Saves through the main window's settings file.
    TForm2(QWidget* owner, SettingFile& file);

    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QLineEdit* Edit1;
    QLabel* StaticText1;
    QCheckBox* CheckBox5;

    void CheckBox5Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // Esc presses Cancel.
    void reject() override;

    // Setting's four switches and font name in the controls.
    void ShowSetting();

  protected:
    // The caption's close button only hides the window: neither OK nor Cancel runs.
    void closeEvent(QCloseEvent* event) override;
#ifdef _WIN32
    void showEvent(QShowEvent* event) override;
#endif

  private:
    void CreateControls();
    void SetGuardedEnabled(bool enabled);

    SettingFile& File;
    std::unique_ptr<FileTextField> ScrFontField;
};

extern TForm2* Form2;
