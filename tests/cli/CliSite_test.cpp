// End to end, as the README has a new user do it: sitegarner-cli copies a site that nginx
// serves on 127.0.0.1, from its address, then from the profile saved on the way, then from a
// batch file, each time with the right exit status.
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "support/NginxServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The access log lines of one run: "GET /logo.png 200 ...".
std::vector<std::string> LinesFor(const std::string& log, const std::string& target) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("GET " + target + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

std::string Status(const std::string& line) {
    std::istringstream fields(line);
    std::string method, target, status;
    fields >> method >> target >> status;
    return status;
}

class CliSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CNginxServer::Available())
            GTEST_SKIP() << "nginx is not installed";
        std::string www = m_dir / "www";
        fs::create_directories(www + "/docs");
        WriteFileBytes(www + "/index.html",
                       "<html><head><title>Demo &#8212; home</title>"
                       "<link rel=\"stylesheet\" href=\"style.css\"></head><body>"
                       "<a href=\"docs/guide.html\">guide</a><img src=\"logo.png\"></body></html>");
        WriteFileBytes(www + "/style.css", "body { color: black; }\n");
        WriteFileBytes(www + "/docs/guide.html",
                       "<html><body><a href=\"../index.html\">home</a>"
                       "<a href=\"data.bin\">data</a></body></html>");
        WriteFileBytes(www + "/logo.png", RandomBytes(40000, 1));
        WriteFileBytes(www + "/docs/data.bin", RandomBytes(300000, 2));
        m_pServer = std::make_unique<CNginxServer>(www);
        ASSERT_TRUE(m_pServer->IsRunning()) << m_pServer->ErrorText();
        WriteSettings(m_dir);
    }

    // The requests the server logged since the last call.
    std::string NewRequests() {
        std::string log = m_pServer->AccessLog();
        std::string fresh = log.substr(std::min(m_nLogSeen, log.size()));
        m_nLogSeen = log.size();
        return fresh;
    }

    void ExpectTheCopy() {
        std::string site = m_dir / ("saved/" + HostFolderOf(m_pServer->Url("")));
        EXPECT_EQ(ReadFileBytes(site + "/logo.png"), RandomBytes(40000, 1));
        EXPECT_EQ(ReadFileBytes(site + "/docs/data.bin"), RandomBytes(300000, 2));
        EXPECT_TRUE(FileExists(site + "/default.html"));
        EXPECT_TRUE(FileExists(site + "/docs/guide.html"));
        EXPECT_TRUE(FileExists(m_dir / "saved/Demo \xE2\x80\x94 home.url"));
    }

    CTempDir m_dir;
    std::unique_ptr<CNginxServer> m_pServer;
    std::size_t m_nLogSeen = 0;
};

TEST_F(CliSiteTest, FromAnAddressThenItsProfileThenABatchFile) {
    const std::string root = m_pServer->Url("/");
    CRun first = RunCli(m_dir, {"--save-profile=demo.garn", root});
    EXPECT_EQ(first.m_nExit, 0) << first.m_strOut << first.m_strErr;
    EXPECT_NE(first.m_strOut.find("links processed, 2 binary, 4 html. 0 failed"), std::string::npos)
        << first.m_strOut;
    EXPECT_NE(first.m_strOut.find("opens at file://" + m_dir.Path() + "/saved/" +
                                  FileUrlFolder(m_pServer->Url("")) + "/default.html"),
              std::string::npos);
    ExpectTheCopy();
    ASSERT_TRUE(FileExists(m_dir / "demo.garn"));
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();

    CRun again = RunCli(m_dir, {"demo.garn"});
    EXPECT_EQ(again.m_nExit, 0) << again.m_strOut << again.m_strErr;
    EXPECT_NE(again.m_strOut.find("Starting download at " + root + "..."), std::string::npos)
        << again.m_strOut;
    EXPECT_NE(again.m_strOut.find("Download complete"), std::string::npos);
    ExpectTheCopy();
    NewRequests();

    WriteFileBytes(m_dir / "jobs.txt", root + "\n" + m_dir / "demo.garn\n");
    CRun batch = RunCli(m_dir, {"--info", "jobs.txt"});
    EXPECT_EQ(batch.m_nExit, 0) << batch.m_strOut << batch.m_strErr;
    EXPECT_NE(batch.m_strOut.find("Read 2 entries in batch file 'jobs.txt'."), std::string::npos)
        << batch.m_strOut;
    std::size_t complete = batch.m_strOut.find("Download complete");
    EXPECT_NE(complete, std::string::npos);
    EXPECT_EQ(batch.m_strOut.find("Download complete", complete + 1), std::string::npos);
    ExpectTheCopy();
}

