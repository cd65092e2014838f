// Other programs run as commands: git, for the set-up of a set kept in it.
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a command found through PATH to its end, gathering its standard output through a pipe, and
// returns its exit status, or -1 on failure.
extern char **environ;

int dosrun(const std::vector<std::string> &argv, std::string &out) {
    out.clear();
    int pipefd[2];
    if (argv.empty() || pipe2(pipefd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The duplicate on descriptor 1 does not inherit O_CLOEXEC, so it outlives the exec while the
    // pipe's original descriptors close.
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // While the parent held this write end, the read loop would never see end of file.
    close(pipefd[1]);
    if (spawned != 0) {
        close(pipefd[0]);
        return -1;
    }
    char chunk[4096];
    // Drained before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipefd[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0)
            out.append(chunk, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(pipefd[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
