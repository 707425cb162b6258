// The filter options that other tool's users know (-l, -A, -R, -np, -H -D), run against one
// fixture site: the addresses the program asks for are those that tool asks for with the same
// options (it is run against the same server when it is installed). Then the tree told in
// words, an address tested against it, and the checks of a tree given as text.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliRunner.h"
#include "support/FixtureServer.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace {

CFixtureReply Page(const std::string& body) {
    return CFixtureReply(200,
                         "<html><head><title>t</title></head><body>" + body + "</body></html>");
}

CFixtureReply Object(const std::string& type, const std::string& body) {
    CFixtureReply reply(200, body);
    reply.m_strContentType = type;
    return reply;
}

// A documentation folder below a home page, with pages, a folder address, files of several
// extensions, objects embedded from above the folder and a link to a second host name of the
// same server.
class CliWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteSettings(m_dir);
        const std::string other = "http://localhost:" + std::to_string(m_server.Port());
        m_server.SetReply("/docs/index.html",
                          Page("<link rel=\"stylesheet\" href=\"/style.css\">"
                               "<img src=\"/images/logo.png\">"
                               "<a href=\"guide.html\">g</a><a href=\"sub/\">s</a>"
                               "<a href=\"../index.html\">up</a><a href=\"pic.gif\">p</a>"
                               "<a href=\"data.zip\">z</a><a href=\"readme\">r</a>"
                               "<a href=\"" +
                               other + "/docs/other.html\">o</a>"));
        m_server.SetReply("/docs/guide.html",
                          Page("<a href=\"deep.html\">d</a><a href=\"photo.jpg\">j</a>"
                               "<a href=\"a.zip\">a</a>"));
        m_server.SetReply("/docs/sub/", Page("<a href=\"leaf.html\">l</a><a href=\"s.gif\">s</a>"));
        m_server.SetReply("/docs/sub/leaf.html", Page(""));
        m_server.SetReply("/docs/deep.html", Page("<a href=\"deeper.html\">d</a>"));
        m_server.SetReply("/docs/deeper.html", Page(""));
        m_server.SetReply("/docs/other.html", Page("<a href=\"o.gif\">o</a>"));
        m_server.SetReply("/index.html", Page("<a href=\"top.html\">t</a>"));
        m_server.SetReply("/top.html", Page(""));
        m_server.SetReply("/style.css", Object("text/css", "body { color: black; }\n"));
        m_server.SetReply("/docs/readme", Object("text/plain", "read me"));
        for (const char* gif : {"/docs/pic.gif", "/docs/sub/s.gif", "/docs/o.gif"})
            m_server.SetReply(gif, Object("image/gif", "GIF89a"));
        m_server.SetReply("/images/logo.png", Object("image/png", "PNG"));
        m_server.SetReply("/docs/photo.jpg", Object("image/jpeg", "JPEG"));
        for (const char* zip : {"/docs/data.zip", "/docs/a.zip"})
            m_server.SetReply(zip, Object("application/zip", "PK"));
    }

    // "host target" of every request since the last call, robots files left out.
    std::set<std::string> Asked() {
        std::set<std::string> asked;
        for (const CFixtureRequest& request : m_server.Requests()) {
            if (request.m_strPath == "/robots.txt")
                continue;
            std::string host = request.Header("Host");
            host = host.substr(0, host.find(':'));
            asked.insert(host + " " + request.m_strTarget);
        }
        m_server.ClearRecords();
        return asked;
    }

    std::string Root() const { return m_server.Url("/docs/index.html"); }

    CTempDir m_dir;
    CFixtureServer m_server;
};

std::string Show(const std::set<std::string>& set) {
    std::string text;
    for (const std::string& item : set)
        text += "  " + item + "\n";
    return text;
}

