/*
 * Checks how robots rules are read, kept and applied, from single path segments up to several
 * download threads that meet a loopback server at once. A body goes in blocks through
 * CRobotsParser, whose Finish gives a tree of CRobotsRules with one node per path segment, or null
 * if no rule applies. CRobotsCache keeps one entry per scheme, host and port, and an entry without
 * rules still marks the server as asked. CDownloadThread fills the cache in Connect and consults
 * it in CheckRobots, so a test either stores rules by hand or lets Connect fetch them first.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CDownloadThread.h"
#include "engine/CLink.h"
#include "robots/CRobotsCache.h"
#include "net/Internet.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"

namespace {

struct PathCheck {
    const char* path;
    bool refused;
};

// A null tree is how the parser says that no rule applies, so it refuses nothing.
bool Refuses(const CRobotsRules* rules, const std::string& path) {
    return rules && rules->IsDisallowed(path);
}

// The node itself counts, so an empty tree gives 1. The total reveals nodes that no single path
// query would show.
std::size_t CountNodes(const CRobotsRules& node) {
    std::size_t n = 1;
    for (const auto& entry : node.m_segments)
        n += CountNodes(*entry.second);
    return n;
}

std::unique_ptr<CRobotsRules> ParseWhole(const std::string& text) {
    CRobotsParser parser;
    parser.Feed(text);
    return parser.Finish();
}

// --- segments and the rules tree ----------------------------------------------------------

TEST(SplitFirstSegment, SplitsAtTheFirstSeparatorAfterOneLeadingOne) {
    struct Case {
        const char* path;
        const char* segment;
        const char* rest;
    };
    // At most one leading separator is skipped, and the rest keeps its own, so it can be split
    // again in the same way: /a/b/c gives a and /b/c, then b and /c. In //a the second slash ends
    // an empty segment at once, which leaves /a.
    const Case cases[] = {
        {"", "", ""},          {"/", "", ""},           {"a", "a", ""},     {"/a", "a", ""},
        {"/a/", "a", "/"},     {"/a/b/c", "a", "/b/c"}, {"a/b", "a", "/b"}, {"\\a\\b", "a", "\\b"},
        {"/a\\b", "a", "\\b"}, {"//a", "", "/a"},       {"/*", "*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("path '") + c.path + "'");
        std::string segment = "stale", rest = "stale";
        SplitFirstSegment(c.path, segment, rest);
        EXPECT_EQ(segment, c.segment);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(RobotsRules, MatchWholeSegments) {
    struct Case {
        const char* name;
        std::vector<std::string> rules;
        std::vector<PathCheck> checks;
    };
    // Rules are compared by whole segments, so /cgi-binx is not covered by cgi-bin. A trailing
    // slash adds no segment, which is why /cgi-bin itself is refused too. With /a/ and /a/b/c
    // together, /a/b/d is refused through a alone, although the longer rule does not cover it.
    const Case cases[] = {
        {"a rule for a folder covers the folder's segment and what is below it",
         {"/cgi-bin/"},
         {{"/cgi-bin/x", true},
          {"/cgi-bin/", true},
          {"/cgi-bin", true},
          {"/cgi-binx", false},
          {"/", false}}},
        {"a rule without a trailing slash covers the name and below, not longer names",
         {"/private"},
         {{"/private", true},
          {"/private/", true},
          {"/private/x/y", true},
          {"/privateer", false},
          {"/priv", false}}},
        {"a shorter rule wins over a longer one below it",
         {"/a/", "/a/b/c"},
         {{"/a/b/d", true}, {"/a", true}, {"/b", false}}},
        {"a longer rule alone covers only its own subtree",
         {"/a/b/c"},
         {{"/a/b/c/d", true}, {"/a/b/d", false}, {"/a/b", false}}},
        {"\"/\" closes the whole server",
         {"/"},
         {{"/", true}, {"/anything/at/all", true}, {"", true}}},
        {"\"*\" closes the whole server", {"*"}, {{"/", true}, {"/x", true}}},
        {"backslashes separate segments too", {"\\a\\b"}, {{"/a/b/c", true}, {"/a/c", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRobotsRules root;
        for (const std::string& rule : c.rules)
            root.AddDisallow(rule);
        for (const PathCheck& check : c.checks) {
            SCOPED_TRACE(check.path);
            EXPECT_EQ(root.IsDisallowed(check.path), check.refused);
        }
    }
}

TEST(RobotsRules, AddDisallowCountsTheNodesItCreates) {
    CRobotsRules root;
    // Three new nodes for a, b and c; the next rule shares a and b and adds only d; /a/ closes a
    // node that is already there. With the root that makes five, so closing a did not remove what
    // lies below it.
    EXPECT_EQ(root.AddDisallow("/a/b/c"), 3u);
    EXPECT_EQ(root.AddDisallow("/a/b/d"), 1u);
    EXPECT_EQ(root.AddDisallow("/a/"), 0u);
    EXPECT_EQ(CountNodes(root), 5u);
}

// --- robots files ----------------------------------------------------------------------------

struct FileCase {
    const char* name;
    const char* text;
    std::vector<PathCheck> checks;
};

// A User-agent line after a rule starts a new record, while one directly after another joins it. A
// record applies if an agent is * or if its value contains the program's token in any case, as in
// SiteGarner/8.0 and "Mozilla sitegarner-like". Comments have to go before that test, or the star
// in "otherbot # not for *" would match. In the CR and LF case the last line has no line end and
// counts all the same.
const FileCase kFileCases[] = {
    {"the record for all agents closes /cgi-bin/",
     "User-agent: *\nDisallow: /cgi-bin/\n",
     {{"/cgi-bin/x", true}, {"/cgi-binx", false}, {"/index.html", false}}},
    {"another agent's record, a blank line, then the record for all",
     "User-agent: otherbot\nDisallow: /\n\nUser-agent: *\nDisallow: /tmp\n",
     {{"/tmp", true}, {"/tmp/x", true}, {"/", false}, {"/other", false}}},
    {"an empty Disallow value closes nothing",
     "User-agent: *\nDisallow:\n",
     {{"/", false}, {"/x", false}}},
    {"values are read in lower case",
     "User-agent: *\nDisallow: /Private\n",
     {{"/private/x", true}}},
    {"the program's own token closes the server whatever the other records say",
     "User-agent: *\nDisallow: /tmp\n\nUser-agent: SiteGarner/8.0\nDisallow: /\n",
     {{"/", true}, {"/index.html", true}}},
    {"/a/ and /a/b/c",
     "User-agent: *\nDisallow: /a/\nDisallow: /a/b/c\n",
     {{"/a/b/d", true}, {"/b", false}}},
    {"/private does not close /privateer",
     "User-agent: *\nDisallow: /private\n",
     {{"/privateer", false}, {"/private/a", true}}},
    {"a comment after the value ends it",
     "User-agent: *\nDisallow: /private # staff only\nDisallow: /tmp#x\n",
     {{"/private/x", true}, {"/tmp/y", true}}},
    {"a comment on a User-agent line does not name an agent",
     "User-agent: otherbot # not for *\nDisallow: /x\n",
     {{"/x", false}}},
    {"consecutive User-agent lines open one record",
     "User-agent: *\nUser-agent: otherbot\nDisallow: /x\n",
     {{"/x", true}}},
    {"a User-agent line after rules opens a new record",
     "User-agent: *\nDisallow: /a\nUser-agent: otherbot\nDisallow: /b\n",
     {{"/a", true}, {"/b", false}}},
    {"Allow lines and unknown fields change nothing",
     "User-agent: *\nAllow: /x\nCrawl-delay: 10\nSitemap: http://h/s.xml\nDisallow: /y\n",
     {{"/x", false}, {"/y", true}}},
    {"rules before any User-agent line apply", "Disallow: /early\n", {{"/early", true}}},
    {"CR, LF and CR LF all end lines",
     "User-agent: otherbot\rDisallow: /cr\r\nUser-agent: *\r\nDisallow: /crlf\rDisallow: /lf",
     {{"/cr", false}, {"/crlf", true}, {"/lf", true}}},
    {"white space around names, colons and values",
     "  User-agent :  *  \n\tDISALLOW\t:\t/spaced\t\n",
     {{"/spaced", true}}},
    {"lines that only look like fields are ignored",
     "User-agent: *\nDisallowed: /a\nDisallow /b\nxdisallow: /c\n",
     {{"/a", false}, {"/b", false}, {"/c", false}}},
    {"a byte order mark before the first line",
     "\xef\xbb\xbfUser-agent: otherbot\nDisallow: /other\n\nUser-agent: *\nDisallow: /all\n",
     {{"/other", false}, {"/all", true}}},
    {"an agent name is matched as a part of the value",
     "User-agent: Mozilla sitegarner-like\nDisallow: /m\n",
     {{"/m", true}}},
};

TEST(RobotsParser, FileCasesWholeAndSplitAtEveryByte) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.text;
        // The body arrives in blocks of any size: every split point must give the same rules.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE("split at " + std::to_string(cut));
            // A cut may fall inside the byte order mark, between CR and LF or in the middle of a
            // field name, so the parser has to carry its state from block to block. At 0 and at
            // the full size one of the two blocks is empty, which must change nothing.
            CRobotsParser parser;
            EXPECT_TRUE(parser.Feed(std::string_view(text).substr(0, cut)));
            EXPECT_TRUE(parser.Feed(std::string_view(text).substr(cut)));
            std::unique_ptr<CRobotsRules> rules = parser.Finish();
            for (const PathCheck& check : c.checks) {
                SCOPED_TRACE(check.path);
                EXPECT_EQ(Refuses(rules.get(), check.path), check.refused);
            }
        }
    }
}

TEST(RobotsParser, NoApplicableRuleGivesNoRules) {
    // Null, not an empty tree: the four texts lack, in turn, any content, a value, a fitting agent
    // and a field line.
    EXPECT_EQ(ParseWhole(""), nullptr);
    EXPECT_EQ(ParseWhole("User-agent: *\nDisallow:\n"), nullptr);
    EXPECT_EQ(ParseWhole("User-agent: otherbot\nDisallow: /\n"), nullptr);
    EXPECT_EQ(ParseWhole("<html><body>Not found</body></html>\n"), nullptr);
}

// --- hostile files ---------------------------------------------------------------------------

TEST(RobotsParser, OverlongLinesAndBinaryBytesLeaveTheOtherLinesIntact) {
    std::string text = "User-agent: *\nDisallow: /first\n";
    text += "Disallow: /" + std::string(100000, 'a') + "\n";  // no path of ours is that long
    // The length is passed because the bytes begin with NUL, where the constructor without a
    // length would stop at once.
    text += std::string("\0\xff\x01garbage\x7f\0", 12) + "\n";
    text += "Disallow: /after-junk\n";
    text += "Disallow: /commented # " + std::string(CRobotsParser::kMaxLine * 2, 'c') + "\n";
    // Even an agent line over the limit has to end the record for all agents, or the rule after it
    // would be applied.
    text += "User-agent: " + std::string(CRobotsParser::kMaxLine * 2, 'x') + "\n";
    text += "Disallow: /other-agent\n";

    CRobotsParser parser;
    // Fed in the HTTP layer's block size.
    for (std::size_t at = 0; at < text.size(); at += 4095)
        parser.Feed(text.substr(at, 4095));
    std::unique_ptr<CRobotsRules> rules = parser.Finish();
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->IsDisallowed("/first"));
    EXPECT_TRUE(rules->IsDisallowed("/after-junk"));
    EXPECT_TRUE(rules->IsDisallowed("/commented/x")) << "the cut fell inside the comment";
    EXPECT_FALSE(rules->IsDisallowed("/other-agent"));
    EXPECT_FALSE(rules->IsDisallowed("/" + std::string(CRobotsParser::kMaxLine, 'a')))
        << "a Disallow line cut by the line limit is dropped, not kept shortened";
    // The root, first, after-junk and commented make four. A shortened path from the long line
    // would be a fifth, whatever its length.
    EXPECT_LE(CountNodes(*rules), 4u);
}

TEST(RobotsParser, StopsAfterTheByteLimit) {
    std::string text = "User-agent: *\nDisallow: /early\n";
    const std::string filler = "# " + std::string(100, '-') + "\n";
    // Whole comment lines of 103 bytes, stopped at least 20 bytes short of the limit, so that the
    // unsigned length of the padding below cannot wrap.
    while (text.size() + filler.size() <= CRobotsParser::kMaxBytes - 20)
        text += filler;
    // This rule straddles the limit: known only in part, so it must not count as /str.
    std::string straddling = "Disallow: /straddling\n";
    // The padding ends 12 bytes before the limit, so "Disallow: /s" lies inside it and the rest of
    // the line outside.
    text += std::string(CRobotsParser::kMaxBytes - 12 - text.size(), '\n') + straddling;
    text += "Disallow: /late\n";

    CRobotsParser parser;
    bool more = true;
    std::size_t fed = 0;
    for (; more && fed < text.size(); fed += 1000)
        more = parser.Feed(text.substr(fed, 1000));
    EXPECT_FALSE(more) << "the parser asks for no more past the limit";
    std::unique_ptr<CRobotsRules> rules = parser.Finish();
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->IsDisallowed("/early"));
    EXPECT_FALSE(rules->IsDisallowed("/straddling"));
    EXPECT_FALSE(rules->IsDisallowed("/straddl"));
    EXPECT_EQ(rules->m_segments.size(), 1u) << "nothing of the cut line was added";
    EXPECT_FALSE(rules->IsDisallowed("/late"));
}

TEST(RobotsParser, ABodyOfExactlyTheLimitIsReadWhole) {
    // The agent line takes 14 bytes and the rule 15, and line ends fill the space between them up
    // to exactly kMaxBytes. Reaching the limit is not passing it: Feed still returns true, and the
    // last line counts without a line end.
    std::string rule = "Disallow: /last";
    std::string text = "User-agent: *\n";
    text += std::string(CRobotsParser::kMaxBytes - text.size() - rule.size(), '\n') + rule;
    ASSERT_EQ(text.size(), CRobotsParser::kMaxBytes);
    CRobotsParser parser;
    EXPECT_TRUE(parser.Feed(text));
    std::unique_ptr<CRobotsRules> rules = parser.Finish();
    EXPECT_TRUE(Refuses(rules.get(), "/last"));
}

TEST(RobotsParser, ABodyThatBrokeOffDropsItsUnfinishedLine) {
    CRobotsParser parser;
    // Finish(false) tells the parser that the body is incomplete. /cut-sh may be the start of a
    // longer path, and keeping it would close paths the server never named; the lines that had
    // their line end stay valid.
    parser.Feed("User-agent: *\nDisallow: /whole\nDisallow: /cut-sh");
    std::unique_ptr<CRobotsRules> rules = parser.Finish(false);
    EXPECT_TRUE(Refuses(rules.get(), "/whole"));
    EXPECT_FALSE(Refuses(rules.get(), "/cut-sh"));
}

TEST(RobotsParser, TheTreeStopsGrowingAtTheNodeLimit) {
    // Rules of many short segments: within the byte limit they would give about 100,000 nodes.
    std::string text = "User-agent: *\n";
    std::vector<std::string> paths;
    for (int line = 0; line < 125; ++line) {
        // A first segment of its own, so no line shares a node with another.
        std::string path = "/l" + std::to_string(line);
        // With its own first segment each line asks for 801 nodes, which makes 100,125 over the
        // 125 lines. The 800 numbers take 3,090 characters, slashes included: 10 of 2, 90 of 3 and
        // 700 of 4.
        for (int seg = 0; seg < 800; ++seg)
            path += "/" + std::to_string(seg);
        // Makes sure that the node limit is what gets tested, since a rule over the line limit
        // would be dropped anyway. The 10 is the length of "Disallow: ".
        ASSERT_LT(path.size() + 10, CRobotsParser::kMaxLine);
        paths.push_back(path);
        text += "Disallow: " + path + "\n";
    }
    ASSERT_LT(text.size(), CRobotsParser::kMaxBytes);
    std::unique_ptr<CRobotsRules> rules = ParseWhole(text);
    ASSERT_NE(rules, nullptr);
    // The bound leaves room for one rule that starts below the limit and runs past it. A segment
    // here takes at least two characters, a slash and a digit or letter, so a line cannot add more
    // nodes than half its length.
    EXPECT_LE(CountNodes(*rules), CRobotsParser::kMaxNodes + CRobotsParser::kMaxLine / 2);
    EXPECT_TRUE(rules->IsDisallowed(paths.front()));
    EXPECT_FALSE(rules->IsDisallowed(paths.back()));
}

// --- the cache -------------------------------------------------------------------------------

std::unique_ptr<CRobotsRules> RulesFor(const std::string& path) {
    auto rules = std::make_unique<CRobotsRules>();
    rules->AddDisallow(path);
    return rules;
}

TEST(RobotsCache, RemembersEveryServerAskedWithOrWithoutRules) {
    CRobotsCache cache;
    // Lookup tells whether a server was asked, IsAllowed what its rules say. Both are needed,
    // since a server without rules and an unknown one allow the same paths.
    const std::string a = RobotsOrigin("a.example", 80, false);
    const std::string b = RobotsOrigin("b.example", 80, false);
    EXPECT_FALSE(cache.Lookup(a));
    EXPECT_TRUE(cache.IsAllowed(a, "/x")) << "a server never asked has no rules";

    // A null tree is a real entry: it marks the server as asked, so that its robots file is not
    // requested again.
    cache.Store(a, nullptr);
    cache.Store(b, RulesFor("/x"));
    EXPECT_TRUE(cache.Lookup(a));
    EXPECT_TRUE(cache.IsAllowed(a, "/x"));
    EXPECT_FALSE(cache.IsAllowed(b, "/x/y"));
    EXPECT_TRUE(cache.IsAllowed(b, "/y"));

    cache.Store(b, RulesFor("/y"));  // the later store wins
    EXPECT_TRUE(cache.IsAllowed(b, "/x/y"));
    EXPECT_FALSE(cache.IsAllowed(b, "/y"));

    cache.RemoveAll();
    EXPECT_FALSE(cache.Lookup(a));
    EXPECT_FALSE(cache.Lookup(b));
    EXPECT_TRUE(cache.IsAllowed(b, "/y"));
}

TEST(RobotsCache, OneEntryPerSchemeHostAndPort) {
    EXPECT_EQ(RobotsOrigin("WWW.Example.COM", 80, false),
              RobotsOrigin("www.example.com", 80, false));
    EXPECT_NE(RobotsOrigin("h", 80, false), RobotsOrigin("h", 8080, false));
    EXPECT_NE(RobotsOrigin("h", 443, true), RobotsOrigin("h", 443, false));
}

// Two threads keep replacing the tree while two others ask. Every tree stored here closes
// /closed/page and leaves /open free, so a different answer means that a reader met a missing
// entry, or a tree half replaced or already deleted.
TEST(RobotsCache, ConcurrentStoresNeverExposeADeletedTree) {
    CRobotsCache cache;
    const std::string server = RobotsOrigin("h", 80, false);
    cache.Store(server, RulesFor("/closed"));
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2 == 0) {
                    // Both spellings close the same paths, but each call brings a new tree that
                    // takes the place of the one before.
                    cache.Store(server, RulesFor(i % 2 ? "/closed/" : "/closed"));
                } else {
                    if (!cache.Lookup(server) || cache.IsAllowed(server, "/closed/page") ||
                        !cache.IsAllowed(server, "/open"))
                        wrong = true;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
}

// --- the download thread's steps ---------------------------------------------------------

// A TCP port on 127.0.0.1 that refuses connections: bound, never listening.
class ClosedPort {
public:
    // The port in addr is 0, so the system picks a free one and getsockname reads back which. If a
    // step fails, m_nPort stays 0, which the tests check before they use it.
    ClosedPort() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_nPort = ntohs(addr.sin_port);
    }
    ~ClosedPort() {
        if (m_fd >= 0)
            close(m_fd);
    }
    std::uint16_t Port() const { return m_nPort; }

private:
    int m_fd = -1;
    std::uint16_t m_nPort = 0;
};

// Calls the steps of a download thread directly, without starting a crawl. Rules are either stored
// in the engine's cache beforehand or come in through Connect.
class RobotsThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        m_engine.Timeouts().m_nConnectMs = 2000;
        m_engine.Timeouts().m_nReceiveMs = 2000;
    }
    // Some tests give the test's own thread slot 0; without the reset it would still hold that
    // slot when the next test begins.
    void TearDown() override { SetThreadSlot(-1); }
    // The thread status line of slot 0, as the thread pane would show it.
    static std::string StatusLine() {
        std::vector<std::string> lines;
        CollectThreadStatus(lines);
        return lines.empty() ? std::string() : lines[0];
    }

    CTempDir m_dir;
    CCrawlEngine m_engine;
};

TEST_F(RobotsThreadTest, CheckRobotsRefusesInLowerCaseAndLogsTheRefusal) {
    CDownloadThread thread(m_engine, 0, false, 0);
    // Session and connection are set by hand instead of through Connect, which would first ask an
    // unknown server for its robots file.
    thread.m_pSession = std::make_unique<CInternetSession>("test", false);
    thread.m_pConnection = thread.m_pSession->GetHttpConnection("Example.com", 80, false);
    m_engine.Robots().Store(RobotsOrigin("example.com", 80, false), RulesFor("/private"));
    GetLogQueue().Clear();

    // The path is folded to lower case for the check alone; the log shows path and host as they
    // were given.
    EXPECT_FALSE(thread.CheckRobots("/Private/Page.html"));
    EXPECT_EQ(TakeLog(),
              "Access denied to /Private/Page.html on Example.com (robots.txt file prohibits "
              "access)\n");
    EXPECT_TRUE(thread.CheckRobots("/privateer"));
    EXPECT_EQ(TakeLog(), "");

    CLink link(m_engine);
    // The query is not part of the plain path, so a rule for /page.html also covers page.html?x=1.
    ASSERT_TRUE(link.Reset("http://example.com/page.html?x=1", 0));
    m_engine.Robots().Store(RobotsOrigin("example.com", 80, false), RulesFor("/page.html"));
    EXPECT_FALSE(thread.CheckRobots(link.GetPlainPath())) << "checked as /page.html";
    // The check gets a path and not the link, so marking a refused link is left to the caller.
    EXPECT_EQ(link.GetStatus(), LinkStatus::Pending);

    // Another port of the same host is another server with rules of its own.
    thread.m_pConnection = thread.m_pSession->GetHttpConnection("example.com", 8080, false);
    EXPECT_TRUE(thread.CheckRobots("/page.html"));
}

TEST_F(RobotsThreadTest, AnUnreachableRobotsFileIsStoredAsNoRules) {
    ClosedPort port;
    ASSERT_NE(port.Port(), 0);
    const std::string server = RobotsOrigin("127.0.0.1", port.Port(), false);
    SetThreadSlot(0);
    CDownloadThread thread(m_engine, 0, false, 0);
    // The connection object connects lazily: only the robots request meets the closed port.
    ASSERT_TRUE(thread.Connect("127.0.0.1", port.Port(), false));
    // Slot 0 is shown as 1. The line still names the last step that set it, which proves that
    // Connect went on to the robots file.
    EXPECT_EQ(StatusLine(), "1: Reading robots file.");
    // The failure is stored too; otherwise the next connection would meet the dead port again.
    EXPECT_TRUE(m_engine.Robots().Lookup(server));
    EXPECT_TRUE(thread.CheckRobots("/anything"));
}

TEST_F(RobotsThreadTest, AKnownServerIsNotAskedAgain) {
    ClosedPort port;
    ASSERT_NE(port.Port(), 0);
    const std::string server = RobotsOrigin("127.0.0.1", port.Port(), false);
    // The entry exists before Connect, so the robots step is skipped and the status stays at the
    // step before it, as checked below.
    m_engine.Robots().Store(server, RulesFor("/kept"));
    SetThreadSlot(0);
    CDownloadThread thread(m_engine, 0, false, 0);
    ASSERT_TRUE(thread.Connect("127.0.0.1", port.Port(), false));
    EXPECT_EQ(StatusLine(), "1: Initialising connection");
    EXPECT_FALSE(thread.CheckRobots("/kept/x")) << "the earlier rules were not replaced";
}

// --- against the loopback server --------------------------------------------------------------

class RobotsServerTest : public RobotsThreadTest {
protected:
    std::string Server() const { return RobotsOrigin("127.0.0.1", m_server.Port(), false); }
    // A fresh download thread's first contact with the fixture server.
    bool Contact(CDownloadThread& thread) {
        return thread.Connect("127.0.0.1", m_server.Port(), false);
    }

    CFixtureServer m_server;
};

TEST_F(RobotsServerTest, RulesAreAskedForWithTheSessionAgentOnlyAndApplied) {
    // The crawl's own header block is for the objects: the robots file is asked for with no
    // extra headers, so the server sees the session's agent text.
    m_engine.Settings().m_strUserAgent = "CrawlAgent/1.0";
    m_engine.BuildRequestHeaders();
    CFixtureReply reply(200, "User-agent: *\nDisallow: /closed/\n");
    reply.m_strContentType = "text/plain";
    m_server.SetReply("/robots.txt", reply);

    CDownloadThread thread(m_engine, 0, false, 0);
    ASSERT_TRUE(Contact(thread));
    EXPECT_FALSE(thread.CheckRobots("/closed/page.html"));
    EXPECT_TRUE(thread.CheckRobots("/open/page.html"));

    std::vector<CFixtureRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_strMethod, "GET");
    EXPECT_EQ(requests[0].m_strTarget, "/robots.txt");
    EXPECT_EQ(requests[0].Header("User-Agent"), GetSessionAgent());
    EXPECT_FALSE(requests[0].HasHeader("Referer"));
}

TEST_F(RobotsServerTest, AnswersOtherThan200AreAskedOncePerRunAndCloseNothing) {
    struct Case {
        const char* name;
        CFixtureReply reply;
    };
    // Each body, or the target of the redirection, would close the whole server if its rules were
    // applied, so an allowed /index.html shows that they were not.
    const Case cases[] = {
        {"404", CFixtureReply(404, "User-agent: *\nDisallow: /\n")},
        {"503", CFixtureReply(503, "User-agent: *\nDisallow: /\n")},
        {"301", CFixtureReply(301, "").Header("Location", "/elsewhere.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server; without an empty cache the second would find the first one's
        // entry and never ask.
        m_engine.Robots().RemoveAll();
        m_server.ClearRecords();
        m_server.SetReply("/robots.txt", c.reply);
        m_server.SetReply("/elsewhere.txt", CFixtureReply(200, "User-agent: *\nDisallow: /\n"));
        {
            CDownloadThread first(m_engine, 0, false, 0);
            ASSERT_TRUE(Contact(first));
            EXPECT_TRUE(first.CheckRobots("/index.html"));
            first.CloseConnection();
            ASSERT_TRUE(Contact(first));  // a new connection to a known server
        }
        // Another thread object but the same engine, and so the same cache: three contacts share
        // one request.
        CDownloadThread second(m_engine, 1, false, 0);
        ASSERT_TRUE(Contact(second));
        EXPECT_TRUE(second.CheckRobots("/index.html"));
        EXPECT_EQ(m_server.RequestCount("/robots.txt"), 1u);
        EXPECT_EQ(m_server.RequestCount("/elsewhere.txt"), 0u) << "redirections are not followed";
    }
}

TEST_F(RobotsServerTest, SeveralMegabytesOfJunkAreCutAtTheLimit) {
    std::string body = "User-agent: *\nDisallow: /early\n";
    // A fixed seed gives the same bytes on each run, and unsigned arithmetic simply wraps. The top
    // byte is used because the low bits of such a generator repeat after a short cycle.
    unsigned seed = 12345;
    while (body.size() < CRobotsParser::kMaxBytes / 2) {
        seed = seed * 1103515245u + 12345u;
        body += static_cast<char>(seed >> 24);  // binary bytes, NUL and line ends among them
    }
    // The junk may end in the middle of a line or have changed the current record, so a line end
    // and a new User-agent line come first.
    body += "\nUser-agent: *\nDisallow: /after-junk\n";
    body += "Disallow: /" + std::string(100000, 'x') + "\n";
    // A single line as long as the whole limit pushes /late past it, whatever came before.
    body += std::string(CRobotsParser::kMaxBytes, 'y') + "\nDisallow: /late\n";
    body += std::string(6 << 20, '\n');
    CFixtureReply reply(200, body);
    reply.m_strContentType = "text/plain";
    // Past the limit the server stalls: a reader that went on would wait here for minutes.
    reply.m_nPauseAfter = CRobotsParser::kMaxBytes * 2;
    reply.m_nPauseMs = 600000;
    m_server.SetReply("/robots.txt", reply);
    // Longer than the budget below, so a stalled reader cannot end early by a time-out.
    m_engine.Timeouts().m_nReceiveMs = 120000;

    CDownloadThread thread(m_engine, 0, false, 0);
    auto contact = std::async(std::launch::async, [&] { return Contact(thread); });
    // A budget against hanging only; the read itself takes milliseconds.
    ASSERT_EQ(contact.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(contact.get());
    EXPECT_FALSE(thread.CheckRobots("/early/x"));
    EXPECT_FALSE(thread.CheckRobots("/after-junk"));
    EXPECT_TRUE(thread.CheckRobots("/late"));
    EXPECT_TRUE(thread.CheckRobots("/index.html"));
}

TEST_F(RobotsServerTest, TwoThreadsMeetingANewServerAtOnceBothGetItsRules) {
    CFixtureReply reply(200, "User-agent: *\nDisallow: /closed\n");
    reply.m_strContentType = "text/plain";
    reply.m_nHeadDelayMs = 200;  // both threads are inside ReadRobots together
    m_server.SetReply("/robots.txt", reply);

    // Four threads share the engine and meet the server with an empty cache. Those that find no
    // entry may each ask for themselves, so up to four requests are accepted; what counts is that
    // none checks a path before the rules are there.
    std::vector<std::unique_ptr<CDownloadThread>> threads;
    for (int slot = 0; slot < 4; ++slot)
        threads.push_back(std::make_unique<CDownloadThread>(m_engine, slot, false, 0));
    std::atomic<int> ready{0};
    // The elements are int and not bool because vector<bool> packs several into one byte, and the
    // workers write their entries without a lock.
    std::vector<int> sawRules(threads.size(), 0);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads.size(); ++i) {
        workers.emplace_back([&, i] {
            SetThreadSlot(static_cast<int>(i));
            // Each worker waits until all four have come this far, so that the contacts start
            // together and overlap within the 200 ms delay.
            ++ready;
            while (ready.load() < static_cast<int>(threads.size()))
                std::this_thread::yield();
            // A refused and an allowed path are both needed: a thread that went on without rules
            // would pass the second check alone.
            if (Contact(*threads[i]) && !threads[i]->CheckRobots("/closed/x") &&
                threads[i]->CheckRobots("/open"))
                sawRules[i] = 1;
            SetThreadSlot(-1);
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (std::size_t i = 0; i < threads.size(); ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        EXPECT_EQ(sawRules[i], 1);
    }
    EXPECT_TRUE(m_engine.Robots().Lookup(Server()));
    EXPECT_GE(m_server.RequestCount("/robots.txt"), 1u);
    EXPECT_LE(m_server.RequestCount("/robots.txt"), threads.size());
}

}  // namespace