// What a second run from the profile does over the unchanged site: with resuming on, the
// complete binaries are recognised by their date and length and counted unchanged; with it
// off, the saved copies' dates go out as conditions and the server answers 304.
TEST_F(CliSiteTest, ASecondRunFromTheProfileFindsTheCopyUnchanged) {
    const std::string root = m_pServer->Url("/");
    ASSERT_EQ(RunCli(m_dir, {"--save-profile=demo.garn", root}).m_nExit, 0);
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();

    CRun resumed = RunCli(m_dir, {"demo.garn"});
    EXPECT_EQ(resumed.m_nExit, 0) << resumed.m_strOut << resumed.m_strErr;
    EXPECT_NE(resumed.m_strOut.find(" 2 skipped (unchanged)"), std::string::npos)
        << resumed.m_strOut;
    ExpectTheCopy();
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();

    CRun conditional = RunCli(m_dir, {"--no-resume", "demo.garn"});
    EXPECT_EQ(conditional.m_nExit, 0) << conditional.m_strOut << conditional.m_strErr;
    std::string log = m_pServer->AccessLogWith("GET / ");
    std::vector<std::string> rootLines = LinesFor(log.substr(m_nLogSeen), "/");
    ASSERT_EQ(rootLines.size(), 1u) << log;
    EXPECT_EQ(Status(rootLines[0]), "304");
    ExpectTheCopy();
}

// Waits for the engine to send the saved copies' dates with resuming on as well, and to read
// the links of a page answered 304 from its saved copy: today a complete binary is asked for
// with a plain GET (answered 200, the body cut off once the copy is found complete), and with
// resuming off the crawl ends at the root's 304.
TEST_F(CliSiteTest, DISABLED_ASecondRunTransfersNoCompleteObjectAgain) {
    const std::string root = m_pServer->Url("/");
    ASSERT_EQ(RunCli(m_dir, {"--save-profile=demo.garn", root}).m_nExit, 0);
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();

    for (const char* resume : {"--resume", "--no-resume"}) {
        SCOPED_TRACE(resume);
        CRun again = RunCli(m_dir, {resume, "demo.garn"});
        EXPECT_EQ(again.m_nExit, 0) << again.m_strOut << again.m_strErr;
        m_pServer->AccessLogWith("GET /docs/data.bin ");
        std::string log = NewRequests();
        for (const char* target : {"/logo.png", "/docs/data.bin"}) {
            std::vector<std::string> lines = LinesFor(log, target);
            EXPECT_LE(lines.size(), 1u) << log;
            for (const std::string& line : lines)
                EXPECT_EQ(Status(line), "304") << line;
        }
        if (std::string(resume) == "--no-resume")
            for (const char* target : {"/", "/style.css", "/docs/guide.html", "/logo.png"}) {
                std::vector<std::string> lines = LinesFor(log, target);
                ASSERT_EQ(lines.size(), 1u) << target << "\n" << log;
                EXPECT_EQ(Status(lines[0]), "304") << lines[0];
            }
        ExpectTheCopy();
    }
}

}  // namespace
