// What yplconfig-search tells the program, on its standard output, as it happens: records of a
// letter, the bytes of a path (or a name) and a NUL. The one definition of the letters, for the
// search that writes them and the program that reads them.
#pragma once

enum class SearchRecord : char {
    Looking = 'L',             // the place it is about to touch, should it never answer
    Prefix = 'P',              // a prefix: its launcher's name, then its path (which begins with /)
    PrefixSearched = 'F',      // every folder of that prefix is searched
    Game = 'G',                // a game folder
    RememberedIsGame = 'R',    // the remembered folder is a game folder
    RememberedIsNot = 'N',     // ... it is not
    RememberedUnchecked = 'C', // ... it could not be checked: a network or FUSE file system, or
                               // no answer within a moment
    Done = 'D',                // every place searched (no path)
    NotSearched = 'S',         // once the program asks it to stop: a place, or a launcher's
                               // name, that it did not search to the end
    Stopped = 'E',             // after those: all of it is told (no path)
};

// yplconfig-search stops and tells what it did not search when its standard input, a pipe from
// the program, is closed or written to.
