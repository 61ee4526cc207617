// The program's start: its command line, the game's folder, the four windows and the event
// loop, all inside one error guard.
#pragma once

#include "Setting.h"

// Returns the process's exit status.
int RunProgram(int argc, char** argv);

// Once the application object exists, before any window or box: the look, who the program is on
// the desktop, and what a screen reader hears of its boxes.
void SetUpProgram();

// In the game's folder, once set up: Form1 (which loads the settings file given, the run's own
// unless a test gives another), Form2, Form3 and OKBottomDlg are built, a file that could not be
// read is told of, and the main window is shown.
void StartProgram(SettingFile& file = RunSettingFile());

void DestroyForms();
