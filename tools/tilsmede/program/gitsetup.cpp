// A set's folder set up for git: the attributes that name its files' diff and
// merge drivers, and the drivers themselves in the repository's configuration.
#include "program/editor.h"
#include "platform/platform.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Checks that the current directory is in a git work tree, then adds missing attribute lines to
// the file here and writes three driver settings to the repository's local configuration. The
// settings embed this program's own command, quoted for a shell. Each step first looks at what is
// already there, so a second run changes nothing, and a run that stopped halfway can simply be
// repeated. One changed flag passes through the steps and decides the closing message.
constexpr char ATTRIBUTES[] = ".gitattributes", ATTRIBUTESTEMP[] = ".gitattributes.tmp";
// Maps get a diff driver but no merge driver, so git merges them its usual way. Both spellings are
// listed because attribute patterns can be case-sensitive.
constexpr std::array<const char *, 4> ATTRIBUTELINES = {
    "*.art diff=tilsmede merge=tilsmede", "palette.dat diff=tilsmede merge=tilsmede",
    "*.MAP diff=tilsmede", "*.map diff=tilsmede"};

// The command as a shell reads it: quoted when it holds anything but plain
// path characters.
std::string shellword(const char *s) {
    // An empty word counts as not plain and comes out as '', so it still stands as one argument.
    bool plain = *s != 0;
    for (const char *p = s; *p; p++)
        plain = plain && (std::strchr("/._+-", *p) || (*p >= '0' && *p <= '9') ||
                          (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'));
    if (plain) return s;
    std::string q = "'";
    // A single quote cannot stand inside single quotes: it's becomes 'it'\''s', closing, escaping
    // and reopening.
    for (const char *p = s; *p; p++) q += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
    return q + "'";
}

// Compares whole lines, ignoring trailing spaces and carriage returns, so a file with CRLF endings
// still matches.
bool hasline(const std::string &text, const char *line) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        while (stop > at && (text[stop - 1] == '\r' || text[stop - 1] == ' ')) stop--;
        if (text.compare(at, stop - at, line) == 0 && std::strlen(line) == stop - at) return true;
        at = end + 1;
    }
    return false;
}

// The lines .gitattributes lacks added at its end: 0, or -1 when it cannot be
// read or written.
int addattributes(bool &changed) {
    std::vector<uint8_t> old;
    if (dosexists(ATTRIBUTES) && dosreadfile(ATTRIBUTES, old) != 0) {
        std::fprintf(stderr, "tilsmede: %s: cannot be read\n", ATTRIBUTES);
        return -1;
    }
    std::string text(old.begin(), old.end());
    std::vector<const char *> added;
    for (const char *line : ATTRIBUTELINES) {
        if (hasline(text, line)) continue;
        // Without this, a last line lacking its newline would run into the first added one.
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += std::string(line) + "\n";
        added.push_back(line);
    }
    if (added.empty()) return 0;
    if (dossavewhole(ATTRIBUTESTEMP, ATTRIBUTES, text.data(), long(text.size())) != 0) {
        std::fprintf(stderr, "tilsmede: %s: cannot be written\n", ATTRIBUTES);
        return -1;
    }
    for (const char *line : added) std::printf("Added to %s: %s\n", ATTRIBUTES, line);
    changed = true;
    return 0;
}

int setconfig(const char *key, const std::string &value, bool &changed) {
    std::string out;
    // git prints the value with a newline, hence the one appended for the comparison.
    if (dosrun({"git", "config", "--local", "--get", key}, out) == 0 && out == value + "\n")
        return 0;
    if (dosrun({"git", "config", "--local", key, value}, out) != 0) {
        std::fprintf(stderr, "tilsmede: git config --local %s: failed\n", key);
        return -1;
    }
    std::printf("Set git config --local %s %s\n", key, shellword(value.c_str()).c_str());
    changed = true;
    return 0;
}

} // namespace

int gitsetup() {
    std::string out;
    const int inside = dosrun({"git", "rev-parse", "--is-inside-work-tree"}, out);
    if (inside < 0) {
        std::fprintf(stderr, "tilsmede: git cannot be run: nothing set up\n");
        return 1;
    }
    // Inside the .git directory itself git succeeds but prints false, so the output is tested as
    // well as the result.
    if (inside != 0 || out != "true\n") {
        std::fprintf(stderr, "tilsmede: not inside a git work tree: nothing set up\n");
        return 1;
    }
    char self[4096];
    programcommand(self, sizeof self);
    const std::string program = shellword(self);
    bool changed = false;
    // The first failure skips the rest; what earlier steps wrote stays.
    if (addattributes(changed) != 0 ||
        setconfig("diff.tilsmede.textconv", program + " --describe", changed) != 0 ||
        setconfig("merge.tilsmede.name", "tilsmede tile-by-tile merge", changed) != 0 ||
        setconfig("merge.tilsmede.driver", program + " --merge %O %A %B %P", changed) != 0)
        return 1;
    if (!changed) std::printf("Already set up for git: nothing changed.\n");
    return 0;
}
