// Working offline and the new-version notice from the terminal program, across separate runs
// of it: the choice and the cache live in the user's folders, not in the process.
#include <gtest/gtest.h>

#include <string>

#include "cli/CliRunner.h"
#include "platform/SettingsStore.h"
#include "settings/CrawlSettings.h"
#include "support/FixtureServer.h"
#include "support/TempDir.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CliOffline, AnotherRunWorksOfflineFromTheCacheAndAsksNoServer) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer site, updates;
    site.SetReply("/", CFixtureReply(200, "<html><a href=\"a.html\">a</a></html>"));
    site.SetReply("/a.html", CFixtureReply(200, "<html>a</html>"));
    updates.SetReply("/sitegarner/version.txt", CFixtureReply(200, "9.0\n"));
    store::SetFolder(dir / "config");
    store::SetString("General", "Flags", std::to_string(kDefaultFlags | FLAG_CACHE_WRITE));
    store::SetString("General", "Update Server", "127.0.0.1:" + std::to_string(updates.Port()));
    store::SetFolder("");

    CRun online = RunCli(dir, {site.Url("/")});
    ASSERT_EQ(online.m_nExit, 0) << online.m_strOut << online.m_strErr;
    // The notice is printed and the run goes on.
    EXPECT_TRUE(Contains(online.m_strErr, "Sitegarner v9.0 Available")) << online.m_strErr;
    EXPECT_TRUE(Contains(online.m_strOut, "Download complete"));
    EXPECT_EQ(updates.RequestCount("/sitegarner/version.txt"), 1u);

    // The user chose to work offline (the desktop program's Work Offline writes this file).
    WriteFileBytes(dir / "config/Quillfen/Sitegarner.offline", "1\n");
    site.ClearRecords();
    updates.ClearRecords();
    CRun offline = RunCli(dir, {site.Url("/")});
    EXPECT_EQ(offline.m_nExit, 0) << offline.m_strOut << offline.m_strErr;
    EXPECT_TRUE(Contains(offline.m_strOut, "Working offline: answers come from the cache alone."));
    EXPECT_TRUE(Contains(offline.m_strOut, "2 links processed")) << offline.m_strOut;
    CRun missing = RunCli(dir, {site.Url("/never.html")});
    EXPECT_EQ(missing.m_nExit, 4) << missing.m_strOut << missing.m_strErr;
    EXPECT_TRUE(
        Contains(missing.m_strErr, "Working offline: the cache holds no copy of this address"));
    EXPECT_TRUE(site.Requests().empty());
    EXPECT_TRUE(updates.Requests().empty());
}

}  // namespace
