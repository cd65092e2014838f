// What the benchmarks share: a fresh directory made current for their files,
// and at the end removed with them, the directory before it current again.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct benchhome {
    std::filesystem::path home = std::filesystem::current_path(), dir;
    explicit benchhome(const char *what) {
        std::string tmpl = "/tmp/" + std::string(what) + "benchXXXXXX";
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        std::filesystem::current_path(dir);
    }
    ~benchhome() {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    benchhome(const benchhome &) = delete;
    benchhome &operator=(const benchhome &) = delete;
};
