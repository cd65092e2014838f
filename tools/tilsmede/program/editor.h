// The program itself: start-up, the edit loop and shutdown.
#pragma once

// Runs the editor on the series (the archive prefix, or null for "tiles").  0, or
// 1 when the archive file or names.h could not be written at the end, or a map
// was not renumbered.
int editormain(const char *series);
// Sets the home directory and the picker's directory from the program's path.
void initmenupaths(const char *filename);
// tables.dat: the sine table and the text font.
void loadtables();
