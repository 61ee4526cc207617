// The program's start: its command line, the game's folder, the four windows and the event
// loop, all inside one error guard.
#pragma once

// Returns the process's exit status.
int RunProgram(int argc, char** argv);

// Started outside a game folder (one with a "rec" or "manual" folder, in any case), asks the
// player for one and works there; the choice is remembered for the next time. Cancel goes on in
// the working folder.
void ChooseGameFolderIfNeeded();

// In the game's folder, with the look set up: Form1 (which loads the settings), Form2, Form3 and
// OKBottomDlg are built, a file that could not be read is told of, and the main window is shown.
void StartProgram();

void CreateForms();
void DestroyForms();
