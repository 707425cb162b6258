/*
 * Feeds argument lists to ParseCommandLine and checks the CCommandLine it returns, plus two
 * effects outside it: the URL log file it opens and the text it queues for the log. The fixture
 * prepares that shared state before a case, with a temporary current folder, information entries
 * switched on and an empty queue, and afterwards closes the URL log and goes back to the old
 * folder.
 */
#include "app/CommandLine.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Log.h"
#include "support/TestState.h"
#include "support/TempDir.h"

namespace {

// The URL log opens in the current folder: each case runs in a folder of its own.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(getcwd(m_cwd, sizeof m_cwd), nullptr);
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
        SetShowInformation(true);
        GetLogQueue().Clear();
    }
    void TearDown() override {
        CloseUrlLog();
        // The current folder belongs to the whole process, so a test run later would otherwise
        // start in this case's temporary folder.
        EXPECT_EQ(chdir(m_cwd), 0);
    }

    CTempDir m_dir;
    char m_cwd[4096] = {};
};

TEST_F(CommandLineTest, LogUrlsInAnyCaseOpensTheUrlLogAtOnce) {
    for (const char* arg : {"-LOGURLS", "/logurls", "-LogUrls"}) {
        SCOPED_TRACE(arg);
        // Without closing and removing the log, the file left by the first spelling would let the
        // later ones pass.
        CloseUrlLog();
        std::remove("sitegarner_url.log");
        CCommandLine line = ParseCommandLine({arg});
        EXPECT_TRUE(line.m_bUrlLog);
        EXPECT_TRUE(FileExists(m_dir / "sitegarner_url.log"));
        EXPECT_TRUE(line.m_strFileName.empty());
        EXPECT_FALSE(line.m_bCommandLineMode);
    }
}

TEST_F(CommandLineTest, OnlyALowerCaseQSetsCommandLineMode) {
    CCommandLine upper = ParseCommandLine({"-Q", "site.garn"});
    EXPECT_FALSE(upper.m_bCommandLineMode);
    EXPECT_EQ(upper.m_otherSwitches, std::vector<std::string>{"-Q"});
    EXPECT_EQ(TakeLog(), "");

    for (const char* arg : {"-q", "/q"}) {
        SCOPED_TRACE(arg);
        CCommandLine line = ParseCommandLine({arg, "site.garn"});
        EXPECT_TRUE(line.m_bCommandLineMode);
        EXPECT_EQ(line.m_strFileName, "site.garn");
        // TakeLog also empties the queue: the second spelling expects a single line again, not
        // two.
        EXPECT_EQ(TakeLog(), "Command-Line mode activated.\n");
    }
    SetShowInformation(false);
    ParseCommandLine({"-q"});
    EXPECT_EQ(TakeLog(), "") << "an information entry";
}

TEST_F(CommandLineTest, TheFirstParameterThatIsNoSwitchIsTheFileName) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> later, others;
    };
    // A leading slash alone makes no switch: "/q" is one, "/home/me/site.garn" is a file name.
    // "-q" is consumed, so only "-x" reaches the other switches.
    const std::vector<Case> cases = {
        {"none", {}, "", {}, {}},
        {"a URL", {"http://example.org/"}, "http://example.org/", {}, {}},
        {"switches around it", {"-q", "list.txt", "-x"}, "list.txt", {}, {"-x"}},
        {"later ones kept apart", {"a.garn", "b.garn", "c"}, "a.garn", {"b.garn", "c"}, {}},
        {"an absolute path is no switch", {"/home/me/site.garn"}, "/home/me/site.garn", {}, {}},
        {"a dash switch of the framework", {"-p", "x"}, "x", {}, {"-p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.m_strFileName, c.file);
        EXPECT_EQ(line.m_laterFiles, c.later);
        EXPECT_EQ(line.m_otherSwitches, c.others);
    }
}

}  // namespace
