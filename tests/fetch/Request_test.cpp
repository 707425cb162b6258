// The request and its answer: redirections, busy servers, status texts, the object's real
// address and type, conditional requests and credentials.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Format.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/ICrawlSink.h"
#include "fetch/FetchFixture.h"
#include "support/TestPages.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/RawServer.h"
#include "support/TempDir.h"
#include "support/HostFolder.h"
#include "storage/LocalPath.h"

namespace {

// --- redirections ------------------------------------------------------------------------

TEST_F(FetchTest, ARedirectionMovesTheLinkAndSpendsOneAttempt) {
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        int status;
        const char* header;
        std::string location;  // as sent
    };
    const Case cases[] = {
        {"301 with an absolute address", 301, "Location", server.Url("/b")},
        {"302 with a relative address", 302, "Location", "/b"},
        {"303 relative to the folder", 303, "Location", "b"},
        {"307", 307, "Location", "/b"},
        {"308", 308, "Location", "/b"},
        {"header name in lower case, as HTTP/2 sends it", 301, "location", "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        server.ClearRecords();
        CFixtureReply reply(c.status, "");
        reply.Header(c.header, c.location);
        server.SetReply("/a", reply);

        const std::string a = server.Url("/a"), b = server.Url("/b");
        CLink& link = MakeRoot(a);
        EXPECT_TRUE(Fetch(link)) << "put back for another attempt";
        EXPECT_EQ(link.GetStatus(), LinkStatus::Pending);
        EXPECT_EQ(link.GetUrl(), b);
        EXPECT_EQ(link.GetInfo(), a + " redirected to " + b);
        EXPECT_EQ(link.GetAttemptsLeft(), 3);
        EXPECT_EQ(link.GetLocalPath(), SaveDir() + "/" + HostFolderOf(server.Url("")) + "/b");
        std::string destination;
        EXPECT_TRUE(Engine().FindRedirect(a, destination));
        EXPECT_EQ(destination, b);
        EXPECT_EQ(Visited(b), &link);
        EXPECT_EQ(Visited(a), &link);
        EXPECT_TRUE(Contains(TakeLog(), a + " redirected to " + b));
        EXPECT_EQ(server.RequestCount("/b"), 0u) << "the new address waits in the queue";
    }
}

TEST_F(FetchTest, RedirectionsThatCannotBeFollowedFailAtOnce) {
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        const char* location;  // null: no Location header
        const char* info;      // expected; "*" means "<address> redirected to <location>"
    };
    const Case cases[] = {
        {"no destination", nullptr, "Redirection with no destination."},
        {"an empty destination", "", "Redirection with no destination."},
        {"an ftp destination", "ftp://127.0.0.1/file", "*"},
        {"a mail address", "mailto:someone@example.com", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureReply reply(301, "");
        if (c.location)
            reply.Header("Location", c.location);
        server.SetReply("/a", reply);
        CLink& link = MakeRoot(server.Url("/a"));
        EXPECT_FALSE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
        EXPECT_EQ(link.GetAttemptsLeft(), 4)
            << "no attempt is spent on a request that cannot succeed";
        std::string expected = c.info;
        if (expected == "*")
            expected = server.Url("/a") + " redirected to " + c.location;
        EXPECT_EQ(link.GetInfo(), expected);
        EXPECT_EQ(link.GetUrl(), server.Url("/a"));
    }
}

TEST_F(FetchTest, FragmentsAreNeverSent) {
    CFixtureServer& server = NewServer();
    server.SetReply("/a", Redirect(301, "/b#part"));
    server.SetReply("/b", Reply("image/gif", "GIF89a-b"));
    server.SetReply("/c.gif", Reply("image/gif", "GIF89a-c"));

    CLink& moved = MakeRoot(server.Url("/a"));
    EXPECT_TRUE(Fetch(moved));
    EXPECT_EQ(moved.GetUrl(), server.Url("/b"))
        << "the fragment is no part of the object's address";
    EXPECT_EQ(moved.GetLocalPath(), SaveDir() + "/" + HostFolderOf(server.Url("")) + "/b");
    EXPECT_EQ(Visited(server.Url("/b")), &moved);
    EXPECT_TRUE(Fetch(moved));
    EXPECT_EQ(moved.GetStatus(), LinkStatus::Complete);

    CLink& typed = MakeRoot(server.Url("/c.gif#top"));
    EXPECT_TRUE(Fetch(typed));
    EXPECT_EQ(typed.GetStatus(), LinkStatus::Complete);
    for (const CFixtureRequest& request : server.Requests())
        EXPECT_EQ(request.m_strTarget.find('#'), std::string::npos) << request.m_strTarget;
    EXPECT_EQ(server.RequestCount("/b"), 1u);
    EXPECT_EQ(server.RequestCount("/c.gif"), 1u);
}

TEST_F(FetchTest, TheRefererCarriesNeitherPasswordNorFragment) {
    // A page's address as typed may hold a user name and password; every server the page
    // links to would read them in the clear.
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"a.gif"})));
    server.SetReply("/a.gif", Reply("image/gif", "GIF89a"));
    const std::string root = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/";

    ASSERT_TRUE(Crawl(root + "#top"));
    ASSERT_EQ(server.RequestCount("/a.gif"), 1u);
    for (const CFixtureRequest& request : server.Requests()) {
        if (request.m_strPath == "/a.gif") {
            EXPECT_EQ(request.Header("Referer"), server.Url("/"));
        }
    }
}

