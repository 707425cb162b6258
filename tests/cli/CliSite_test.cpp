// End to end, as the README has a new user do it: sitegarner-cli copies a site that nginx
// serves on 127.0.0.1, from its address, then from the profile saved on the way, then from a
// batch file, each time with the right exit status.
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "common/FileTime.h"
#include "support/NginxServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes each time. The checks can therefore build the expected content anew instead of keeping it.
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
    // The space after the target keeps "/" from matching "GET /logo.png ", and rfind from position
    // 0 tests the start of the line alone.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("GET " + target + " ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The status is the third field, split at white space: "GET /logo.png 304 ..." gives "304". A line
// with fewer fields gives an empty string.
std::string Status(const std::string& line) {
    std::istringstream fields(line);
    std::string method, target, status;
    fields >> method >> target >> status;
    return status;
}

// Serves a small site from m_dir/www and lets the program copy it into m_dir/saved. Each test gets
// a new folder, server and settings file, so a "second run" is always one the test made itself.
class CliSiteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body is not run, so the tests can use
        // m_pServer without a null check.
        if (!CNginxServer::Available())
            GTEST_SKIP() << "nginx is not installed";
        std::string www = m_dir / "www";
        fs::create_directories(www + "/docs");
        // The character reference in the title is U+2014, a dash outside ASCII; ExpectTheCopy
        // looks for its UTF-8 bytes in a file name made from this title.
        WriteFileBytes(www + "/index.html",
                       "<html><head><title>Demo &#8212; home</title>"
                       "<link rel=\"stylesheet\" href=\"style.css\"></head><body>"
                       "<a href=\"docs/guide.html\">guide</a><img src=\"logo.png\"></body></html>");
        WriteFileBytes(www + "/style.css", "body { color: black; }\n");
        // data.bin is linked from this page alone, so a crawl reaches it only by way of the guide.
        // The link back to index.html closes a circle, and names the root page by a second
        // address.
        WriteFileBytes(www + "/docs/guide.html",
                       "<html><body><a href=\"../index.html\">home</a>"
                       "<a href=\"data.bin\">data</a></body></html>");
        // Sizes and seeds are repeated in ExpectTheCopy and in the tests; a change here has to be
        // made there too.
        WriteFileBytes(www + "/logo.png", RandomBytes(40000, 1));
        WriteFileBytes(www + "/docs/data.bin", RandomBytes(300000, 2));
        // The pages are on disk before the server starts, and the settings are stored before a
        // test can run the program.
        m_pServer = std::make_unique<CNginxServer>(www);
        ASSERT_TRUE(m_pServer->IsRunning()) << m_pServer->ErrorText();
        WriteSettings(m_dir);
    }

    // The requests the server logged since the last call.
    std::string NewRequests() {
        // m_nLogSeen is a byte offset: with 500 bytes seen and 700 in the log, the last 200 come
        // back and the mark moves to 700. The min keeps substr from throwing should the log be
        // shorter than the mark.
        std::string log = m_pServer->AccessLog();
        std::string fresh = log.substr(std::min(m_nLogSeen, log.size()));
        m_nLogSeen = log.size();
        return fresh;
    }

    // Binaries are compared byte for byte, pages only for being there, since a saved page need not
    // equal the served one. The root address has no file name of its own and is saved as
    // default.html.
    void ExpectTheCopy() {
        std::string site = m_dir / ("saved/" + HostFolderOf(m_pServer->Url("")));
        EXPECT_EQ(ReadFileBytes(site + "/logo.png"), RandomBytes(40000, 1));
        EXPECT_EQ(ReadFileBytes(site + "/docs/data.bin"), RandomBytes(300000, 2));
        EXPECT_TRUE(FileExists(site + "/default.html"));
        EXPECT_TRUE(FileExists(site + "/docs/guide.html"));
        EXPECT_TRUE(FileExists(m_dir / "saved/Demo \xE2\x80\x94 home.url"));
    }

    // Members are destroyed in reverse order, so the server goes before the folder it serves from.
    CTempDir m_dir;
    std::unique_ptr<CNginxServer> m_pServer;
    std::size_t m_nLogSeen = 0;
};

