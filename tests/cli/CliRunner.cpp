/*
 * Starts the command line program as a child process with a small environment of its own, gathers
 * what it writes on both streams and turns its end into an exit code. RunCli polls the two read
 * ends until both are closed, then reaps the child. WriteSettings has to come first where a test
 * needs stored settings: it saves them under dir/config, the folder RunCli hands the child as
 * XDG_CONFIG_HOME. SettingsFile gives the path below that same folder.
 */
#include "cli/CliRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

extern char** environ;

CRun RunCli(const CTempDir& dir, const std::vector<std::string>& args, const CRunOptions& options) {
    CRun run;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (options.m_nTerminalColumns > 0) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(options.m_nTerminalColumns);
        size.ws_row = 40;
        if (openpty(&out[0], &out[1], nullptr, nullptr, &size) != 0)
            return run;
    } else if (pipe(out) != 0) {
        return run;
    }
    if (pipe(err) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addchdir_np(
        &actions, options.m_strCwd.empty() ? dir.Path().c_str() : options.m_strCwd.c_str());

    std::vector<std::string> env = {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir / "config",
                                    "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = SITEGARNER_CLI;
    argv.push_back(program.data());
    // argv needs writable char pointers and args is const, hence the copies; they must stay alive
    // and unresized until posix_spawn returns.
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write ends: while it holds them, the read ends never report that
    // the child is done.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    for (int waited = 0; open > 0 && waited < 600;) {
        int n = poll(fds, 2, 100);
        if (n == 0) {
            // Only polls without news count: 600 of 100 ms each make 60 s of silence in total, and
            // a child that keeps writing does not use them up.
            ++waited;
            continue;
        }
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t got = read(f.fd, buf, sizeof buf);
            // A terminal whose other side has closed reads as an error (EIO), not as an end.
            if (got <= 0) {
                close(f.fd);
                // poll ignores an entry with a negative descriptor, so a finished stream no longer
                // wakes the loop.
                f.fd = -1;
                --open;
            } else {
                bool isOut = f.fd == out[0];
                (isOut ? run.m_strOut : run.m_strErr).append(buf, static_cast<std::size_t>(got));
                if (isOut && options.m_onOutput)
                    options.m_onOutput(pid, run.m_strOut);
            }
        }
    }
    if (open > 0)
        kill(pid, SIGKILL);
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    // An end by a signal, the SIGKILL above included, gives -1, the same value as a program that
    // could not be started.
    run.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void WriteSettings(const CTempDir& dir) {
    store::SetFolder(dir / "config");
    CrawlSettings settings = DefaultSettings();
    settings.m_strSaveDirectory = dir / "saved";
    CNoFilter root;
    CStoredFilterTree filters(root);
    filters.FromStoredText(std::string());
    SaveSettings(settings, filters);
    store::SetFolder("");
}

std::string SettingsFile(const CTempDir& dir) {
    return dir / "config/Quillfen/Sitegarner.ini";
}
