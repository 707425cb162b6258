// sitegarner-cli as a new user runs it: a settings store of its own, a server, an address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/Settings.h"
#include "platform/SettingsStore.h"
#include "engine/filters/CFilter.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

struct CRun {
    int m_nExit = -1;
    std::string m_strOut, m_strErr;
};

// Runs the program with HOME and the configuration folder inside dir, bounded in time.
CRun RunCli(const CTempDir& dir, const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::vector<std::string> env = {"HOME=" + dir.Path(), "XDG_CONFIG_HOME=" + dir / "config",
                                    "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    std::vector<char*> envp, argv;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = SITEGARNER_CLI;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid;
    CRun run;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc != 0)
        return run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    for (int waited = 0; open > 0 && waited < 600;) {
        int n = poll(fds, 2, 100);
        if (n == 0) {
            ++waited;
            continue;
        }
        for (pollfd& f : fds) {
            if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t got = read(f.fd, buf, sizeof buf);
            if (got <= 0) {
                close(f.fd);
                f.fd = -1;
                --open;
            } else {
                (f.fd == out[0] ? run.m_strOut : run.m_strErr)
                    .append(buf, static_cast<std::size_t>(got));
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
    run.m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The store the program will read, with its save folder below dir.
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

TEST(Cli, CopiesASiteAndSaysSo) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/",
                    CFixtureReply(200,
                                  "<html><head><title>Home: here?</title></head><body>"
                                  "<a href=\"a.html\">a</a><img src=\"pic.gif\"></body></html>"));
    server.SetReply("/a.html", CFixtureReply(200, "<html><a href=\"/\">home</a></html>"));
    CFixtureReply gif(200, "GIF89a-not-really");
    gif.m_strContentType = "image/gif";
    server.SetReply("/pic.gif", gif);

    CRun run = RunCli(dir, {server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("Starting download at " + server.Url("/") + "..."),
              std::string::npos);
    EXPECT_NE(run.m_strOut.find("Download complete"), std::string::npos) << run.m_strOut;
    EXPECT_NE(run.m_strOut.find("3 links processed, 1 binary, 2 html. 0 failed"), std::string::npos)
        << run.m_strOut;
    std::string site = dir / "saved/127.0.0.1";
    EXPECT_TRUE(FileExists(site + "/default.html"));
    EXPECT_TRUE(FileExists(site + "/a.html"));
    EXPECT_EQ(ReadFileBytes(site + "/pic.gif"), "GIF89a-not-really");
    EXPECT_TRUE(FileExists(dir / "saved/Home; here .url"));
}

TEST(Cli, PrintsThreadStatusLinesWhenAsked) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200, "<html><a href=\"a.html\">a</a></html>"));
    server.SetReply("/a.html", CFixtureReply(200, "<html></html>"));

    CRun quiet = RunCli(dir, {server.Url("/")});
    EXPECT_EQ(quiet.m_strOut.find("[1: "), std::string::npos)
        << "no status lines in output that is no terminal";
    CRun run = RunCli(dir, {"--status", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("[1: Thread ended]"), std::string::npos) << run.m_strOut;
}

// Addresses hold whatever a page wrote, raw bytes and decoded escapes of UTF-8 characters
// alike, so a page can hand the terminal C1 controls (U+009B, or a lone byte 0x9B, is a CSI to
// many terminals) through the log, the status lines and the password prompt.
TEST(Cli, ControlCharactersFromPagesNeverReachTheTerminal) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200,
                                       "<html><a href=\"gone%C2%9B2J%C2%85.html\">a</a>"
                                       "<a href=\"locked%C2%9B31m.html\">b</a>"
                                       "<a href=\"caf%C3%A9.html\">c</a>"
                                       "<a href=\"raw\x9B"
                                       "5m.html\">d</a></html>"));
    server.SetReply("/locked%C2%9B31m.html", CFixtureReply(401, "no"));

    CRun run = RunCli(dir, {"--status", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    // The links were met and reported, only without their control characters.
    EXPECT_NE(run.m_strOut.find("HTTP_STATUS_NOT_FOUND - " + server.Url("/gone")),
              std::string::npos)
        << run.m_strOut;
    EXPECT_NE(run.m_strErr.find("asks for a password"), std::string::npos) << run.m_strErr;
    EXPECT_NE(run.m_strOut.find(server.Url("/caf\xC3\xA9.html")), std::string::npos)
        << "other characters stay";
    for (const std::string* text : {&run.m_strOut, &run.m_strErr}) {
        // Nothing else printed holds these bytes, not even inside a character.
        EXPECT_EQ(text->find('\x9B'), std::string::npos) << *text;
        EXPECT_EQ(text->find('\x85'), std::string::npos) << *text;
    }
}

TEST(Cli, RefusesAnAddressThatIsNotHttp) {
    CTempDir dir;
    CRun run = RunCli(dir, {"ftp://127.0.0.1/"});
    EXPECT_EQ(run.m_nExit, 2);
    EXPECT_NE(run.m_strErr.find("ftp://127.0.0.1/ is not an http or https address."),
              std::string::npos)
        << run.m_strErr;
    // Whatever address is refused, a password in it is not printed back.
    CRun secret = RunCli(dir, {"ftp://user:s3cret@127.0.0.1/"});
    EXPECT_EQ(secret.m_nExit, 2);
    EXPECT_NE(secret.m_strErr.find("ftp://user:***@127.0.0.1/ is not an http or https address."),
              std::string::npos)
        << secret.m_strErr;
    EXPECT_EQ(secret.m_strErr.find("s3cret"), std::string::npos) << secret.m_strErr;
    CRun none = RunCli(dir, {});
    EXPECT_EQ(none.m_nExit, 2);
    EXPECT_NE(none.m_strErr.find("usage: sitegarner-cli"), std::string::npos);
}

TEST(Cli, AnUnreachableServerEndsAborted) {
    CTempDir dir;
    WriteSettings(dir);
    CRun run = RunCli(dir, {"http://127.0.0.1:1/"});
    EXPECT_EQ(run.m_nExit, 1) << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("Error downloading http://127.0.0.1:1/ - "), std::string::npos);
    EXPECT_NE(run.m_strOut.find("Download aborted."), std::string::npos);
}

}  // namespace
