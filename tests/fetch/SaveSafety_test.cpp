// What a crawl leaves in the save folder when servers break off, when the folder holds links
// planted by someone else, and when an object cannot or may not be saved: nothing outside the
// save folder is written, a good copy is never replaced by a fragment, and every object that
// was not saved counts as failed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Format.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "fetch/FetchFixture.h"
#include "support/RawServer.h"
#include "support/HostFolder.h"
#include "support/TestState.h"

namespace fs = std::filesystem;

namespace {

FileTime TimeOf(const std::string& path) {
    FileTime ft = 0;
    GetLocalFileTime(path, ft);
    return ft;
}

// Every name in a folder, hidden ones included.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

CFixtureReply Dated(const std::string& type, std::string body, FileTime date) {
    CFixtureReply reply = Reply(type, std::move(body));
    reply.Header("Last-Modified", FormatHttpDate(date));
    return reply;
}

std::string RawHead(const std::string& type, FileTime date, const std::string& more) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
           "\r\nLast-Modified: " + FormatHttpDate(date) + "\r\n" + more + "\r\n";
}

TEST_F(FetchTest, AFolderLinkInsideTheSaveFolderIsNotFollowed) {
    // Someone who can write into the save folder replaces folders of a saved site by links to
    // folders elsewhere; the next crawl must write nothing through them.
    const std::string outside = m_dir / "outside";
    WriteFileBytes(outside + "/inner.html", "outside");
    fs::create_symlink("inner.html", outside + "/alias.html");
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html",
                               "<html><a href=\"lnkdir/inner.html\">i</a>"
                               "<a href=\"lnkdir/alias.html\">a</a>"
                               "<img src=\"lnkdir/new/x.gif\"></html>"));
    server.SetReply("/lnkdir/inner.html", Reply("text/html", "<html>from the server</html>"));
    server.SetReply("/lnkdir/alias.html", Reply("text/html", "<html>alias</html>"));
    server.SetReply("/lnkdir/new/x.gif", Reply("image/gif", "GIF89a"));
    struct Case {
        const char* name;
        std::string link;  // replaced by a link to outside
        std::string step;  // as the refusal names it
        bool rootSaved;
    };
    const std::string host = HostFolderOf(server.Url(""));
    const Case cases[] = {
        {"a folder of the site", host + "/lnkdir", host + "/lnkdir", true},
        {"the server's folder", host, host, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        fs::remove_all(SaveDir());
        fs::create_directories(SaveDir() + "/" + host);
        fs::remove_all(SaveDir() + "/" + c.link);
        fs::create_symlink(c.link == host ? outside : "../../outside", SaveDir() + "/" + c.link);

        ASSERT_TRUE(Crawl(server.Url("/")));
        EXPECT_EQ(ReadFileBytes(outside + "/inner.html"), "outside");
        EXPECT_TRUE(fs::is_symlink(outside + "/alias.html")) << "a link there is not removed";
        EXPECT_FALSE(fs::exists(outside + "/new"));
        EXPECT_FALSE(fs::exists(outside + "/default.html"));
        const std::string refusal = c.step + " is a symbolic link, which is not followed";
        std::vector<CLink*> refused = {Visited(server.Url("/lnkdir/inner.html")),
                                       Visited(server.Url("/lnkdir/alias.html")),
                                       Visited(server.Url("/lnkdir/new/x.gif"))};
        if (!c.rootSaved) {
            EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Failed);
            EXPECT_TRUE(Contains(DocRoot().GetInfo(), refusal)) << DocRoot().GetInfo();
            EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
            continue;
        }
        EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
        for (CLink* link : refused) {
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->GetStatus(), LinkStatus::Failed) << link->GetUrl();
            EXPECT_TRUE(Contains(link->GetInfo(), refusal)) << link->GetInfo();
        }
        EXPECT_EQ(Engine().Stats().Get().m_nFailed, 3);
        EXPECT_TRUE(fs::is_symlink(SaveDir() + "/" + c.link)) << "nor replaced";
    }
}