// Takes the same site through the three ways to name a job, in an order that matters: the first
// run writes demo.garn, the second reads it, and the batch file names both the address and that
// profile.
TEST_F(CliSiteTest, FromAnAddressThenItsProfileThenABatchFile) {
    const std::string root = m_pServer->Url("/");
    // The relative profile name lands in m_dir, because RunCli starts the program there when no
    // other folder is given.
    CRun first = RunCli(m_dir, {"--save-profile=demo.garn", root});
    EXPECT_EQ(first.m_nExit, 0) << first.m_strOut << first.m_strErr;
    // Six addresses follow from the links: the root, index.html by its own name, the style sheet,
    // the guide and the two binaries. The last two are the binary ones, and the other four count
    // as html.
    EXPECT_NE(first.m_strOut.find("links processed, 2 binary, 4 html. 0 failed"), std::string::npos)
        << first.m_strOut;
    EXPECT_NE(first.m_strOut.find("opens at file://" + m_dir.Path() + "/saved/" +
                                  FileUrlFolder(m_pServer->Url("")) + "/default.html"),
              std::string::npos);
    ExpectTheCopy();
    ASSERT_TRUE(FileExists(m_dir / "demo.garn"));
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    // The result is dropped on purpose: the call only moves the mark past what the first run
    // requested.
    NewRequests();

    CRun again = RunCli(m_dir, {"demo.garn"});
    EXPECT_EQ(again.m_nExit, 0) << again.m_strOut << again.m_strErr;
    EXPECT_NE(again.m_strOut.find("Starting download at " + root + "..."), std::string::npos)
        << again.m_strOut;
    EXPECT_NE(again.m_strOut.find("Download complete"), std::string::npos);
    ExpectTheCopy();
    NewRequests();

    // The / operator binds tighter than +, so the folder is joined with "demo.garn\n" first and
    // the file gets two lines, the address and the full path of the profile.
    WriteFileBytes(m_dir / "jobs.txt", root + "\n" + m_dir / "demo.garn\n");
    CRun batch = RunCli(m_dir, {"--info", "jobs.txt"});
    EXPECT_EQ(batch.m_nExit, 0) << batch.m_strOut << batch.m_strErr;
    EXPECT_NE(batch.m_strOut.find("Read 2 entries in batch file 'jobs.txt'."), std::string::npos)
        << batch.m_strOut;
    std::size_t complete = batch.m_strOut.find("Download complete");
    EXPECT_NE(complete, std::string::npos);
    // Two entries, but the message must come exactly once. If the first search found nothing,
    // complete + 1 wraps to 0 and this one merely searches the whole text again.
    EXPECT_EQ(batch.m_strOut.find("Download complete", complete + 1), std::string::npos);
    ExpectTheCopy();
}

// What a second run from the profile does over the unchanged site, with resuming on and off:
// every object is asked for on the condition that it changed, the server answers 304 to each,
// and the pages' links come from the crawl index, so the objects below the root are reached.
TEST_F(CliSiteTest, ASecondRunFromTheProfileFindsTheCopyUnchanged) {
    const std::string root = m_pServer->Url("/");
    ASSERT_EQ(RunCli(m_dir, {"--save-profile=demo.garn", root}).m_nExit, 0);
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();

    CRun resumed = RunCli(m_dir, {"demo.garn"});
    EXPECT_EQ(resumed.m_nExit, 0) << resumed.m_strOut << resumed.m_strErr;
    // The leading space keeps a larger count such as "16 skipped" from matching.
    EXPECT_NE(resumed.m_strOut.find(" 6 skipped (unchanged)"), std::string::npos)
        << resumed.m_strOut;
    ExpectTheCopy();
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    // Moves the mark past the resumed run, so that the log cut at m_nLogSeen further down holds
    // the --no-resume run alone.
    NewRequests();

    CRun conditional = RunCli(m_dir, {"--no-resume", "demo.garn"});
    EXPECT_EQ(conditional.m_nExit, 0) << conditional.m_strOut << conditional.m_strErr;
    EXPECT_NE(conditional.m_strOut.find(" 6 skipped (unchanged)"), std::string::npos)
        << conditional.m_strOut;
    std::string log = m_pServer->AccessLogWith("GET /docs/data.bin ").substr(m_nLogSeen);
    std::vector<std::string> rootLines = LinesFor(log, "/");
    // An ASSERT, not an EXPECT, because the next line indexes the vector. It also shows that the
    // page was asked for once, with no plain request after the conditional one.
    ASSERT_EQ(rootLines.size(), 1u) << log;
    EXPECT_EQ(Status(rootLines[0]), "304");
    for (const char* binary : {"/logo.png", "/docs/data.bin"}) {
        std::vector<std::string> lines = LinesFor(log, binary);
        ASSERT_EQ(lines.size(), 1u) << binary << "\n" << log;
        EXPECT_EQ(Status(lines[0]), "304") << "below the root page as well";
    }
    ExpectTheCopy();
}

