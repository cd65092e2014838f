// A tile set under review in git: the text a diff shows of an archive, palette.dat
// or a map, and a picture of the tiles that differ between two archives.
#pragma once

#include <string>

// The file's text form, decided by its content (an archive, palette.dat or a map
// file), read and never written:
//
//   # tilsmede archive: version 1, tiles 0 to 255
//   0007 - 32 32 forward 3 3 -4 5 8 5d2a0c1b6e8f4a37
//
// one line per tile with a size or an attribute word, in the manifest's words
// with the XXH64 of its pixels last; palette.dat: a line per colour and one hash
// per shade table and for the rest; a map: its counts and each tile it uses with
// how often.  0, or -1 with the reason in why.
int describefile(const char *name, std::string &text, std::string &why);

// Every tile that differs between the archives oldname and newname (size,
// attribute word or pixels), old beside new under its number and its name (from
// names.h beside newname), into the indexed PNG outname in the palette of the
// palette.dat beside newname (else the starter set's).  The number of tiles that
// differ (no file written when none), or -1 with the reason in why.
long comparearchives(const char *oldname, const char *newname, const char *outname,
                     std::string &why);
