// sitegarner-cli as a new user runs it: a settings store of its own, a server, an address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace {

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
    std::string site = dir / ("saved/" + HostFolderOf(server.Url("")));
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

    // RunCli reads through a pipe, so the program has no terminal here and must leave the status
    // lines out unless asked by the option.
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
    EXPECT_EQ(run.m_nExit, 4) << "links failed" << run.m_strOut << run.m_strErr;
    // The links were met and reported, only without their control characters.
    EXPECT_NE(run.m_strErr.find("HTTP_STATUS_NOT_FOUND - " + server.Url("/gone")),
              std::string::npos)
        << run.m_strErr;
    EXPECT_NE(run.m_strErr.find("asks for a password"), std::string::npos) << run.m_strErr;
    EXPECT_NE((run.m_strOut + run.m_strErr).find(server.Url("/caf\xC3\xA9.html")),
              std::string::npos)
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
    EXPECT_EQ(none.m_strErr,
              "sitegarner-cli: no address, profile or batch file given (see --help)\n");
}

TEST(Cli, AnUnreachableServerEndsAborted) {
    CTempDir dir;
    WriteSettings(dir);
    CRun run = RunCli(dir, {"http://127.0.0.1:1/"});
    EXPECT_EQ(run.m_nExit, 1) << run.m_strOut << run.m_strErr;
    // The error on the error stream, the log's end on the output.
    EXPECT_NE(run.m_strErr.find("Error downloading http://127.0.0.1:1/ - "), std::string::npos)
        << run.m_strErr;
    EXPECT_EQ(run.m_strOut.find("Error downloading"), std::string::npos) << run.m_strOut;
    EXPECT_NE(run.m_strOut.find("Download aborted."), std::string::npos);
}

}  // namespace
