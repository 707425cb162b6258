// What the terminal program prints where, for scripts: the log on the output, errors on the
// error stream, quiet mode, the list of saved files; batch files with comments and bad
// entries; the switches of one run (offline, cache, the rate limit, extra headers) and what
// --save-settings stored.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Only text closed by a newline counts as a line: "a\nb" gives just "a". An empty line in between
// is kept as an empty string.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

CFixtureReply Page(const std::string& body) {
    return CFixtureReply(200, "<html><body>" + body + "</body></html>");
}

// A root page with three links, one of which, gone.html, is given no reply and so fails as not
// found. That failure is why a complete crawl of this site ends with exit status 4 in the tests.
class CliStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSettings(m_dir);
        m_server.SetReply("/", Page("<a href=\"a.html\">a</a><a href=\"gone.html\">g</a>"
                                    "<img src=\"pic.gif\">"));
        m_server.SetReply("/a.html", Page(""));
        CFixtureReply gif(200, "GIF89a");
        gif.m_strContentType = "image/gif";
        // The date gives a later run something to compare the picture by; the pages are served
        // without one.
        gif.Header("Last-Modified", "Mon, 04 Jan 2021 10:00:00 GMT");
        m_server.SetReply("/pic.gif", gif);
    }
    std::string Site() const { return m_dir / ("saved/" + HostFolderOf(m_server.Url(""))); }

    CTempDir m_dir;
    CFixtureServer m_server;
};

TEST_F(CliStreamsTest, ErrorsGoToTheErrorStreamAndQuietKeepsOnlyThem) {
    CRun run = RunCli(m_dir, {m_server.Url("/")});
    EXPECT_EQ(run.m_nExit, 4) << run.m_strOut << run.m_strErr;
    const std::string missing = "HTTP_STATUS_NOT_FOUND - " + m_server.Url("/gone.html");
    EXPECT_TRUE(Contains(run.m_strErr, missing)) << run.m_strErr;
    EXPECT_FALSE(Contains(run.m_strOut, missing)) << run.m_strOut;
    EXPECT_TRUE(Contains(run.m_strOut, "Download complete")) << run.m_strOut;
    EXPECT_FALSE(Contains(run.m_strErr, "Download complete"));

    // The same crawl into the same folder. Output has to be wholly empty, while the failed link
    // still shows on the error stream and in the exit status.
    CRun quiet = RunCli(m_dir, {"--quiet", m_server.Url("/")});
    EXPECT_EQ(quiet.m_nExit, 4);
    EXPECT_EQ(quiet.m_strOut, "");
    EXPECT_TRUE(Contains(quiet.m_strErr, missing)) << quiet.m_strErr;
    EXPECT_FALSE(Contains(quiet.m_strErr, "Starting download")) << quiet.m_strErr;
}

TEST_F(CliStreamsTest, TheListOfSavedFilesHasOneLinePerFileWritten) {
    CRun run = RunCli(m_dir, {"--list-saved", m_server.Url("/")});
    EXPECT_EQ(run.m_nExit, 4) << run.m_strOut << run.m_strErr;
    std::vector<std::string> lines = Lines(run.m_strOut);
    // The order in which files are finished is not part of the check, so both sides are sorted;
    // the expected names already are.
    std::sort(lines.begin(), lines.end());
    // Compares the whole output, so a log line among the paths would fail the test: a script can
    // read the list without filtering it.
    EXPECT_EQ(lines, (std::vector<std::string>{Site() + "/a.html", Site() + "/default.html",
                                               Site() + "/pic.gif"}))
        << run.m_strOut;
    EXPECT_TRUE(Contains(run.m_strErr, "HTTP_STATUS_NOT_FOUND")) << "errors still come";

    // The next run finds the picture unchanged (its date and length): it is not written
    // again, so not listed; the root page is read again for its links, and written.
    CRun again = RunCli(m_dir, {"--list-saved", m_server.Url("/")});
    EXPECT_FALSE(Contains(again.m_strOut, "pic.gif")) << again.m_strOut;
    EXPECT_TRUE(Contains(again.m_strOut, Site() + "/default.html\n")) << again.m_strOut;
}

// The file holds two comments and five entries. Three of these cannot start (two absent profiles
// and an ftp address), and the two good ones stand before and after them, so a stop at the first
// bad entry would leave /b unrequested.
TEST_F(CliStreamsTest, ABatchFileWithCommentsAndBadEntriesRunsTheRest) {
    CFixtureServer second;
    second.SetCatchAll([](const CFixtureRequest&) { return Page(""); });
    // The second comment is indented and holds a working address. The count for /skipped further
    // down shows that a # after spaces still makes the line a comment.
    WriteFileBytes(m_dir / "jobs.txt", "# weekly copies\n" + m_server.Url("/a.html") + "\n   # " +
                                           second.Url("/skipped") +
                                           "\nmissing.garn\njobs/none.garn\nftp://x.example/\n" +
                                           second.Url("/b") + "\n");
    CRun run = RunCli(m_dir, {"jobs.txt"});
    EXPECT_EQ(run.m_nExit, 4) << "entries that could not start" << run.m_strOut << run.m_strErr;
    EXPECT_EQ(m_server.RequestCount("/a.html"), 1u);
    EXPECT_EQ(second.RequestCount("/b"), 1u) << "the entries after the bad ones run";
    EXPECT_EQ(second.RequestCount("/skipped"), 0u);
    for (const char* entry : {"missing.garn", "jobs/none.garn"})
        EXPECT_TRUE(Contains(run.m_strErr, std::string("Batch entry '") + entry +
                                               "' cannot be read: No such file or directory."))
            << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strErr, "Batch entry 'ftp://x.example/' is neither"))
        << run.m_strErr;
    EXPECT_FALSE(Contains(run.m_strOut + run.m_strErr, "resolve")) << "no file taken for a host";
    EXPECT_TRUE(Contains(run.m_strOut, m_server.Url("/a.html") + ": 1 links processed"))
        << run.m_strOut;
    EXPECT_TRUE(Contains(run.m_strOut, second.Url("/b") + ": 1 links processed"));
    // One page from each server: 1 + 1 = 2, and the entries that could not start are not counted
    // as sites.
    EXPECT_TRUE(Contains(run.m_strOut, "Total of 2 sites: 2 links processed")) << run.m_strOut;
}

