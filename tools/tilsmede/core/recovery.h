// Crash recovery: while anything is unsaved, a record of it is kept in the
// artist's state directory, so that a session ended by a kill, a crash or a lost
// display can be taken up again at the next start in the same directory.
//
// The record of a set lives in STATE/recovery/KEY/, KEY the hash of the set's
// directory and series in sixteen hex digits.  Its index, the text file `record`:
//
//     tilsmede recovery 1
//     time SECONDS                  when it was made, seconds since 1970
//     directory /the/set            as the host writes it
//     series tiles                  the archives' prefix
//     tiles FIRST OTHERS            the first tile changed and how many more
//     names 0|1                     names changed
//     file NAME SIZE MTIME HASH     each archive of the series and names.h as
//                                   the record found them ("-" for all three
//                                   when missing); mtime in nanoseconds
//     part KIND NAME                tile, tables, owed (what the maps owed when
//                                   the session started, in the form of the
//                                   renumbering file), when the loaded
//                                   archive changed pool, and history (the
//                                   undo histories, when they hold at most
//                                   RECOVERYHISTORY bytes): files beside it
//     end                           the index's own lines are all there
//
// Between the first line and time, each line of the last record (the one on the
// disk with all its parts when this one was written) as "previous LINE".  Each
// part's name ends in the hash of its bytes, so that a part is written only when
// it changed.  An update writes and flushes its new parts and its index
// together, puts them in place and flushes the directory once; the last
// record's parts stay until then.  A power cut before that flush may keep the
// new index and lose a new part, or cut the index short: the start then takes
// the last record the index carries.  An index without previous lines is taken
// as it is, end line or not.
#pragma once

#include <cstdint>

constexpr char RECOVERYMAGIC[] = "tilsmede recovery 1";
constexpr long RECOVERYDAYS = 30;          // older records are removed at start-up
constexpr int64_t RECOVERYDELAYMS = 2000;  // a change is recorded within this time
constexpr long RECOVERYHISTORY = 4L << 20; // undo histories recorded up to this size

// Start-up, before the notice: looks for this set's record and removes records
// older than RECOVERYDAYS.  1 with the question to ask in question; 0 when there
// is none; 2 when there is one that no longer applies (the set changed since, or
// the record is damaged), moved aside, with what to say in question; 3 when it
// cannot be read, left as it is for the next start, with what to say in question
// (the session then keeps no record of its own).
int recoveryfind(char *question, long size);
// The answer to the question: y applies the record after the start-up's load (0,
// or -1 with the reason on the status line, the record then moved aside, or kept
// as it is when it could not be read); n moves it aside with where to in message.
int recoveryrestore();
void recoverydecline(char *message, long size);
// From then on: the idle handler that keeps the record up to date, and the end
// handler that brings it up to date before the program is ended from outside.
void recoverystart();
// The record brought up to date now (waits for one being written): 0, or -1 with
// the record on disk as it was.
int recoverynow();
// The same on a thread of its own: what the program waits for here is only the
// copy of what is unsaved.
void recoverybegin();
// A clean quit: the record is removed.
void recoverydone();
// No record looked for or kept.
void resetrecovery();

// The 64-bit hash the record names its parts and files by.
uint64_t recoveryhash(const uint8_t *data, long n);