TEST_F(CliWordsTest, EachOptionAsksForWhatTheOtherToolAsksFor) {
    struct Case {
        const char* name;
        std::vector<std::string> ours, theirs;
        std::set<std::string> expected;  // on 127.0.0.1 unless said
    };
    const std::set<std::string> levelOne = {
        "127.0.0.1 /docs/index.html", "127.0.0.1 /style.css",     "127.0.0.1 /images/logo.png",
        "127.0.0.1 /docs/guide.html", "127.0.0.1 /docs/sub/",     "127.0.0.1 /index.html",
        "127.0.0.1 /docs/pic.gif",    "127.0.0.1 /docs/data.zip", "127.0.0.1 /docs/readme"};
    const std::vector<Case> cases = {
        {"-l 1", {"-l", "1"}, {"-l", "1"}, levelOne},
        {"-A gif",
         {"-A", "gif"},
         {"-l", "inf", "-A", "gif"},
         {"127.0.0.1 /docs/index.html", "127.0.0.1 /docs/guide.html", "127.0.0.1 /docs/sub/",
          "127.0.0.1 /index.html", "127.0.0.1 /docs/pic.gif", "127.0.0.1 /docs/sub/leaf.html",
          "127.0.0.1 /docs/sub/s.gif", "127.0.0.1 /docs/deep.html", "127.0.0.1 /docs/deeper.html",
          "127.0.0.1 /top.html"}},
        {"-R zip,.jpg -l 2",
         {"-R", "zip,.jpg", "-l", "2"},
         {"-R", "zip,jpg", "-l", "2"},
         {"127.0.0.1 /docs/index.html", "127.0.0.1 /style.css", "127.0.0.1 /images/logo.png",
          "127.0.0.1 /docs/guide.html", "127.0.0.1 /docs/sub/", "127.0.0.1 /index.html",
          "127.0.0.1 /docs/pic.gif", "127.0.0.1 /docs/readme", "127.0.0.1 /docs/deep.html",
          "127.0.0.1 /docs/sub/leaf.html", "127.0.0.1 /docs/sub/s.gif", "127.0.0.1 /top.html"}},
        {"-np",
         {"-np"},
         {"-l", "inf", "-np", "-p"},
         {"127.0.0.1 /docs/index.html", "127.0.0.1 /style.css", "127.0.0.1 /images/logo.png",
          "127.0.0.1 /docs/guide.html", "127.0.0.1 /docs/sub/", "127.0.0.1 /docs/pic.gif",
          "127.0.0.1 /docs/data.zip", "127.0.0.1 /docs/readme", "127.0.0.1 /docs/deep.html",
          "127.0.0.1 /docs/deeper.html", "127.0.0.1 /docs/photo.jpg", "127.0.0.1 /docs/a.zip",
          "127.0.0.1 /docs/sub/leaf.html", "127.0.0.1 /docs/sub/s.gif"}},
        {"-H -D localhost -l 2",
         {"-H", "-D", "localhost", "-l", "2"},
         {"-H", "-D", "localhost", "-l", "2"},
         {"127.0.0.1 /docs/index.html", "localhost /docs/other.html", "localhost /docs/o.gif"}},
    };
    const std::string wget = FindOnPath("wget");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.ours;
        args.push_back(Root());
        CRun run = RunCli(m_dir, args);
        EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
        std::set<std::string> ours = Asked();
        EXPECT_EQ(ours, c.expected) << "asked:\n" << Show(ours);
        if (wget.empty())
            continue;  // the comparison needs the other tool
        std::vector<std::string> argv = {
            wget, "-r", "-q",         "-t", "1",
            "-T", "10", "--no-proxy", "-P", m_dir / ("wget-" + std::to_string(&c - &cases[0]))};
        argv.insert(argv.end(), c.theirs.begin(), c.theirs.end());
        argv.push_back(Root());
        CProcessResult theirs =
            RunProcess(argv, {"HOME=" + m_dir.Path(), "PATH=/usr/bin:/bin", "LANG=C"}, 60);
        EXPECT_NE(theirs.m_nExit, -1) << theirs.m_strErr;
        std::set<std::string> asked = Asked();
        EXPECT_EQ(ours, asked) << "the other tool asked:\n" << Show(asked);
    }
    if (wget.empty())
        GTEST_SKIP() << "wget is not installed: only our own addresses were checked";
}

