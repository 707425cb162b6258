/*
 * Runs a child program to its end for a test, gathering what it writes to stdout and stderr
 * through two pipes. RunProcess resolves the program, spawns it, then reads both pipes in one poll
 * loop, so a child that fills one pipe cannot stall while the parent waits on the other. The loop
 * ends when both pipes close or the deadline passes, and only then is the child reaped.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

CProcessResult RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                          int timeoutSeconds) {
    CProcessResult result;
    int out[2], err[2];
    if (args.empty() || pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    // The close-on-exec pipe ends vanish in the child, while the copies made by dup2 on 1 and 2
    // lose that flag and stay open.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // posix_spawn wants arrays of mutable char pointers ended by a null; these copies own the
    // characters and must outlive the call.
    std::vector<std::string> envCopy = env, argCopy = args;
    std::vector<char*> envp, argv;
    for (std::string& e : envCopy)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    for (std::string& a : argCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const std::string program =
        args[0].find('/') == std::string::npos ? FindOnPath(args[0]) : args[0];
    int rc = program.empty()
                 ? -1
                 : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool killed = false;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // Waking every 100 ms lets the deadline be checked even when the child is silent.
        if (poll(fds, 2, 100) <= 0)
            continue;
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            ssize_t got = read(f.fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(f.fd);
                // poll ignores a negative descriptor, so a finished pipe drops out while the other
                // is still read.
                f.fd = -1;
                --open;
            } else {
                (f.fd == out[0] ? result.m_strOut : result.m_strErr)
                    .append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // Death by a signal gives -1, just as the time limit does.
    result.m_nExit = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + name;
        struct stat info {};
        // An empty PATH entry (end == start) is skipped, not taken as the current folder.
        if (end > start && stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}
