// The game's folder for a start outside it (from the desktop menu, in the player's home): the
// folder chosen last time, else the game found in the player's compatibility-layer prefixes,
// else the player's own choice. Only the program's own settings file remembers it.
#pragma once

class QString;

// Makes the game's folder the working folder. Started in a game folder, nothing is looked up;
// chooseAgain skips the remembered folder and asks even when one game is found. False when the
// player cancels, and the program ends.
bool EnterGameFolder(bool chooseAgain);

// The program's settings file ($XDG_CONFIG_HOME/yplconfig/yplconfig.conf, else under
// ~/.config); empty when the player has no home, and then nothing is remembered.
QString ProgramSettingsFile();