TEST_F(FetchTest, ALaterPageLinkingToARedirectedAddressFindsTheSameLink) {
    CFixtureServer& server = NewServer();
    server.SetReply("/", Reply("text/html", LinksPage({"/a", "/p"})));
    server.SetReply("/a", Redirect(301, "/b"));
    server.SetReply("/p", Reply("text/html", LinksPage({"/a"})));
    server.SetReply("/b", Reply("image/gif", "GIF89a"));
    // One thread: /a is answered (and put back) before /p is scanned.
    Engine().Settings().m_nThreads = 1;

    ASSERT_TRUE(Crawl(server.Url("/")));
    CLink* moved = Visited(server.Url("/a"));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(Visited(server.Url("/b")), moved);
    EXPECT_EQ(moved->GetUrl(), server.Url("/b"));
    EXPECT_EQ(moved->GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(moved->GetAttemptsLeft(), 3);
    EXPECT_EQ(moved->GetParentLink(), &DocRoot()) << "the link stays where it was found first";
    CLink* p = Visited(server.Url("/p"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetChildCount(), 0) << "the second page's link is the existing one";
    EXPECT_EQ(server.RequestCount("/a"), 1u);
    EXPECT_EQ(server.RequestCount("/b"), 1u);
    EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/b"), "GIF89a");
}

// A link redirected to an address another link of the crawl stands for does not fetch it
// again: the other link's one transfer serves both, whichever comes first, and the earlier name
// still leads to the copy (a forwarding page for a page in another folder).
TEST_F(FetchTest, ARedirectionToAnAddressAnotherLinkFetchesSharesItsTransfer) {
    struct Case {
        const char* name;
        std::vector<std::string> links;  // on the root page, in this order
        const char* from;
        const char* to;
        const char* type;
    };
    const Case cases[] = {
        {"the target listed first", {"/b.png", "/a.png"}, "/a.png", "/b.png", "image/png"},
        {"the redirection listed first", {"/a.png", "/b.png"}, "/a.png", "/b.png", "image/png"},
        {"a page in another folder",
         {"/a.html", "/docs/b.html"},
         "/a.html",
         "/docs/b.html",
         "text/html"},
    };
    for (int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            ResetCase();
            CFixtureServer& server = NewServer();
            server.SetReply("/", Reply("text/html", LinksPage(c.links)));
            server.SetReply(c.from, Redirect(301, c.to));
            server.SetReply(c.to, Reply(c.type, "<html>the target</html>"));
            Engine().Settings().m_nThreads = threads;

            ASSERT_TRUE(Crawl(server.Url("/")));
            EXPECT_EQ(server.RequestCount(c.from), 1u);
            EXPECT_EQ(server.RequestCount(c.to), 1u) << "fetched once for both links";
            CLink* from = Visited(server.Url(c.from));
            CLink* to = Visited(server.Url(c.to));
            ASSERT_NE(from, nullptr);
            ASSERT_NE(to, nullptr);
            EXPECT_EQ(from->GetStatus(), LinkStatus::Complete);
            EXPECT_EQ(to->GetStatus(), LinkStatus::Complete);
            const std::string folder = SaveDir() + "/" + HostFolderOf(server.Url(""));
            EXPECT_EQ(ReadFileBytes(folder + c.to), "<html>the target</html>");
            EXPECT_TRUE(IsLocalAlias(folder + c.from)) << "the earlier name leads to the copy";
            if (std::string(c.type) == "image/png")
                EXPECT_EQ(ReadFileBytes(folder + c.from), "<html>the target</html>");
            else
                EXPECT_TRUE(Contains(ReadFileBytes(folder + c.from), "docs/b.html"));
        }
    }
}

TEST_F(FetchTest, AChainOfFiveRedirectionsEndsFailedNamingTheLastOne) {
    CFixtureServer& server = NewServer();
    for (int i = 1; i <= 5; ++i)
        server.SetReply("/r" + std::to_string(i), Redirect(301, "/r" + std::to_string(i + 1)));
    server.SetReply("/r6", Reply("text/html", "<html>never reached</html>"));

    ASSERT_TRUE(Crawl(server.Url("/r1")));
    CLink& root = DocRoot();
    EXPECT_EQ(root.GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(root.GetInfo(), server.Url("/r5") + " redirected to " + server.Url("/r6"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(server.RequestCount("/r" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(server.RequestCount("/r6"), 0u);
    EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
}

TEST_F(FetchTest, ABusyServerIsAskedAgainWhileAttemptsRemain) {
    struct Case {
        const char* name;
        int busyAnswers;
        LinkStatus status;
        std::size_t requests;
    };
    const Case cases[] = {
        {"four busy answers, then the object", 4, LinkStatus::Complete, 5},
        {"five busy answers: no attempt left for a sixth request", 5, LinkStatus::Failed, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureServer& server = NewServer();
        std::vector<CFixtureReply> replies(static_cast<std::size_t>(c.busyAnswers),
                                           CFixtureReply(503, "busy"));
        replies.push_back(Reply("image/gif", "GIF89a-data"));
        server.SetReplies("/obj.gif", replies);

        ResetCase();
        ASSERT_TRUE(Crawl(server.Url("/obj.gif")));
        EXPECT_EQ(DocRoot().GetStatus(), c.status);
        EXPECT_EQ(server.RequestCount("/obj.gif"), c.requests);
        EXPECT_EQ(DocRoot().GetAttemptsLeft(), 0);
        std::string log = TakeLog();
        EXPECT_TRUE(Contains(
            log, "Retrying /obj.gif - Service temporarily unavailable (4 attempts remaining)"));
        EXPECT_TRUE(Contains(
            log, "Retrying /obj.gif - Service temporarily unavailable (1 attempts remaining)"));
    }
}

// --- status codes ------------------------------------------------------------------------

TEST_F(FetchTest, StatusCodesGiveTheirTextsAndDecideWhetherTheBodyIsRead) {
    // Nothing saved, so the status text is not replaced by a saved-as note.
    Engine().Settings().SetFlag(FLAG_SAVE_LOCAL, false);
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        int status;
        bool read;
        std::string text;  // "%s" stands for the address
        bool isInfo;       // the text is also the information text
    };
    const Case cases[] = {
        {"404", 404, false, "Status: HTTP_STATUS_NOT_FOUND - %s", true},
        {"500", 500, false, "Status: HTTP_STATUS_SERVER_ERROR - %s", true},
        {"418, unnamed", 418, false, "Status:  Request error, 418 - %s", true},
        {"201: text, and the body is still read", 201, true, "Status:  Success, 201 - %s", true},
        {"204", 204, true, "Status: HTTP_STATUS_NO_CONTENT - %s", true},
        {"206: logged, and the body is read as if complete", 206, true,
         "Partial content returned. Retry...?", false},
        {"203", 203, true, "Partial content returned. Retry...?", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        Engine().Settings().SetFlag(FLAG_SAVE_LOCAL, false);
        const std::string body = c.status == 204 ? "" : "<html><a href=\"/child\">c</a></html>";
        CFixtureReply reply(c.status, body);
        server.SetReply("/s", reply);
        const std::string url = server.Url("/s");
        CLink& link = MakeRoot(url);
        bool result = Fetch(link);

        std::string text = c.text;
        std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, url);
        std::string log = TakeLog();
        EXPECT_TRUE(Contains(log, text + "\n")) << log;
        if (c.isInfo) {
            EXPECT_EQ(link.GetInfo(), text);
        }
        if (c.read && !body.empty()) {
            EXPECT_TRUE(result);
            EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
            EXPECT_EQ(link.GetBytesRead(), body.size());
            EXPECT_EQ(link.GetChildCount(), 1) << "the page was scanned";
        } else if (!c.read) {
            EXPECT_FALSE(result);
            EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
            EXPECT_EQ(link.GetChildCount(), 0);
        }
    }
}

// --- the object's real address and type --------------------------------------------------

TEST_F(FetchTest, ContentLocationMovesTheObjectToItsReportedAddress) {
    CFixtureServer& server = NewServer();
    CFixtureServer& other = NewServer();
    struct Case {
        const char* name;
        const char* header;
        std::string value;
        std::string expected;  // the link's address afterwards
    };
    const std::string dir = server.Url("/dir/");
    const Case cases[] = {
        {"relative Content-Location", "Content-Location", "index.html",
         server.Url("/dir/index.html")},
        {"absolute Content-Location", "Content-Location", server.Url("/dir/index.html"),
         server.Url("/dir/index.html")},
        {"Content-Base", "Content-Base", "/dir/main.html", server.Url("/dir/main.html")},
        {"the same address", "Content-Location", dir, dir},
        {"another server may not claim the object", "Content-Location",
         other.Url("/dir/index.html"), dir},
        {"a Link header is no address", "Link", "</style.css>; rel=preload", dir},
        {"text that is no address", "Content-Location", "index.html extra words", dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureReply reply = Reply("text/html", "<html>directory page</html>");
        reply.Header(c.header, c.value);
        server.SetReply("/dir/", reply);
        CLink& link = MakeRoot(dir);
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        EXPECT_EQ(link.GetUrl(), c.expected);
        std::string local =
            c.expected == dir ? SaveDir() + "/" + HostFolderOf(server.Url("")) + "/dir/default.html"
                              : SaveDir() + "/" + HostFolderOf(server.Url("")) +
                                    c.expected.substr(server.Url("").size());
        EXPECT_EQ(link.GetLocalPath(), local);
        EXPECT_EQ(ReadFileBytes(local), "<html>directory page</html>");
        if (c.expected != dir) {
            EXPECT_EQ(Visited(c.expected), &link);
            // Pages saved earlier point at the directory's name: it leads to the moved object.
            const std::string former =
                SaveDir() + "/" + HostFolderOf(server.Url("")) + "/dir/default.html";
            EXPECT_TRUE(std::filesystem::is_symlink(former));
            EXPECT_EQ(ReadFileBytes(former), "<html>directory page</html>");
        }
    }
}

TEST_F(FetchTest, TheContentTypeDecidesWhetherTheObjectIsScanned) {
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        const char* type;  // empty: no header
        const char* mime;
        LinkKind kind;
        int children;
    };
    // A style sheet is text too, but read as a sheet: a tag in it names nothing.
    const Case cases[] = {
        {"html", "text/html; charset=utf-8", "text/html; charset=utf-8", LinkKind::KindHtml, 1},
        {"plain text counts as a page", "text/plain", "text/plain", LinkKind::KindHtml, 1},
        {"style sheets too", "text/css", "text/css", LinkKind::KindHtml, 0},
        {"xhtml", "application/xhtml+xml", "application/xhtml+xml", LinkKind::KindHtml, 1},
        {"a picture", "image/gif", "image/gif", LinkKind::KindBinary, 0},
        {"no type", "", "unknown", LinkKind::KindBinary, 0},
    };
    // The fixture server always names a type; this one sends the head as written.
    const std::string body = "<a href=\"/child\">child</a>";
    CRawServer untyped({CRawReply(
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        server.SetReply("/o", Reply(c.type, body));
        CLink& link = MakeRoot(*c.type ? server.Url("/o") : untyped.Url("/o"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetMimeType(), c.mime);
        EXPECT_EQ(link.GetKind(), c.kind);
        EXPECT_EQ(link.GetChildCount(), c.children);
    }
}

// --- conditional requests ----------------------------------------------------------------

TEST_F(FetchTest, IfModifiedSinceIsSentOnlyForAKnownDate) {
    CFixtureServer& server = NewServer();
    const FileTime copyTime = PastSecond(3);
    const FileTime filterTime = PastSecond(1);
    struct Case {
        const char* name;
        const char* object;  // a page or a binary
        bool copy;           // a local copy stamped copyTime exists before the link is made
        bool resume;         // Flags bit 0x20000
        FileTime knownDate;  // a date given to the link (as a date filter does); 0: none
        FileTime expected;   // the date the request asks with; 0: no condition
    };
    const Case cases[] = {
        {"no copy, no date", "/page.html", false, true, 0, 0},
        {"a copy that may be partial gives no date", "/data.bin", true, true, 0, 0},
        {"a binary's copy without resuming gives its date", "/data.bin", true, false, 0, copyTime},
        // Read again for its links whatever the answer, a page gains nothing from a 304.
        {"a page's copy gives none", "/page.html", true, false, 0, 0},
        {"a date from elsewhere", "/page.html", false, true, copyTime, copyTime},
        {"a later date from elsewhere, over a page's copy", "/page.html", true, false, filterTime,
         filterTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        server.ClearRecords();
        Engine().Settings().SetFlag(FLAG_RESUME, c.resume);
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + c.object;
        std::filesystem::remove(local);
        if (c.copy) {
            WriteFileBytes(local, "<html>old copy</html>");
            ASSERT_TRUE(SetLocalFileTime(local, copyTime));
        }
        server.SetReply(
            c.object,
            Reply(std::string(c.object) == "/page.html" ? "text/html" : "application/octet-stream",
                  "<html>new</html>"));
        CLink& link = MakeRoot(server.Url(c.object));
        if (c.knownDate)
            link.UpdateKnownDate(DateFromFileTime(c.knownDate));
        EXPECT_TRUE(Fetch(link));
        ASSERT_EQ(server.Requests().size(), 1u);
        CFixtureRequest request = server.Requests()[0];
        EXPECT_EQ(request.HasHeader("If-Modified-Since"), c.expected != 0);
        if (c.expected) {
            EXPECT_EQ(request.Header("If-Modified-Since"), FormatHttpDate(c.expected));
        }
    }
}

TEST_F(FetchTest, NotModifiedLeavesTheCopyUntouchedAndCompletesUnchanged) {
    CFixtureServer& server = NewServer();
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/data.bin";
    const FileTime copyTime = PastSecond(2);
    WriteFileBytes(local, BinaryBytes(3000, 7));
    ASSERT_TRUE(SetLocalFileTime(local, copyTime));
    CFixtureReply notModified(304, "");
    notModified.m_strContentType.clear();
    server.SetReply("/data.bin", notModified);

    CLink& link = MakeRoot(server.Url("/data.bin"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(server.Requests().at(0).Header("If-Modified-Since"), FormatHttpDate(copyTime));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(link.GetStatusText(), "Unchanged");
    EXPECT_EQ(link.GetInfo(), "Received response - file unchanged");
    EXPECT_EQ(ReadFileBytes(local), BinaryBytes(3000, 7));
    FileTime now = 0;
    ASSERT_TRUE(GetLocalFileTime(local, now));
    EXPECT_EQ(now, copyTime);
    EXPECT_EQ(Engine().Stats().Get().m_nUnchanged, 1);
    EXPECT_FALSE(FileExists(SaveDir() + "/Untitled page on 127.0.0.1.url"))
        << "nothing of the body phase runs";
}

// --- credentials --------------------------------------------------------------------------

TEST_F(FetchTest, TheStoredCredentialGoesOnlyToTheRootsServer) {
    CFixtureServer& root = NewServer();
    CFixtureServer& second = NewServer();
    const std::string credential = Base64Encode("user:secret");
    Engine().Settings().m_strPassword = credential;
    Engine().Settings().m_strProxyPassword = Base64Encode("proxyuser:proxysecret");
    Engine().Settings().m_nThreads = 1;
    const std::string otherName = "http://localhost:" + std::to_string(root.Port());
    root.SetReply("/", Reply("text/html", LinksPage({"/own.gif", second.Url("/x.gif"),
                                                     otherName + "/alias.gif", "/away"})));
    root.SetReply("/own.gif", Reply("image/gif", "1"));
    root.SetReply("/alias.gif", Reply("image/gif", "2"));
    root.SetReply("/away", Redirect(302, second.Url("/y.gif")));
    second.SetCatchAll([](const CFixtureRequest&) { return Reply("image/gif", "3"); });

    ASSERT_TRUE(Crawl(root.Url("/")));
    for (const CFixtureRequest& request : root.Requests()) {
        SCOPED_TRACE("root server " + request.m_strTarget + " by " + request.Header("Host"));
        EXPECT_FALSE(request.HasHeader("Proxy-Authorization")) << "only a proxy gets that one";
        if (request.m_strTarget == "/robots.txt")
            continue;
        bool viaOtherName = request.Header("Host").rfind("localhost", 0) == 0;
        EXPECT_EQ(request.HasHeader("Authorization"), !viaOtherName);
        if (!viaOtherName) {
            EXPECT_EQ(request.Header("Authorization"), "Basic " + credential);
        }
    }
    EXPECT_EQ(root.RequestCount("/alias.gif"), 1u);
    EXPECT_EQ(second.RequestCount("/x.gif"), 1u);
    EXPECT_EQ(second.RequestCount("/y.gif"), 1u) << "the redirection was followed";
    for (const CFixtureRequest& request : second.Requests()) {
        SCOPED_TRACE("second server " + request.m_strTarget);
        EXPECT_FALSE(request.HasHeader("Authorization"));
        EXPECT_FALSE(request.HasHeader("Proxy-Authorization"));
    }
}

TEST_F(FetchTest, ARefusedRequestAsksForAPasswordWhenTheSwitchIsOn) {
    const std::string typed = "Basic " + Base64Encode("joe:pa55:word");
    struct Case {
        const char* name;
        bool promptSwitch;
        const char* user;  // the answer; empty: cancel
        std::size_t prompts;
        LinkStatus status;
        std::size_t requests;
    };
    const Case cases[] = {
        {"switch on, user answers", true, "joe", 1, LinkStatus::Complete, 2},
        {"switch on, user cancels", true, "", 1, LinkStatus::Failed, 1},
        {"switch off", false, "joe", 0, LinkStatus::Failed, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CRecordingSink sink;
        Engine().SetSink(&sink);
        Engine().Settings().SetFlag(FLAG_PROMPT_PASSWORD, c.promptSwitch);
        sink.AnswerPrompts(c.user, "pa55:word");
        CFixtureServer& server = NewServer();
        server.SetCatchAll([typed](const CFixtureRequest& request) {
            if (request.Header("Authorization") == typed)
                return Reply("image/gif", "secret picture");
            CFixtureReply refused(401, "no");
            refused.Header("WWW-Authenticate", "Basic realm=\"test\"");
            return refused;
        });
        CLink& link = MakeRoot(server.Url("/p.gif"));
        Fetch(link);
        Engine().SetSink(nullptr);
        EXPECT_EQ(sink.Prompts().size(), c.prompts);
        if (c.prompts) {
            EXPECT_EQ(sink.Prompts()[0], server.Url("/p.gif"));
        }
        EXPECT_EQ(link.GetStatus(), c.status);
        EXPECT_EQ(server.Requests().size(), c.requests);
        if (c.requests > 1) {
            EXPECT_FALSE(server.Requests()[0].HasHeader("Authorization"));
        }
        EXPECT_EQ(Engine().CredentialFor(server.Url("/other")),
                  c.status == LinkStatus::Complete ? typed.substr(6) : std::string());
    }
}

}  // namespace