TEST_F(CliStreamsTest, OfflineAndCacheAreSwitchesOfOneRun) {
    CRun filled = RunCli(m_dir, {"--cache", m_server.Url("/")});
    EXPECT_EQ(filled.m_nExit, 4) << filled.m_strOut << filled.m_strErr;
    // Taken after the run that fills the cache. The offline run must leave this number as it is,
    // and the online run after it must raise it.
    const std::size_t asked = m_server.Requests().size();

    CRun offline = RunCli(m_dir, {"--offline", m_server.Url("/")});
    EXPECT_TRUE(Contains(offline.m_strOut, "Working offline: answers come from the cache alone."))
        << offline.m_strOut;
    EXPECT_TRUE(Contains(offline.m_strOut, "3 links processed")) << offline.m_strOut;
    EXPECT_EQ(m_server.Requests().size(), asked) << "no server asked";

    // Neither switch was stored.
    CRun online = RunCli(m_dir, {m_server.Url("/")});
    EXPECT_FALSE(Contains(online.m_strOut, "Working offline")) << online.m_strOut;
    EXPECT_GT(m_server.Requests().size(), asked);
    // Read before --save-settings runs, so that the comparison at the end shows the file was
    // really rewritten.
    const std::string settings = ReadFileBytes(SettingsFile(m_dir));
    // With no address given there is nothing to crawl: the program stores the switches, names them
    // and ends with 0.
    CRun saved = RunCli(m_dir, {"--save-settings", "--threads=5", "--cache"});
    EXPECT_EQ(saved.m_nExit, 0) << saved.m_strErr;
    EXPECT_EQ(saved.m_strOut, "Stored for later runs in " + SettingsFile(m_dir) +
                                  ": threads 5, fill the response cache.\n");
    EXPECT_NE(ReadFileBytes(SettingsFile(m_dir)), settings);
}

TEST_F(CliStreamsTest, HeadersGoToTheRootsServerAloneAndTheRateIsHeld) {
    CFixtureServer other;
    other.SetCatchAll([](const CFixtureRequest&) { return Page(""); });
    // Replaces the root page from SetUp. Without the link to gone.html no address fails, so this
    // run can end with 0.
    m_server.SetReply("/", Page("<a href=\"a.html\">a</a><a href=\"" + other.Url("/x.html") +
                                "\">x</a><a href=\"big.bin\">b</a>"));
    // 300 * 1024 = 307200 bytes, enough for the limit to show in the time the run takes.
    CFixtureReply big(200, std::string(300 * 1024, 'b'));
    big.m_strContentType = "application/octet-stream";
    m_server.SetReply("/big.bin", big);

    // The steady clock does not jump when the system time is set, so the measured time cannot come
    // out too short that way.
    auto began = std::chrono::steady_clock::now();
    // The headers come in both option forms, joined and separate, and with and without a space
    // after the colon; the server must see the bare values "abc" and "2".
    CRun run = RunCli(m_dir, {"--filter=", "--header=X-Token: abc", "--header", "X-Two:2",
                              "--limit-rate=100k", m_server.Url("/")});
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    ASSERT_EQ(other.RequestCount("/x.html"), 1u) << "the other server is crawled";
    // The request for robots.txt is left out of the check, so nothing is claimed about the extra
    // headers there.
    for (const CFixtureRequest& request : m_server.Requests()) {
        if (request.m_strPath == "/robots.txt")
            continue;
        EXPECT_EQ(request.Header("X-Token"), "abc") << request.m_strPath;
        EXPECT_EQ(request.Header("X-Two"), "2") << request.m_strPath;
    }
    for (const CFixtureRequest& request : other.Requests())
        EXPECT_FALSE(request.HasHeader("X-Token")) << request.m_strPath;
    // 300 KiB at 100 KiB a second cannot take less than about three seconds.
    EXPECT_GE(took.count(), 2.5);

    // A header without a colon, a header name with a space, a rate that is no number and a rate of
    // zero. Each is refused with 2, apart from the 4 of a crawl with failures.
    for (const char* bad :
         {"--header=NoColon", "--header=A B: c", "--limit-rate=fast", "--limit-rate=0"}) {
        SCOPED_TRACE(bad);
        CRun refused = RunCli(m_dir, {bad, m_server.Url("/")});
        EXPECT_EQ(refused.m_nExit, 2);
    }
}

}  // namespace
