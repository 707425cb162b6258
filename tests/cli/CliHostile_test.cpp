// The terminal program against hostile input: secrets in addresses, files that are no files,
// pages that never end, profiles that point elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/CliRunner.h"
#include "platform/SettingsStore.h"
#include "settings/CrawlSettings.h"
#include "support/FixtureServer.h"
#include "support/HostFolder.h"
#include "support/TempDir.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool IsFifo(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Puts a FIFO where the file at path is. Nobody ever opens its other end.
bool ReplaceByFifo(const std::string& path) {
    return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0644) == 0;
}

// The run ended by itself: RunCli kills a program that hangs (and reports no exit status).
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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

// The page is saved, then something else takes its place before the finishing step corrects
// its links (the reference to the missing page must lead online): that step opens it again.
TEST(CliHostile, AFifoInPlaceOfASavedPageDoesNotHoldTheFinishingStep) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    const std::string page = dir / ("saved/" + HostFolderOf(server.Url("")) + "/default.html");
    std::atomic<bool> replaced{false};
    server.SetReply("/", CFixtureReply(200, "<html><a href=\"missing.html\">m</a></html>"));
    // Asked for only once the page is whole and saved.
    server.SetCatchAll([&](const CFixtureRequest&) {
        replaced = ReplaceByFifo(page);
        return CFixtureReply(404, "gone");
    });

    auto began = std::chrono::steady_clock::now();
    CRun run = RunCli(dir, {server.Url("/")});
    ASSERT_TRUE(replaced.load());
    EXPECT_EQ(run.m_nExit, 4) << "the missing page failed" << run.m_strOut << run.m_strErr;
    EXPECT_LT(Seconds(began), 30.0);
    EXPECT_TRUE(Contains(run.m_strOut, page + " is no longer a regular file; its links were not "
                                              "corrected."))
        << run.m_strOut;
    EXPECT_TRUE(IsFifo(page)) << "left as it was";
}

// An answer in the response cache is replaced by a FIFO between an online run and an offline
// one: the offline run skips it and says so.
TEST(CliHostile, AFifoInTheResponseCacheDoesNotHoldAnOfflineRun) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer site;
    site.SetReply("/", CFixtureReply(200, "<html><a href=\"a.html\">a</a></html>"));
    site.SetReply("/a.html", CFixtureReply(200, "<html>a</html>"));
    store::SetFolder(dir / "config");
    store::SetString("General", "Flags", std::to_string(kDefaultFlags | FLAG_CACHE_WRITE));
    store::SetFolder("");
    CRun online = RunCli(dir, {site.Url("/")});
    ASSERT_EQ(online.m_nExit, 0) << online.m_strOut << online.m_strErr;

    int replaced = 0;
    std::error_code failed;
    for (const auto& entry :
         std::filesystem::directory_iterator(dir / ".cache/Quillfen/Sitegarner/Responses", failed))
        if (entry.is_regular_file() && ReplaceByFifo(entry.path().string()))
            ++replaced;
    ASSERT_GE(replaced, 2) << "an answer for each page";
    WriteFileBytes(dir / "config/Quillfen/Sitegarner.offline", "1\n");
    site.ClearRecords();

    auto began = std::chrono::steady_clock::now();
    CRun offline = RunCli(dir, {site.Url("/")});
    EXPECT_LT(Seconds(began), 30.0);
    EXPECT_NE(offline.m_nExit, -1) << "ended by itself" << offline.m_strOut;
    EXPECT_TRUE(Contains(offline.m_strOut, "The cached answer for " + site.Url("/") +
                                               " is not a regular file; it was skipped."))
        << offline.m_strOut;
    EXPECT_TRUE(
        Contains(offline.m_strOut, "Working offline: the cache holds no copy of this address"))
        << offline.m_strOut;
    EXPECT_TRUE(site.Requests().empty());
}

// The settings file and the log file are no files: the run uses the defaults, goes without a
// log file, and ends.
TEST(CliHostile, FifosInPlaceOfTheSettingsAndTheLogFileAreSkipped) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer site;
    site.SetReply("/", CFixtureReply(200, "<html>home</html>"));
    ASSERT_TRUE(ReplaceByFifo(SettingsFile(dir)));
    ASSERT_EQ(::mkfifo((dir / "run.log").c_str(), 0644), 0);

    auto began = std::chrono::steady_clock::now();
    CRun run = RunCli(dir, {"--log-file=" + (dir / "run.log"), site.Url("/")});
    EXPECT_LT(Seconds(began), 30.0);
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strErr, "An error occurred whilst reading your previous session's "
                                       "settings"))
        << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strOut, "Error - unable to open logfile (" + (dir / "run.log")))
        << run.m_strOut;
    EXPECT_TRUE(Contains(run.m_strOut, "Download complete")) << run.m_strOut;
    EXPECT_TRUE(IsFifo(SettingsFile(dir)));
    EXPECT_TRUE(IsFifo(dir / "run.log"));
}

}  // namespace