TEST_F(CliWordsTest, TheTreeIsToldInWordsAndAnAddressTestedWithoutACrawl) {
    CRun show = RunCli(m_dir, {"--show-filter", "-l", "1", "-A", "gif"});
    EXPECT_EQ(show.m_nExit, 0) << show.m_strErr;
    EXPECT_EQ(show.m_strOut,
              "All objects\n"
              "  Links at a depth less than 2\n"
              "    File extensions of '.gif'\n"
              "      Links on this server\n"
              "    File extensions of '.html', '.htm' or '/'\n"
              "      Links at a depth less than 1\n"
              "        Links on this server\n"
              "As text: {6;2;1{8;0;.gif{9;0;1}}{8;0;.html,.htm,/{6;1;1{9;0;1}}}}\n");

    CRun refused = RunCli(m_dir, {"-np", "--test-filter", m_server.Url("/top.html"), Root()});
    EXPECT_EQ(refused.m_nExit, 1) << refused.m_strOut << refused.m_strErr;
    EXPECT_NE(refused.m_strOut.find("refused by \"URLs containing 'Start folder', 'Embedded "
                                    "object' or 'Other server'\": URL contents."),
              std::string::npos)
        << refused.m_strOut;
    CRun accepted = RunCli(m_dir, {"-np", "--test-filter", m_server.Url("/docs/a/b.html"), Root()});
    EXPECT_EQ(accepted.m_nExit, 0) << accepted.m_strOut << accepted.m_strErr;
    EXPECT_NE(accepted.m_strOut.find("accepted: "), std::string::npos) << accepted.m_strOut;
    EXPECT_TRUE(m_server.Requests().empty()) << "nothing is fetched";

    CRun noRoot = RunCli(m_dir, {"--test-filter", m_server.Url("/x.html")});
    EXPECT_EQ(noRoot.m_nExit, 2);
}

// A profile brings its own tree; the run's own tree and its words still win over it.
TEST_F(CliWordsTest, TheRunsTreeAndWordsHoldOverAProfilesTree) {
    CRun saved = RunCli(m_dir, {"--save-profile=docs.garn", Root()});
    ASSERT_EQ(saved.m_nExit, 0) << saved.m_strOut << saved.m_strErr;
    Asked();

    CRun own = RunCli(m_dir, {"--filter={8;0;.gif}", "docs.garn"});
    EXPECT_EQ(own.m_nExit, 0) << own.m_strOut << own.m_strErr;
    EXPECT_EQ(Asked(),
              (std::set<std::string>{"127.0.0.1 /docs/index.html", "127.0.0.1 /docs/pic.gif"}));

    CRun words = RunCli(m_dir, {"-l", "1", "-R", "zip", "docs.garn"});
    EXPECT_EQ(words.m_nExit, 0) << words.m_strOut << words.m_strErr;
    std::set<std::string> asked = Asked();
    EXPECT_TRUE(asked.count("127.0.0.1 /docs/guide.html")) << Show(asked);
    EXPECT_FALSE(asked.count("127.0.0.1 /docs/data.zip")) << Show(asked);
    EXPECT_FALSE(asked.count("127.0.0.1 /docs/deep.html")) << Show(asked);
}

TEST_F(CliWordsTest, ATreeTextIsCheckedBeforeTheCrawl) {
    // A bare extension matches no address: it is given its dot, and the pictures come.
    CRun dotless = RunCli(m_dir, {"--filter={8;0;gif,html,/}", Root()});
    EXPECT_EQ(dotless.m_nExit, 0) << dotless.m_strOut << dotless.m_strErr;
    EXPECT_NE(dotless.m_strErr.find("The extension 'gif' is read as '.gif'."), std::string::npos)
        << dotless.m_strErr;
    std::set<std::string> asked = Asked();
    EXPECT_TRUE(asked.count("127.0.0.1 /docs/pic.gif")) << Show(asked);
    EXPECT_TRUE(asked.count("127.0.0.1 /docs/sub/s.gif")) << Show(asked);

    CRun nothing = RunCli(m_dir, {"--filter={6;1;1}", Root()});
    EXPECT_NE(nothing.m_strErr.find("The filter tree refuses every link but the root page"),
              std::string::npos)
        << nothing.m_strErr;
    EXPECT_EQ(Asked(), std::set<std::string>{"127.0.0.1 /docs/index.html"});

    CRun bad = RunCli(m_dir, {"-A", "*.g?f", Root()});
    EXPECT_EQ(bad.m_nExit, 2);
    EXPECT_NE(bad.m_strErr.find("--accept: '.g?f' is no file extension"), std::string::npos)
        << bad.m_strErr;
}

}  // namespace
