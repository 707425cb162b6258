// The terminal program against hostile input: secrets in addresses, files that are no files,
// pages that never end, profiles that point elsewhere.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Profile.h"
#include "cli/CliRunner.h"
#include "storage/Archive.h"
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
    EXPECT_NE(log.find("HTTP_STATUS_NOT_FOUND - " + masked + "gone.html"), std::string::npos)
        << log;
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
    for (const Printed& p : {Printed{"output", run.m_strOut, false},
                             Printed{"errors", run.m_strErr, true}, Printed{"log file", log, false},
                             Printed{"URL log", urls, false}, Printed{"saved page", page, false}}) {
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
    EXPECT_TRUE(Contains(offline.m_strOut, "1 failed")) << offline.m_strOut;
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
    EXPECT_TRUE(Contains(run.m_strErr,
                         "An error occurred whilst reading your previous session's "
                         "settings"))
        << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strOut + run.m_strErr,
                         "Error - unable to open logfile (" + (dir / "run.log")))
        << run.m_strOut << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strOut, "Download complete")) << run.m_strOut;
    EXPECT_TRUE(IsFifo(SettingsFile(dir)));
    EXPECT_TRUE(IsFifo(dir / "run.log"));
}

// A server on 127.0.0.1 whose one page never ends: chunks of new links, sent until the client
// goes away or the server is stopped.
class CEndlessPageServer {
public:
    CEndlessPageServer() {
        m_nListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_nListen, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(m_nListen, 4) == 0 &&
            ::getsockname(m_nListen, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_nPort = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CEndlessPageServer() {
        m_bStop = true;
        m_thread.join();
        ::close(m_nListen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort) + "/"; }

private:
    // Waits up to 100 ms at a time, so that a stop is seen soon.
    bool Ready(int fd, short events) {
        pollfd p{fd, events, 0};
        return ::poll(&p, 1, 100) > 0;
    }
    void Serve() {
        while (!m_bStop) {
            if (!Ready(m_nListen, POLLIN))
                continue;
            int client = ::accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char head[4096];
            std::string request;
            while (!m_bStop && request.find("\r\n\r\n") == std::string::npos &&
                   Ready(client, POLLIN)) {
                ssize_t n = ::recv(client, head, sizeof head, 0);
                if (n <= 0)
                    break;
                request.append(head, static_cast<std::size_t>(n));
            }
            std::string out =
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
            for (std::uint64_t block = 0; !m_bStop; ++block) {
                std::string body;
                for (int i = 0; i < 500; ++i)
                    body += "<a href=\"p" + std::to_string(block) + "-" + std::to_string(i) +
                            ".html\">x</a>\n";
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", body.size());
                out += size + body + "\r\n";
                bool sent = true;
                for (std::size_t at = 0; sent && at < out.size() && !m_bStop;) {
                    if (!Ready(client, POLLOUT))
                        continue;
                    ssize_t n = ::send(client, out.data() + at, out.size() - at, MSG_NOSIGNAL);
                    sent = n > 0;
                    at += sent ? static_cast<std::size_t>(n) : 0;
                }
                out.clear();
                if (!sent)
                    break;
            }
            ::close(client);
        }
    }

    int m_nListen = -1;
    std::uint16_t m_nPort = 0;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

// The peak resident size of a process, in kilobytes (0 when it is gone).
long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::stol(line.substr(6));
    return 0;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr long kMemoryFactor = 6;  // the sanitizers' own bookkeeping per allocation
#else
constexpr long kMemoryFactor = 1;
#endif

// A page that never ends is cut at the largest object size, and of its endless links only the
// most one page may give are taken: the program stays small. (Without the bound on links,
// the 12 Mb of this page made about 500 Mb of links.)
TEST(CliHostile, AnEndlessPageOfLinksKeepsTheProgramSmall) {
    CTempDir dir;
    WriteSettings(dir);
    CEndlessPageServer server;
    long peakKb = 0;
    CRunOptions watch;
    watch.m_onOutput = [&](pid_t pid, const std::string&) {
        peakKb = std::max(peakKb, PeakResidentKb(pid));
    };
    CRun small = RunCli(dir, {"--status", "--max-object-size=1", "--filter=", server.Url()}, watch);
    EXPECT_NE(small.m_nExit, -1) << small.m_strOut;
    const long baseKb = peakKb;
    ASSERT_GT(baseKb, 0);
    peakKb = 0;
    CRun run =
        RunCli(dir, {"--status", "--max-object-size=12000", "--filter=", server.Url()}, watch);
    EXPECT_NE(run.m_nExit, -1) << "ended by itself";
    EXPECT_TRUE(Contains(run.m_strOut + run.m_strErr,
                         server.Url() + " is larger than the maximum object size"))
        << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strOut, "Took the first 100000 links of " + server.Url() + "; "))
        << run.m_strOut.substr(run.m_strOut.size() > 4000 ? run.m_strOut.size() - 4000 : 0);
    // About a kilobyte per link taken, with room to spare.
    EXPECT_LT(peakKb - baseKb, 200 * 1024 * kMemoryFactor)
        << "peak " << peakKb << " kB, " << baseKb << " kB for a page cut at once";
}

// The links past the most one page may give are neither followed nor rewritten, and the log
// says how many there were.
TEST(CliHostile, LinksPastTheMostOfOnePageAreLeftAsWritten) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200,
                                       "<html><a href=\"a.html\">a</a><img src=\"b.gif\">"
                                       "<a href=\"a.html\">again</a><a href=\"c.html\">c</a>"
                                       "<a href=\"#top\">top</a></html>"));
    for (const char* path : {"/a.html", "/b.gif", "/c.html"})
        server.SetReply(path, CFixtureReply(200, "<html>x</html>"));

    CRun run = RunCli(dir, {"--max-page-links=3", server.Url("/")});
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
    EXPECT_TRUE(Contains(run.m_strOut, "Took the first 3 links of " + server.Url("/") +
                                           "; 1 more were left out (the most links taken from "
                                           "one page)."))
        << run.m_strOut;
    EXPECT_EQ(server.RequestCount("/a.html"), 1u);
    EXPECT_EQ(server.RequestCount("/b.gif"), 1u);
    EXPECT_EQ(server.RequestCount("/c.html"), 0u) << "the fourth link is not followed";
    const std::string page =
        ReadFileBytes(dir / ("saved/" + HostFolderOf(server.Url("")) + "/default.html"));
    EXPECT_TRUE(Contains(page, "<a href=\"c.html\">c</a>")) << page;

    CRun bad = RunCli(dir, {"--max-page-links=many", server.Url("/")});
    EXPECT_EQ(bad.m_nExit, 2);
    EXPECT_TRUE(Contains(bad.m_strErr, "--max-page-links wants a whole number of links"))
        << bad.m_strErr;
}