// The change list of a later run, as --changes writes it: one JSON line per address, the
// edited object changed, every other one unchanged; the first run's list is empty.
TEST_F(CliSiteTest, TheChangeListFileNamesWhatALaterRunChanged) {
    const std::string root = m_pServer->Url("/");
    const std::string changes = m_dir / "changes.jsonl";
    CRun first = RunCli(m_dir, {"--changes=" + changes, root});
    ASSERT_EQ(first.m_nExit, 0) << first.m_strOut << first.m_strErr;
    EXPECT_EQ(ReadFileBytes(changes), "");
    const std::string www = m_dir / "www";
    // Another seed with the same size: the length alone cannot give the edit away.
    WriteFileBytes(www + "/logo.png", RandomBytes(40000, 5));
    // HTTP dates count whole seconds, so an edit made right after the first version could carry
    // the same date; a date past the present rules that out.
    ASSERT_TRUE(SetLocalFileTime(www + "/logo.png", FileTimeNow() + 20000000));

    // The option is given here with its value as a separate argument, while the first run joined
    // it with "=", so both forms are covered.
    CRun second = RunCli(m_dir, {"--changes", changes, root});
    ASSERT_EQ(second.m_nExit, 0) << second.m_strOut << second.m_strErr;
    EXPECT_NE(second.m_strOut.find("1 changed, 0 new, 0 gone"), std::string::npos)
        << second.m_strOut;
    const std::string site = m_dir / ("saved/" + HostFolderOf(m_pServer->Url("")));
    std::map<std::string, std::string> lines;
    std::istringstream in(ReadFileBytes(changes));
    for (std::string line; std::getline(in, line);) {
        const std::size_t url = line.find("{\"url\": \"");
        ASSERT_EQ(url, 0u) << line;
        // The opening text {"url": " is 9 characters long, so the address starts at 9. With a 10
        // character address the closing quote is at 19, and substr(9, 10) cuts out just the
        // address.
        const std::size_t end = line.find('"', 9);
        lines[line.substr(9, end - 9)] = line;
    }
    // The map is keyed by address, so a repeated line would lower the count: six means six
    // different addresses.
    ASSERT_EQ(lines.size(), 6u) << ReadFileBytes(changes);
    for (const auto& [address, line] : lines) {
        const bool logo = address == m_pServer->Url("/logo.png");
        // The quote before the word keeps "changed" from matching inside "unchanged", and the
        // closing brace makes the change the last entry of the line.
        EXPECT_NE(
            line.find(std::string("\"change\": \"") + (logo ? "changed" : "unchanged") + "\"}"),
            std::string::npos)
            << line;
    }
    // If the address were absent, operator[] would add an empty line and the search in it would
    // fail, so the check still reports the loss.
    EXPECT_NE(lines[m_pServer->Url("/logo.png")].find("\"local\": \"" + site + "/logo.png\""),
              std::string::npos)
        << lines[m_pServer->Url("/logo.png")];
}