TEST_F(FetchTest, ASaveFolderThatIsItselfALinkIsTheUsersChoice) {
    fs::create_directories(m_dir / "real");
    Engine().Settings().m_strSaveDirectory = m_dir / "linked";
    fs::create_symlink(m_dir / "real", m_dir / "linked");
    CFixtureServer& server = NewServer();
    server.SetReply("/sub/x.gif", Reply("image/gif", "GIF89a"));
    CLink& link = MakeRoot(server.Url("/sub/x.gif"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(ReadFileBytes(m_dir / "real/" + HostFolderOf(server.Url("")) + "/sub/x.gif"),
              "GIF89a");
}

TEST_F(FetchTest, ARefreshThatBreaksOffLeavesTheGoodCopy) {
    const FileTime oldDate = PastSecond(20), newDate = PastSecond(2);
    struct Object {
        const char* path;
        const char* type;
        std::string before, now;
    };
    const Object objects[] = {
        {"/page.html", "text/html", "<html><body>" + std::string(100000, 'o') + "</body></html>",
         "<html><body>" + std::string(100000, 'n') + "</body></html>"},
        {"/object.bin", "application/octet-stream", BinaryBytes(100000, 41),
         BinaryBytes(100000, 42)}};
    enum Kind { Dropped, Reset, BrokenChunks, ShorterLengthLast, ShorterLengthFirst };
    struct Case {
        const char* name;
        Kind kind;
    };
    const Case cases[] = {{"connection closed mid-body", Dropped},
                          {"connection reset mid-body", Reset},
                          {"broken chunking", BrokenChunks},
                          {"two lengths, the shorter last", ShorterLengthLast},
                          {"two lengths, the shorter first", ShorterLengthFirst}};
    for (const Case& c : cases) {
        for (const Object& o : objects) {
            SCOPED_TRACE(std::string(c.name) + " " + o.path);
            ResetCase();
            // The first crawl saves the object whole; the second meets its new version broken.
            const std::string whole =
                RawHead(o.type, oldDate,
                        "Content-Length: " + std::to_string(o.before.size()) + "\r\n") +
                o.before;
            const std::string& body = o.now;
            CFixtureServer& fixture = NewServer();
            CRawServer raw;
            std::string url = raw.Url(o.path);
            switch (c.kind) {
                case Dropped: {
                    CFixtureReply broken = Dated(o.type, body, newDate);
                    broken.m_nDropAfter = 5000;
                    fixture.SetReplies(o.path, {Dated(o.type, o.before, oldDate), broken});
                    url = fixture.Url(o.path);
                    break;
                }
                case Reset:
                    raw.SetReplies({CRawReply(whole),
                                    CRawReply(RawHead(o.type, newDate,
                                                      "Content-Length: " +
                                                          std::to_string(body.size()) + "\r\n") +
                                                  body.substr(0, 5000),
                                              CRawReply::Reset)});
                    break;
                case BrokenChunks:
                    raw.SetReplies(
                        {CRawReply(whole),
                         CRawReply(RawHead(o.type, newDate, "Transfer-Encoding: chunked\r\n") +
                                   "1388\r\n" + body.substr(0, 5000) + "\r\nZZZZ\r\n" +
                                   body.substr(5000, 100))});
                    break;
                case ShorterLengthLast:
                case ShorterLengthFirst: {
                    std::string all = "Content-Length: " + std::to_string(body.size()) + "\r\n";
                    std::string part = "Content-Length: 5000\r\n";
                    raw.SetReplies(
                        {CRawReply(whole),
                         CRawReply(RawHead(o.type, newDate,
                                           c.kind == ShorterLengthLast ? all + part : part + all) +
                                   body)});
                    break;
                }
            }
            const std::string folder = SaveDir() + "/" + HostFolderOf(url);
            const std::string name = std::string(o.path).substr(1);
            CLink& first = MakeRoot(url);
            ASSERT_TRUE(Fetch(first));
            ASSERT_TRUE(ReadFileBytes(folder + o.path) == o.before);

            ResetCase();
            CLink& link = MakeRoot(url);
            EXPECT_FALSE(Fetch(link));
            EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
            EXPECT_FALSE(link.GetInfo().empty());
            EXPECT_TRUE(ReadFileBytes(folder + o.path) == o.before) << "the copy is as it was";
            EXPECT_EQ(TimeOf(folder + o.path), oldDate) << "and keeps its own date";
            EXPECT_EQ(NamesIn(folder), std::set<std::string>{name}) << "no part left beside it";
            EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
        }
    }

    // A whole new version takes the copy's place, with its date.
    ResetCase();
    CFixtureServer& good = NewServer();
    good.SetReplies("/page.html", {Dated("text/html", objects[0].before, oldDate),
                                   Dated("text/html", objects[0].now, newDate)});
    const std::string folder = SaveDir() + "/" + HostFolderOf(good.Url(""));
    CLink& first = MakeRoot(good.Url("/page.html"));
    ASSERT_TRUE(Fetch(first));
    ResetCase();
    CLink& link = MakeRoot(good.Url("/page.html"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(ReadFileBytes(folder + "/page.html"), objects[0].now);
    EXPECT_EQ(TimeOf(folder + "/page.html"), newDate);
    EXPECT_EQ(NamesIn(folder), std::set<std::string>{"page.html"});
}

TEST_F(FetchTest, OnlyAResumablePartOfABinaryIsKept) {
    // A part stays only where a later crawl can complete it: a binary whose file carries the
    // server's date. Anything else cut short is removed, so nothing truncated passes for an
    // object.
    const FileTime date = PastSecond(3);
    const std::string body = "<html>" + std::string(60000, 'p') + "</html>";
    struct Case {
        const char* name;
        const char* type;
        bool dated;
        bool resume;
        bool kept;
    };
    const Case cases[] = {
        {"binary with a date", "application/octet-stream", true, true, true},
        {"binary without a date", "application/octet-stream", false, true, false},
        {"binary without resuming", "application/octet-stream", true, false, false},
        {"page with a date", "text/html", true, true, false},
    };
    CFixtureServer& server = NewServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        Engine().Settings().SetFlag(FLAG_RESUME, c.resume);
        CFixtureReply reply = c.dated ? Dated(c.type, body, date) : Reply(c.type, body);
        reply.m_nDropAfter = 20000;
        server.SetReply("/part", reply);
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/part";
        fs::remove(local);
        CLink& link = MakeRoot(server.Url("/part"));
        EXPECT_FALSE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
        EXPECT_EQ(FileExists(local), c.kept);
        if (c.kept) {
            EXPECT_TRUE(ReadFileBytes(local) == body.substr(0, 20000));
            EXPECT_EQ(TimeOf(local), date);
        }
    }
}

TEST_F(FetchTest, AStoppedPageLeavesNoTruncatedCopy) {
    // Ctrl-C in the middle of a page: neither a first copy cut short nor an old copy cut short
    // may remain under the page's name with the server's date.
    const FileTime oldDate = PastSecond(9), newDate = PastSecond(1);
    CFixtureServer& server = NewServer();
    const std::string folder = SaveDir() + "/" + HostFolderOf(server.Url(""));
    for (bool copyThere : {false, true}) {
        SCOPED_TRACE(copyThere ? "refresh" : "first copy");
        ResetCase();
        fs::remove_all(folder);
        if (copyThere) {
            WriteFileBytes(folder + "/slow.html", "<html>the old copy</html>");
            ASSERT_TRUE(SetLocalFileTime(folder + "/slow.html", oldDate));
        }
        CFixtureReply slow =
            Dated("text/html", "<html>" + std::string(80000, 's') + "</html>", newDate);
        slow.m_nPauseAfter = 30000;
        slow.m_nPauseMs = 20000;
        server.SetReply("/slow.html", slow);
        ASSERT_TRUE(m_pDoc->StartCrawl(server.Url("/slow.html")));
        for (int i = 0; i < 500 && DocRoot().GetBytesRead() < 30000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(DocRoot().GetBytesRead(), 30000u);
        m_pDoc->StopCrawl();
        m_pDoc->StopCrawl();
        ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, 1, std::chrono::seconds(10)));
        Engine().Queue().JoinThreads();
        m_pDoc->OnCrawlEnded();
        EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Failed);
        if (copyThere) {
            EXPECT_EQ(ReadFileBytes(folder + "/slow.html"), "<html>the old copy</html>");
            EXPECT_EQ(TimeOf(folder + "/slow.html"), oldDate);
        } else {
            EXPECT_FALSE(FileExists(folder + "/slow.html"));
        }
        EXPECT_EQ(NamesIn(folder).size(), copyThere ? 1u : 0u) << "no part beside it";
    }
}

TEST_F(FetchTest, ARootThatFailsIsCountedFailed) {
    struct Case {
        const char* name;
        CRawReply reply;
    };
    const Case cases[] = {
        {"empty reply", CRawReply("")},
        {"garbage", CRawReply("GARBAGE FROM A PORT THAT IS NO WEB SERVER\r\n\r\n")},
        {"reset", CRawReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<ht", CRawReply::Reset)},
        {"page cut short",
         CRawReply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<ht")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CRawServer raw({CRawReply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), c.reply});
        ASSERT_TRUE(Crawl(raw.Url("/")));
        EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Failed);
        EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
        EXPECT_EQ(Engine().Stats().Get().m_nCompleted, 0);
        EXPECT_TRUE(Contains(TakeLog(), "0 links processed, 0 binary, 0 html. 1 failed"));
        EXPECT_FALSE(FileExists(SaveDir() + "/" + HostFolderOf(raw.Url("")) + "/default.html"));
    }
}

TEST_F(FetchTest, AnObjectLargerThanTheLimitFailsUnsaved) {
    const std::string big = BinaryBytes(100 * 1024, 51);
    struct Case {
        const char* name;
        int limitKb;
        bool announced;  // a Content-Length
        bool complete;
    };
    const Case cases[] = {
        {"no limit", 0, true, true},
        {"within the limit", 100, true, true},
        {"announced larger", 64, true, false},
        {"found larger on the way", 64, false, false},
    };
    CFixtureServer& server = NewServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        Engine().Settings().m_nMaxObjectSize = c.limitKb;
        CFixtureReply reply = Dated("application/octet-stream", big, PastSecond(5));
        reply.m_bChunked = !c.announced;
        server.SetReply("/big.bin", reply);
        server.ClearRecords();
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/big.bin";
        fs::remove(local);
        CLink& link = MakeRoot(server.Url("/big.bin"));
        EXPECT_EQ(Fetch(link), c.complete);
        if (c.complete) {
            EXPECT_TRUE(ReadFileBytes(local) == big);
            continue;
        }
        EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
        const std::string text =
            server.Url("/big.bin") + " is larger than the maximum object size (64.0Kb)";
        EXPECT_EQ(link.GetInfo(), text);
        EXPECT_TRUE(Contains(TakeLog(), text + "\n"));
        EXPECT_FALSE(FileExists(local)) << "no part of it is kept";
        EXPECT_LE(link.GetBytesRead(), 64u * 1024 + 4095);
    }

    // An endless body without a length ends there too.
    CRawReply stream("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
    for (int i = 0; i < 400; ++i)
        stream.Then(std::string(1024, 's'), 2);
    CRawServer raw({stream});
    ResetCase();
    Engine().Settings().m_nMaxObjectSize = 16;
    CLink& endless = MakeRoot(raw.Url("/stream"));
    EXPECT_FALSE(Fetch(endless));
    EXPECT_LE(endless.GetBytesRead(), 16u * 1024 + 4095);
    EXPECT_FALSE(FileExists(SaveDir() + "/" + HostFolderOf(raw.Url("")) + "/stream"));
}

TEST_F(FetchTest, AnAddressThatIsAlsoAFolderFailsSayingWhy) {
    // "/a" is a file and "/a/x.html" needs a folder of that name: both cannot be saved. Which
    // one fails depends on which comes first; the user reads why in the log and the link.
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* error;
    };
    const Case cases[] = {
        {"file first", "a", "a/x.html", "Not a directory"},
        {"folder first", "b/x.html", "b", "Is a directory"},
    };
    CFixtureServer& server = NewServer();
    server.SetCatchAll([](const CFixtureRequest&) { return Reply("text/html", "<html></html>"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        Engine().Settings().m_nThreads = 1;
        server.SetReply(
            "/", Reply("text/html", std::string("<html><a href=\"") + c.first + "\">1</a></html>"));
        server.SetReply(
            std::string("/") + c.first,
            Reply("text/html", std::string("<html><a href=\"/") + c.second + "\">2</a></html>"));
        ASSERT_TRUE(Crawl(server.Url("/")));
        CLink* first = Visited(server.Url(std::string("/") + c.first));
        CLink* second = Visited(server.Url(std::string("/") + c.second));
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->GetStatus(), LinkStatus::Complete);
        EXPECT_EQ(second->GetStatus(), LinkStatus::Failed);
        const std::string text =
            std::string("Failed to open output file for /") + c.second + " (" + c.error + ").";
        EXPECT_EQ(second->GetInfo(), text);
        std::string log = TakeLog();
        EXPECT_TRUE(Contains(log, text + " The local file is " + second->GetLocalPath() + ".\n"))
            << log;
        EXPECT_TRUE(Contains(log, "1 failed")) << log;
    }
}

}  // namespace