// A profile file for address with the default settings but the save folder and the log file
// given.
std::string WriteProfileFile(const CTempDir& dir, const std::string& name,
                             const std::string& address, const std::string& saveFolder,
                             const std::string& logFile) {
    CProfileFields fields;
    fields.m_strRootUrl = address;
    fields.m_settings = DefaultSettings();
    fields.m_settings.m_strSaveDirectory = saveFolder;
    fields.m_settings.m_strLogFile = logFile;
    CArchiveWriter ar;
    WriteProfile(fields, ar);
    WriteFileBytes(dir / name, ar.Data());
    return dir / name;
}

// Where a profile makes the program write is checked: the log file only when it is new or one
// of this program's logs, the save folder only when absolute and not the root; what is taken
// is printed before the run.
TEST(CliHostile, AProfileCannotMakeTheProgramWriteElsewhere) {
    CTempDir dir;
    WriteSettings(dir);
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200, "<html>home</html>"));
    const std::string host = HostFolderOf(server.Url(""));
    const std::string script = "#!/bin/sh\necho hello\n";
    WriteFileBytes(dir / "tool.sh", script);
    const std::string log = "4 Jan 2027 08:05:24: Download complete\n";
    WriteFileBytes(dir / "old.log", log);

    struct Case {
        const char* name;
        std::string saveFolder, logFile;
        std::vector<std::string> said;  // printed, in either stream
        std::string savedBelow;         // where the copy goes
        std::string logged;             // the file the log went to, or none
    };
    const std::string kept = "The copy goes below " + (dir / "saved") + " as before.";
    const Case cases[] = {
        {"a script as log file",
         dir / "saved",
         dir / "tool.sh",
         {"The profile's log file " + (dir / "tool.sh") +
          " is not a log of this program; it is left untouched, and no log file is written."},
         dir / "saved",
         ""},
        {"a relative save folder",
         "here",
         "",
         {"The profile's save folder \"here\" is refused: a save folder must be an absolute path "
          "other than \"/\". " +
          kept},
         dir / "saved",
         ""},
        {"the root as save folder",
         "//./",
         "",
         {"The profile's save folder \"//./\" is refused", kept},
         dir / "saved",
         ""},
        {"new places, shown",
         dir / "elsewhere",
         dir / "new.log",
         {"This profile saves the copy below " + (dir / "elsewhere") + " and writes the log to " +
          (dir / "new.log") + ". Use these places?"},
         dir / "elsewhere",
         dir / "new.log"},
        {"a log of this program",
         dir / "saved",
         dir / "old.log",
         {"This profile saves the copy below " + (dir / "saved") + " and writes the log to " +
          (dir / "old.log")},
         dir / "saved",
         dir / "old.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "saved");
        std::filesystem::remove_all(dir / "elsewhere");
        const std::string profile =
            WriteProfileFile(dir, "site.garn", server.Url("/"), c.saveFolder, c.logFile);
        CRun run = RunCli(dir, {profile});
        EXPECT_EQ(run.m_nExit, 0) << run.m_strOut << run.m_strErr;
        for (const std::string& text : c.said)
            EXPECT_TRUE(Contains(run.m_strOut + run.m_strErr, text))
                << text << "\n"
                << run.m_strOut << run.m_strErr;
        EXPECT_TRUE(FileExists(c.savedBelow + "/" + host + "/default.html"));
        EXPECT_EQ(ReadFileBytes(dir / "tool.sh"), script) << "the script is untouched";
        EXPECT_FALSE(FileExists(dir / ("here/" + host + "/default.html")));
        if (!c.logged.empty()) {
            EXPECT_TRUE(Contains(ReadFileBytes(c.logged), ": Download complete"));
        }
    }
    EXPECT_EQ(ReadFileBytes(dir / "old.log").compare(0, log.size(), log), 0)
        << "a log is appended to";
}

}  // namespace
