// What the program tells the player in message boxes: a settings file that could not be read or
// written, a file that another program changed, and help that could not be opened.
#pragma once

class QString;
class QWidget;

// At start, before the main window opens: why a settings file that is there was not read.
void WarnIfSettingUnread();

// Saves Setting once the player agrees: when another program has changed the file since this
// run last loaded or saved it, asks first. A failed save is told with its cause. True when the
// file was written.
bool SaveSettingAsAgreed(QWidget* over);

enum class HelpFailure { NoPage, NoViewer };
void ShowHelpFailure(HelpFailure failure, const QString& page);
