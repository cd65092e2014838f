// A change of several files made as one transaction (commit.cpp).  Every file of
// the change is first written whole to a temporary name beside its target and
// flushed (dossavebegin/dossaveend with no name, or dossavewhole with hold); then
// the commit record below is written and flushed in the change's directory; then
// the copies take their places, the files the change removes go, the directories
// are flushed and the record is removed.  A kill at any moment leaves either a
// whole record, which the next start finishes (roll forward), or none, and then
// the copies are only leftovers, which the next start removes (roll back).
//
// The commit record, COMMITFILE in the change's directory:
//
//   tilsmede commit 1
//   put TEMP<TAB>NAME        the copy TEMP takes the place of NAME
//   remove NAME              NAME is removed
//   sum HEX                  the FNV-1a hash (64 bits, 16 hex digits) of every
//                            byte of the record before this line
//
// Each line ends in LF.  The paths are host paths, relative to the record's
// directory, or absolute where a file lies elsewhere (the file a symbolic link
// leads to).  A record without its sum line was cut short by a kill before it was
// whole, and stands for no change.
//
// While a change is put in place, each old file is kept under its name with
// COMMITASIDE appended (a second link, or the file moved there where links are not
// made), so that a refusal half-way puts every old file back.
#pragma once

#include <string>
#include <vector>

inline constexpr char COMMITFILE[] = "tilsmede-commit.txt";
inline constexpr char COMMITMAGIC[] = "tilsmede commit 1";
inline constexpr char COMMITASIDE[] = ".$$$";

// The files of one change: copies waiting to take their places (by the program's
// names, as given to dossavebegin), and files to remove.
struct savechange {
    std::vector<std::string> temps, names;
    std::vector<std::string> removed;
};
void changeput(savechange &change, const std::string &tempname, const std::string &name);
void changeremove(savechange &change, const std::string &name);
// Every copy of the change removed, and the change emptied.
void changedrop(savechange &change);

// The change made in dir (a program path, where the record goes), all of it or
// none of it: 0, with the change emptied; or -1 with every file as it was, and
// refused naming the file that could not be replaced or removed (COMMITFILE when
// the record itself could not be written).  The copies are removed too, unless
// keep is set and a file of the change was refused: then only its copy goes, so
// that the caller may commit the rest without it.  A change of one file needs no
// record.
int doscommit(const char *dir, savechange &change, std::string *refused = nullptr,
              bool keep = false);

// Whether a file of dir (its leaf name) is a temporary file this program writes
// there: a leftover of a save a kill cut short, when no whole record names it.
using leftovertest = bool (*)(const std::string &dir, const std::string &leaf);

// At a start, before anything of dir is read: the change a whole commit record
// there names is finished, and copies without one (files leftover says are the
// program's, and old files set aside by an earlier version whose place is empty)
// are removed or put back.  0 with nothing to do; 1 with what was done in said
// (one line); -1 when a record cannot be read, with its name and the reason in
// said, and nothing touched.
int dosrecoverchange(const char *dir, leftovertest leftover, std::string &said);
