// What the end-to-end tests share: files read whole, and the real program run in
// a directory with its output caught.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace runtest {

using bytes = std::vector<uint8_t>;

inline bytes readbytes(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// One word for the shell, whatever it holds.
inline std::string quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct run {
    int status;      // the exit status, -1 when the program did not exit
    std::string out; // standard output and standard error together
};

// The program run in dir with the arguments (already quoted as needed).
inline run runin(const std::filesystem::path &dir, const std::string &args) {
    std::string cmd = "cd " + quoted(dir.string()) + " && " + TILSMEDE_BIN + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    if (!p) return {-1, out};
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    int st = pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

} // namespace runtest
