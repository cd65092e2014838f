// The program itself: start-up, the edit loop and shutdown.
#pragma once

// Runs the editor on the series (the archive prefix, or null for "tiles").  0, or
// 1 when a map was not renumbered, or the artist ended it without saving after a
// save was refused.
int editormain(const char *series);
// What is saved at the quit: the working tile, the archive file, names.h and
// palette.dat (when the palette screen's changes were kept), as one change.  0,
// or -1 with the reason on the status line and every change still in memory.
int savechanges();
// Sets the home directory and the picker's directory from the program's path.
void initmenupaths(const char *filename);
// tables.dat: the sine table and the text font.
void loadtables();
// tilsmede --git-setup in the current directory: 0, or 1 outside a git work tree
// or when a setting could not be made.
int gitsetup();
