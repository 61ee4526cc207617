// What the program tells the player outside its windows: a settings file that could not be read
// or written, a file that another program changed, and the manual's help pages.
#pragma once

#include <string>

class QString;
class SettingFile;
class QWidget;

// A path as the player reads it: decoded from the file system's bytes, cleaned, and with the
// platform's own separators.
QString PathForPlayer(const std::string& path);

// A warning with OK over the window it speaks about, or, with none, as a window of its own.
void ShowWarning(QWidget* over, const char* name, const QString& text);
// The same for an error the program did not expect.
void ShowError(QWidget* over, const char* name, const QString& text);

// Why a settings file that is there was not read, and what the first save will do with it: at
// start, before the main window opens (over no window), or once it has been read again.
void WarnIfSettingUnread(const SettingFile& file, QWidget* over = nullptr);

// At OK, a file that awaits reading (SettingFile::AwaitsReading) read into Setting, waiting for
// a hold as a save does (with the same notice and its キャンセル). Where it still cannot be read,
// the player is told that nothing was saved, and why, unless they stopped the wait.
void ReadSettingBeforeSave(SettingFile& file, QWidget* over);
// A file that awaited reading was read again: that the windows now show it, or why it still
// does not read as settings.
void TellSettingReadAgain(const SettingFile& file, QWidget* over);

// Saves Setting once the player agrees: when another program has changed the file since this
// run last loaded or saved it, asks first. A failed save is told with its cause. True when the
// file was written.
bool SaveSettingAsAgreed(SettingFile& file, QWidget* over);

// Hands a page of the game's manual, relative to the game's folder and found whatever the case
// of its names, to the desktop's viewer. Tells the player, over the window whose help was asked
// for, only what is known: no page, no program that shows it, an opener that could not start;
// never what a browser does once it runs.
void OpenManualPage(const QString& path, QWidget* over);