// A field of an access log line: "sent=123" gives "123" for "sent", "range=[-]" gives "[-]".
std::string Field(const std::string& line, const std::string& name) {
    // The space before the name and the "=" after it make the match exact: "range" does not find "
    // if_range=". A field that is absent gives an empty string.
    std::size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return std::string();
    // Steps over the space, the name and the "=": for " sent=123" found at 10, the value starts at
    // 10 + 4 + 2 = 16.
    at += name.size() + 2;
    // A bracketed value may hold spaces (a date).
    std::size_t end = line[at] == '[' ? line.find(']', at) + 1 : line.find(' ', at);
    // For the last field of a line end is npos, and substr then stops at the end of the line.
    return line.substr(at, end - at);
}

// A set, so its size is the number of different connections the requests of one run came over.
std::set<std::string> Connections(const std::string& log) {
    std::set<std::string> connections;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            connections.insert(Field(line, "conn"));
    return connections;
}

// Second runs over the unchanged site, and then after an edit: one request per object, each on
// the condition that it changed (the ETag the first run saw), no body sent again, no
// connection closed to drop one; the pages below the root are reached through the links the
// index kept. The edited objects alone come again, whole.
TEST_F(CliSiteTest, ASecondRunTransfersNoCompleteObjectAgain) {
    const std::string root = m_pServer->Url("/");
    ASSERT_EQ(RunCli(m_dir, {"--save-profile=demo.garn", root}).m_nExit, 0);
    m_pServer->AccessLogWith("GET /docs/data.bin ");
    NewRequests();
    const std::string site = m_dir / ("saved/" + HostFolderOf(m_pServer->Url("")));
    const std::map<std::string, std::size_t> binaries = {{"/logo.png", 40000},
                                                         {"/docs/data.bin", 300000}};
    const char* const pages[] = {"/", "/style.css", "/docs/guide.html"};
    // The dates of the saved binaries after the first run. They serve twice: as the expected
    // If-Range date, and as proof that later runs did not write the files again.
    std::map<std::string, FileTime> stamps;
    for (const auto& [target, size] : binaries)
        ASSERT_TRUE(GetLocalFileTime(site + target, stamps[target]));

    for (const char* resume : {"--resume", "--no-resume"}) {
        SCOPED_TRACE(resume);
        const bool resuming = std::string(resume) == "--resume";
        CRun again = RunCli(m_dir, {resume, "demo.garn"});
        EXPECT_EQ(again.m_nExit, 0) << again.m_strOut << again.m_strErr;
        EXPECT_NE(again.m_strOut.find(" 6 skipped (unchanged)"), std::string::npos)
            << again.m_strOut;
        m_pServer->AccessLogWith("GET /docs/data.bin ");
        std::string log = NewRequests();
        for (const auto& [target, size] : binaries) {
            std::vector<std::string> lines = LinesFor(log, target);
            ASSERT_EQ(lines.size(), 1u) << target << "\n" << log;
            EXPECT_EQ(Status(lines[0]), "304") << lines[0];
            // nginx logs an empty variable as "-", so "[-]" means that the request had no such
            // header.
            EXPECT_NE(Field(lines[0], "inm"), "[-]") << "the ETag goes out: " << lines[0];
            if (resuming) {
                // For the 40000 byte picture this is "bytes=39999-", a request for the last byte
                // only.
                EXPECT_EQ(Field(lines[0], "range"), "[bytes=" + std::to_string(size - 1) + "-]")
                    << "the copy's last byte: were it no longer the server's, the answer shows";
                EXPECT_EQ(Field(lines[0], "if_range"), "[" + FormatHttpDate(stamps[target]) + "]")
                    << "the copy's date, which the first run took from the server";
            }
            FileTime now = 0;
            ASSERT_TRUE(GetLocalFileTime(site + target, now));
            EXPECT_EQ(now, stamps[target]) << target << " was written again";
        }
        for (const char* target : pages) {
            std::vector<std::string> lines = LinesFor(log, target);
            ASSERT_EQ(lines.size(), 1u) << target << "\n" << log;
            EXPECT_EQ(Status(lines[0]), "304") << "its links come from the index: " << lines[0];
            EXPECT_NE(Field(lines[0], "inm"), "[-]") << lines[0];
            EXPECT_EQ(Field(lines[0], "range"), "[-]")
                << "a saved page is no prefix of the server's";
        }
        EXPECT_LE(Connections(log).size(), 2u) << "two threads, no connection dropped\n" << log;
        ExpectTheCopy();
    }

    // The edit: one binary and one page change (a later date for both).
    const std::string www = m_dir / "www";
    // Again the old length with new bytes, so a range request based on the size alone would look
    // satisfied.
    const std::string logo = RandomBytes(40000, 3);
    WriteFileBytes(www + "/logo.png", logo);
    WriteFileBytes(www + "/docs/guide.html",
                   "<html><body><a href=\"../index.html\">home</a>"
                   "<a href=\"data.bin\">data</a><p>new</p></body></html>");
    for (const char* edited : {"/logo.png", "/docs/guide.html"})
        ASSERT_TRUE(SetLocalFileTime(www + edited, FileTimeNow() + 20000000));
    // The order counts here: the --resume run fetches the edit and brings the copy up to date,
    // which is why the --no-resume run after it gets a 304.
    for (const char* resume : {"--resume", "--no-resume"}) {
        SCOPED_TRACE(resume);
        CRun edited = RunCli(m_dir, {resume, "demo.garn"});
        EXPECT_EQ(edited.m_nExit, 0) << edited.m_strOut << edited.m_strErr;
        m_pServer->AccessLogWith("GET /docs/data.bin ");
        std::string log = NewRequests();
        std::vector<std::string> lines = LinesFor(log, "/logo.png");
        ASSERT_EQ(lines.size(), 1u) << log;
        // The first run after the edit takes the new version; the second finds it unchanged.
        const bool first = std::string(resume) == "--resume";
        EXPECT_EQ(Status(lines[0]), first ? "200" : "304") << lines[0];
        if (first) {
            // Sent equals the file's full size, so the answer was not a part joined to the old
            // copy.
            EXPECT_EQ(Field(lines[0], "sent"), "40000") << "the new version comes whole";
        }
        lines = LinesFor(log, "/docs/data.bin");
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_EQ(Status(lines[0]), "304") << "unchanged: " << lines[0];
        EXPECT_EQ(ReadFileBytes(site + "/logo.png"), logo);
        EXPECT_NE(ReadFileBytes(site + "/docs/guide.html").find("<p>new</p>"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(site + "/docs/data.bin"), RandomBytes(300000, 2));
    }
}

}  // namespace

