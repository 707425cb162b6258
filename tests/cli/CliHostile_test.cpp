// The terminal program against hostile input: secrets in addresses, files that are no files,
// pages that never end, profiles that point elsewhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace {

// Every form in which the program shows, logs or saves an address keeps the password out.
TEST(CliHostile, APasswordInTheAddressIsNeverPrintedOrWritten) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200,
                                       "<html><title>Home</title><a href=\"a.html\">a</a>"
                                       "<a href=\"skip.html\">refused</a>"
                                       "<a href=\"gone.html\">gone</a></html>"));
    server.SetReply("/a.html", CFixtureReply(200, "<html>a</html>"));
    const std::string plain = server.Url("/");
    const std::string secret = "http://alice:s3cr3tpw@" + plain.substr(7);
    const std::string masked = "http://alice:***@" + plain.substr(7);

    CRun run = RunCli(dir, {"--url-log", "--info", "--status", "--log-file=" + (dir / "run.log"),
                            "--filter={5;1;skip}", secret});
    EXPECT_EQ(run.m_nExit, 4) << "gone.html fails" << run.m_strOut << run.m_strErr;
    EXPECT_NE(run.m_strOut.find("Starting download at " + masked), std::string::npos)
        << run.m_strOut;
    EXPECT_NE(run.m_strOut.find("The copy of " + masked + " opens at file://"), std::string::npos)
        << run.m_strOut;
    const std::string log = ReadFileBytes(dir / "run.log");
    const std::string urls = ReadFileBytes(dir / "sitegarner_url.log");
    EXPECT_NE(log.find("HTTP_STATUS_NOT_FOUND - " + masked + "gone.html"), std::string::npos) << log;
    EXPECT_NE(urls.find(masked + "a.html"), std::string::npos) << urls;
    // The saved page leads to the refused object online, by user name only.
    const std::string page =
        ReadFileBytes(dir / ("saved/" + HostFolderOf(server.Url("")) + "/default.html"));
    EXPECT_NE(page.find("http://alice@" + plain.substr(7) + "skip.html"), std::string::npos)
        << page;
    struct Printed {
        const char* name;
        const std::string& text;
        bool mayBeEmpty;
    };
    for (const Printed& p :
         {Printed{"output", run.m_strOut, false}, Printed{"errors", run.m_strErr, true},
          Printed{"log file", log, false}, Printed{"URL log", urls, false},
          Printed{"saved page", page, false}}) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.mayBeEmpty || !p.text.empty());
        EXPECT_EQ(p.text.find("s3cr3tpw"), std::string::npos) << p.text;
    }
}

}  // namespace