namespace {

// Runs the program in a folder other than the one it saves to: the archive and its index follow
// the current folder, while the copy and the report stay under the save folder from the settings.
TEST_F(CliSiteTest, AWarcFileNamedFromTheCurrentFolderAndTheReportsAddress) {
    const std::string root = m_pServer->Url("/");
    // The folder must exist before the start, since the child changes into it before it runs the
    // program.
    std::filesystem::create_directories(m_dir / "work");
    CRunOptions options;
    options.m_strCwd = m_dir / "work";
    CRun run = RunCli(m_dir, {"--warc-file=arch", root}, options);
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    ASSERT_TRUE(FileExists(m_dir / "work/arch.warc.gz")) << run.m_strOut;
    const std::string index = ReadFileBytes(m_dir / "work/arch.cdxj");
    // robots.txt is expected although SetUp writes no such file: the archive also records the
    // exchange the crawler makes for itself.
    for (const char* path : {"/", "/docs/data.bin", "/logo.png", "/robots.txt"})
        EXPECT_NE(index.find("\"url\": \"" + m_pServer->Url(path) + "\""), std::string::npos)
            << path << "\n"
            << index;
    // The suffix is joined to the folder's name without a slash, so the report lies beside the
    // site's folder and not in it.
    EXPECT_NE(run.m_strOut.find("The report of the crawl is at file://" + m_dir.Path() + "/saved/" +
                                FileUrlFolder(m_pServer->Url("")) + ".report.html"),
              std::string::npos)
        << run.m_strOut;
    EXPECT_TRUE(FileExists(m_dir / ("saved/" + HostFolderOf(m_pServer->Url("")) + ".report.html")));
}

}  // namespace
