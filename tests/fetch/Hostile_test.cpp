// Servers that lie, break off or stall, and save folders that cannot be written: the link
// fails or is retried, the crawl goes on and ends, and what was received stays resumable.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Format.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "fetch/FetchFixture.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/RawServer.h"
#include "support/HostFolder.h"

namespace {

// The length is announced as given and not compared with any body, which lets a test promise more
// or less than it sends. The last CRLF closes the head, so a header passed in more has to bring
// its own line end.
std::string BinaryHead(const std::string& status, std::uint64_t length, const std::string& date,
                       const std::string& more = "") {
    return status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(length) + "\r\nLast-Modified: " + date + "\r\n" + more + "\r\n";
}

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
public:
    // The port in addr is 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, m_nPort stays 0, which the test checks before using it.
    RefusingPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_nPort = ntohs(addr.sin_port);
    }
    // The port is held until here: while the socket stays bound but does not listen, connections
    // to it are refused, so the object has to outlive the fetch.
    ~RefusingPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::uint16_t Port() const { return m_nPort; }

private:
    int m_fd = -1;
    std::uint16_t m_nPort = 0;
};

// The refusal comes at once, without waiting for a time-out. The link fails, and the engine is
// told to stop as well.
TEST_F(FetchTest, AServerThatCannotBeReachedFailsTheLinkAndStopsTheCrawl) {
    RefusingPort port;
    ASSERT_NE(port.Port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port.Port()) + "/x.gif";
    CLink& link = MakeRoot(url);
    EXPECT_FALSE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
    EXPECT_TRUE(Engine().IsStopping());
    std::string log = TakeLog();
    EXPECT_TRUE(Contains(log, "Error downloading " + url + " - ")) << log;
    EXPECT_FALSE(link.GetInfo().empty());
    // The text must be printable ASCII, 0x20 to 0x7E: no line end or control character from a
    // system message may get into it.
    for (unsigned char c : link.GetInfo())
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << link.GetInfo();
    // One attempt is spent and none follows. The stalling crawl further down shows the full run:
    // five requests, with 4 to 0 attempts remaining.
    EXPECT_EQ(link.GetAttemptsLeft(), 4);
}

// Follows one object through two crawls: the first leaves a part stamped with the server's date,
// the second asks for what is missing and joins it on.
TEST_F(FetchTest, AShortBodyFailsAndItsPartIsResumedLater) {
    const FileTime date = PastSecond(4);
    const std::string http = FormatHttpDate(date);
    const std::string object = BinaryBytes(10000, 11);
    // 10000 bytes are announced and 4000 sent, so the body ends 6000 short.
    CRawServer server(
        {CRawReply(BinaryHead("HTTP/1.1 200 OK", 10000, http) + object.substr(0, 4000))});
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/short.bin";

    CLink& first = MakeRoot(server.Url("/short.bin"));
    EXPECT_FALSE(Fetch(first));
    EXPECT_EQ(first.GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(server.Requests().size(), 1u) << "no retry for a body that broke off";
    // Compared inside EXPECT_TRUE, here and in the other binary checks, so that a failure does not
    // print thousands of raw bytes.
    EXPECT_TRUE(ReadFileBytes(local) == object.substr(0, 4000));
    // The date is what lets a later crawl match the part with the server's object.
    EXPECT_EQ(TimeOf(local), date);

    // A later crawl: a new link finds the part with the server's date and completes it.
    ResetCase();
    // ResetCase keeps the temporary folder, so the 4000 bytes are still on disk. The request
    // starts at the last byte already there, offset 3999, not at 4000; the rest is therefore 10000
    // - 3999 = 6001 bytes.
    server.SetReplies({CRawReply(BinaryHead("HTTP/1.1 206 Partial Content", 6001, http,
                                            "Content-Range: bytes 3999-9999/10000\r\n") +
                                 object.substr(3999))});
    m_pConnection.reset();
    m_pSession.reset();
    CLink& later = MakeRoot(server.Url("/short.bin"));
    EXPECT_TRUE(Fetch(later));
    EXPECT_EQ(later.GetStatus(), LinkStatus::Complete);
    EXPECT_TRUE(later.HasFlag(LF_RESUMED));
    EXPECT_TRUE(ReadFileBytes(local) == object);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << "the first crawl's request, then one for the rest";
    EXPECT_TRUE(Contains(requests[1], "Range: bytes=3999-\r\n")) << requests[1];
    // If-Range ties the range to the date of the part: a server whose object has changed answers
    // with the whole object instead of a rest that does not fit.
    EXPECT_TRUE(Contains(requests[1], "If-Range: " + http + "\r\n")) << requests[1];
}

// A binary's blocks are gathered before they are written: whatever its length, and wherever
// its body breaks off, the file holds exactly the bytes that came.
TEST_F(FetchTest, EveryByteThatCameIsSavedWhateverTheObjectsLength) {
    const FileTime date = PastSecond(4);
    const std::string http = FormatHttpDate(date);
    struct Case {
        std::size_t length, received;
    };
    // The first four rows arrive whole, the others break off. Lengths and breaks lie at and next
    // to powers of two, where gathered blocks would be lost or written twice: 4095 and 4096, 65535
    // and 65536, and 131071 and 131072, which is 2 * 65536. The 200003 bytes are a multiple of
    // none of them, and the last row leaves a single byte to save.
    const Case cases[] = {{4095, 4095},     {4096, 4096},     {65536, 65536},
                          {200003, 200003}, {65536, 65535},   {200003, 70001},
                          {140000, 131071}, {140000, 131072}, {140000, 1}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " bytes, " + std::to_string(c.received) + " came");
        ResetCase();
        m_pConnection.reset();
        m_pSession.reset();
        // Each row has its own seed and its own file name, so bytes left by another row cannot
        // pass for this one's.
        const std::string object = BinaryBytes(c.length, 40 + i);
        const std::string name = "/obj-" + std::to_string(i++) + ".bin";
        CRawServer server({CRawReply(BinaryHead("HTTP/1.1 200 OK", c.length, http) +
                                     object.substr(0, c.received))});
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + name;
        CLink& link = MakeRoot(server.Url(name));
        // Fetch succeeds just when everything announced has come; the saved bytes and the date are
        // checked either way.
        EXPECT_EQ(Fetch(link), c.received == c.length);
        EXPECT_TRUE(ReadFileBytes(local) == object.substr(0, c.received));
        EXPECT_EQ(TimeOf(local), date);
    }
}

TEST_F(FetchTest, BytesBeyondTheAnnouncedLengthAreNeitherSavedNorTakenForTheNextAnswer) {
    const std::string http = FormatHttpDate(PastSecond(4));
    const std::string object = BinaryBytes(5000, 12);
    // What follows the announced length looks like an answer to the next request.
    CRawReply lying(
        BinaryHead("HTTP/1.1 200 OK", 5000, http) + object +
            "HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 4\r\n\r\nEVIL",
        CRawReply::KeepOpen);
    CRawReply honest("HTTP/1.1 200 OK\r\nContent-Type: image/gif\r\nContent-Length: 4\r\n\r\nGOOD",
                     CRawReply::KeepOpen);
    CRawServer server({lying, honest});

    CLink& first = MakeRoot(server.Url("/long.bin"));
    EXPECT_TRUE(Fetch(first));
    EXPECT_EQ(first.GetStatus(), LinkStatus::Complete);
    EXPECT_TRUE(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/long.bin") ==
                object);

    // Same host and port, so Fetch keeps the connection object. If the surplus were still waiting
    // to be read, it would be taken for the answer to this request and the file would hold EVIL.
    CLink& second = MakeRoot(server.Url("/next.gif"));
    EXPECT_TRUE(Fetch(second));
    EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/next.gif"), "GOOD");
}

// A time-out or a dropped connection in the middle of a body is final for this attempt: the server
// sees one request, and the part stays on disk under the server's date.
TEST_F(FetchTest, ABodyThatBreaksOffOrStallsFailsWithoutARetry) {
    Engine().Timeouts().m_nReceiveMs = 1000;
    const FileTime date = PastSecond(6);
    const std::string object = BinaryBytes(60000, 13);
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        std::size_t dropAfter, pauseAfter;
    };
    // In each row one of the two limits is set to 20000 and the other is npos, which leaves it out
    // of play.
    const Case cases[] = {
        {"connection dropped mid-body", 20000, CFixtureReply::npos},
        {"server stalls mid-body", CFixtureReply::npos, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        // ResetCase makes a new engine with the fixture's 2000 ms, so the shorter limit is set
        // again. The stall of 20000 ms is far beyond it.
        Engine().Timeouts().m_nReceiveMs = 1000;
        m_pConnection.reset();
        m_pSession.reset();
        server.ClearRecords();
        CFixtureReply reply = Reply("application/octet-stream", object);
        reply.Header("Last-Modified", FormatHttpDate(date));
        reply.m_nDropAfter = c.dropAfter;
        reply.m_nPauseAfter = c.pauseAfter;
        reply.m_nPauseMs = 20000;
        server.SetReply("/obj.bin", reply);
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/obj.bin";
        // Both rows share the server and so the local path. Without this the second row would find
        // the first one's part and ask for the rest of it instead of the whole object.
        std::filesystem::remove(local);

        CLink& link = MakeRoot(server.Url("/obj.bin"));
        EXPECT_FALSE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
        EXPECT_EQ(link.GetAttemptsLeft(), 4);
        EXPECT_EQ(server.RequestCount("/obj.bin"), 1u);
        std::string part = ReadFileBytes(local);
        EXPECT_GT(part.size(), 0u);
        // No exact size is expected: how much of the 20000 bytes had been read when the connection
        // ended may vary. What is there has to be a true prefix.
        EXPECT_LE(part.size(), 20000u);
        EXPECT_TRUE(part == object.substr(0, part.size()));
        EXPECT_EQ(TimeOf(local), date) << "the part keeps the server's date";
        EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
    }
}

// Two of the three objects stall, one before its head and one in its body. The crawl must get past
// both, fetch the third and end by itself.
TEST_F(FetchTest, AStallingServerNeitherHangsNorEndsTheCrawl) {
    CFixtureServer& server = NewServer();
    Engine().Timeouts().m_nReceiveMs = 500;
    // With one download thread the objects are fetched one after another, so a thread that hung on
    // a stalled one would never reach fine.gif.
    Engine().Settings().m_nThreads = 1;
    server.SetReply("/", Reply("text/html",
                               "<html><img src=\"/head.gif\"><img src=\"/body.gif\">"
                               "<a href=\"/fine.gif\">f</a></html>"));
    CFixtureReply slowHead = Reply("image/gif", "GIF89a");
    // The head comes after 5000 ms against a limit of 500, so each attempt times out before any
    // answer. Five attempts take about 2.5 seconds, well within the time that Crawl waits.
    slowHead.m_nHeadDelayMs = 5000;
    server.SetReply("/head.gif", slowHead);
    CFixtureReply slowBody = Reply("image/gif", BinaryBytes(50000, 2));
    // Here the head and 10000 of the 50000 bytes arrive before the stall, so the answer has begun
    // when the time-out strikes.
    slowBody.m_nPauseAfter = 10000;
    slowBody.m_nPauseMs = 20000;
    server.SetReply("/body.gif", slowBody);
    server.SetReply("/fine.gif", Reply("image/gif", "GIF89a-fine"));

    ASSERT_TRUE(Crawl(server.Url("/")));
    CLink* head = Visited(server.Url("/head.gif"));
    CLink* body = Visited(server.Url("/body.gif"));
    CLink* fine = Visited(server.Url("/fine.gif"));
    ASSERT_TRUE(head && body && fine);
    EXPECT_EQ(head->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(server.RequestCount("/head.gif"), 5u) << "a time-out before the answer is retried";
    EXPECT_EQ(body->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(server.RequestCount("/body.gif"), 1u) << "one during the body is not";
    EXPECT_EQ(fine->GetStatus(), LinkStatus::Complete);
    std::string log = TakeLog();
    // The count in the log is what is left after the failed attempt: 4 after the first request, 0
    // before the fifth and last one.
    EXPECT_TRUE(Contains(log, "Retrying /head.gif - Timed out (4 attempts remaining)\n")) << log;
    EXPECT_TRUE(Contains(log, "Retrying /head.gif - Timed out (0 attempts remaining)\n")) << log;
    EXPECT_EQ(Engine().Queue().GetResume().size(), 2u) << "both failures wait for the next Go";
}

// Two objects fail on the disk rather than on the network. Their links must fail with the system's
// reason, while the rest of the crawl goes on and the file that stood in the way stays as it was.
TEST_F(FetchTest, AnObjectThatCannotBeSavedFailsAndTheCrawlGoesOn) {
    // Regular files where folders should be, and a name too long: refused even to root.
    CFixtureServer& server = NewServer();
    // Longer than a file name may be, short enough for an address (299 characters).
    const std::string longName(260, 'n');
    server.SetReply("/", Reply("text/html",
                               "<html><title>T</title><a href=\"/sub/a.gif\">a</a>"
                               "<a href=\"/b.gif\">b</a><a href=\"/" +
                                   longName + ".gif\">c</a></html>"));
    server.SetReply("/sub/a.gif", Reply("image/gif", "GIF89a"));
    server.SetReply("/b.gif", Reply("image/gif", "GIF89a-b"));
    server.SetReply("/" + longName + ".gif", Reply("image/gif", "GIF89a-c"));
    // Written before the crawl at the very path where it needs a folder for /sub/a.gif, so opening
    // the file below it fails with "Not a directory".
    WriteFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/sub", "a file, not a folder");

    ASSERT_TRUE(Crawl(server.Url("/")));
    std::string log = TakeLog();
    const std::string subText = "Failed to open output file for /sub/a.gif (Not a directory).";
    const std::string longText =
        "Failed to open output file for /" + longName + ".gif (File name too long).";
    // The log names the local file the disk refused too.
    const std::string site = SaveDir() + "/" + HostFolderOf(server.Url(""));
    EXPECT_TRUE(Contains(log, subText + " The local file is " + site + "/sub/a.gif.\n")) << log;
    EXPECT_TRUE(Contains(log, longText + " The local file is " + site + "/")) << log;
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
    CLink* sub = Visited(server.Url("/sub/a.gif"));
    CLink* tooLong = Visited(server.Url("/" + longName + ".gif"));
    CLink* fine = Visited(server.Url("/b.gif"));
    ASSERT_TRUE(sub && tooLong && fine);
    EXPECT_EQ(sub->GetStatus(), LinkStatus::Failed) << "not saved is not complete";
    EXPECT_EQ(sub->GetInfo(), subText);
    EXPECT_EQ(tooLong->GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(tooLong->GetInfo(), longText);
    EXPECT_EQ(fine->GetStatus(), LinkStatus::Complete);
    // Failed are a.gif and the long name; completed are the root page and b.gif.
    EXPECT_EQ(Engine().Stats().Get().m_nFailed, 2);
    EXPECT_EQ(Engine().Stats().Get().m_nCompleted, 2);
    EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/sub"),
              "a file, not a folder");

    // A save folder that cannot be made fails the root: nothing was saved, nothing follows.
    ResetCase();
    WriteFileBytes(m_dir / "plain-file", "x");
    // A path that leads through the regular file plain-file can never become a folder. It is set
    // after ResetCase, which puts the usual save folder into the settings.
    Engine().Settings().m_strSaveDirectory = m_dir / "plain-file/site";
    server.ClearRecords();
    // Crawl still returns true: it reports that the crawl started and ended, not that anything was
    // saved.
    ASSERT_TRUE(Crawl(server.Url("/")));
    EXPECT_TRUE(Contains(TakeLog(),
                         "Failed to open output file for / (Not a directory). The "
                         "local file is " +
                             m_dir / "plain-file/site/"));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Failed);
    EXPECT_EQ(Engine().Stats().Get().m_nFailed, 1);
    // The root did not complete, so the links in its page were not followed.
    EXPECT_EQ(server.RequestCount("/b.gif"), 0u);
}

// --- partial copies never pass for complete ones ------------------------------------------

// A server that honours If-Modified-Since as real servers do: any date at or after its own
// gets a 304.
CFixtureServer::CatchAll ConditionalServer(const std::string& body, FileTime date, int* served) {
    // The lambda copies body and date, so they may go out of scope. It copies only the pointer of
    // served: the counter stays in the test, must outlive the server's use of it, and can be set
    // back to 0 to make the next full answer break off again.
    return [=](const CFixtureRequest& request) {
        FileTime since = 0;
        // The checks depend on their order: ParseHttpDate fills since before it is compared. A
        // missing or unreadable date falls through to the full answer.
        if (request.HasHeader("If-Modified-Since") &&
            ParseHttpDate(request.Header("If-Modified-Since"), since) && since >= date) {
            CFixtureReply unchanged(304, "");
            unchanged.m_strContentType.clear();
            return unchanged;
        }
        CFixtureReply reply = Reply("text/html", body);
        reply.Header("Last-Modified", FormatHttpDate(date));
        // Just the first full answer breaks off, at half the body. A 304 returns earlier and does
        // not count.
        if ((*served)++ == 0)
            reply.m_nDropAfter = body.size() / 2;
        return reply;
    };
}

// The danger is a part that carries the server's date: asked with that date, ConditionalServer
// would answer 304 and half a page would pass as unchanged. The second request must therefore
// carry no condition, whether resuming is on or off.
TEST_F(FetchTest, APageThatBrokeOffIsFetchedWholeOnTheNextAttempt) {
    const FileTime date = PastSecond(30);
    // 12 + 30000 + 14 = 30026 characters, so the first answer ends after 15013 of them.
    std::string page = "<html><body>" + std::string(30000, 'p') + "</body></html>";
    int served = 0;
    CFixtureServer& server = NewServer();
    server.SetCatchAll(ConditionalServer(page, date, &served));
    struct Case {
        const char* name;
        bool resume;
    };
    const Case cases[] = {{"resuming on", true}, {"resuming off", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        Engine().Settings().SetFlag(FLAG_RESUME, c.resume);
        server.ClearRecords();
        // Makes the first answer of this row break off again; the server and its handler are
        // shared by both rows.
        served = 0;
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/page.html";
        std::filesystem::remove(local);

        CLink& link = MakeRoot(server.Url("/page.html"));
        EXPECT_FALSE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Failed);
        // Go again on the resume list: the same link is fetched once more.
        link.SetStatus(LinkStatus::Pending);
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        // "Unchanged" would mean that a 304 had been accepted for the broken copy.
        EXPECT_NE(link.GetStatusText(), "Unchanged");
        EXPECT_EQ(ReadFileBytes(local), page);
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_FALSE(server.Requests()[1].HasHeader("If-Modified-Since"))
            << server.Requests()[1].Header("If-Modified-Since");
    }
}

// Here the second attempt comes from a new link, which knows nothing of the first one's failure.
// It can judge by the file on disk alone, so the part must be gone by then.
TEST_F(FetchTest, WithoutResumingAPartIsNotKeptToPassForTheObjectLater) {
    const FileTime date = PastSecond(30);
    std::string page = "<html><body>" + std::string(30000, 'q') + "</body></html>";
    int served = 0;
    CFixtureServer& server = NewServer();
    server.SetCatchAll(ConditionalServer(page, date, &served));
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/page.html";

    CLink& first = MakeRoot(server.Url("/page.html"));
    EXPECT_FALSE(Fetch(first));
    EXPECT_FALSE(FileExists(local)) << "nothing could complete the part";

    // A later crawl makes a new link for the address.
    ResetCase();
    // The new document has its own settings, so the flag is cleared again. The served counter is
    // left at 1, and the next answer comes whole.
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    CLink& later = MakeRoot(server.Url("/page.html"));
    EXPECT_TRUE(Fetch(later));
    EXPECT_NE(later.GetStatusText(), "Unchanged");
    EXPECT_EQ(ReadFileBytes(local), page);
}

// Sets a trap on each side of a redirection: a copy at the old address whose date matches the new
// object, and a copy at the new address from another version. The link has to go by the second one
// and find that it does not fit.
TEST_F(FetchTest, ARedirectedLinkJudgesTheCopyAtItsNewAddress) {
    const FileTime date = PastSecond(8);
    const std::string object = BinaryBytes(100000, 21);
    CFixtureServer& server = NewServer();
    server.SetReply("/old.bin", Redirect(301, "/new.bin"));
    CFixtureReply reply = Reply("application/octet-stream", object);
    reply.Header("Last-Modified", FormatHttpDate(date));
    // With ranges allowed the server would grant a wrong resume, and the file would mix bytes of
    // both versions instead of failing at once.
    reply.m_bRanges = true;
    server.SetReply("/new.bin", reply);
    // The old address's copy happens to carry the new object's date; the new address's copy is
    // part of another version.
    const std::string oldCopy = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/old.bin";
    const std::string newCopy = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/new.bin";
    WriteFileBytes(oldCopy, object);
    ASSERT_TRUE(SetLocalFileTime(oldCopy, date));
    WriteFileBytes(newCopy, BinaryBytes(40000, 22));
    // An earlier stamp than the server's date marks these 40000 bytes as another version.
    ASSERT_TRUE(SetLocalFileTime(newCopy, date - 864000000000ULL));

    CLink& link = MakeRoot(server.Url("/old.bin"));
    // The first Fetch takes the redirection and gives the link its new address; the second one
    // downloads from there.
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(link.GetUrl(), server.Url("/new.bin"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_FALSE(link.HasFlag(LF_RESUMED)) << "the new copy is of another version";
    EXPECT_TRUE(ReadFileBytes(newCopy) == object);
}

// After a redirection the old address's file is a symbolic link to the new page. When the old
// address later has a page of its own, saving it has to replace that link, since opening it for
// writing would overwrite new.html.
TEST_F(FetchTest, AnAliasLeftByARedirectionIsReplacedNotWrittenThrough) {
    CFixtureServer& server = NewServer();
    server.SetReply("/old.html", Redirect(301, "/new.html"));
    server.SetReply("/new.html", Reply("text/html", "<html>new</html>"));
    CLink& link = MakeRoot(server.Url("/old.html"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_TRUE(Fetch(link));
    const std::string oldCopy = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/old.html";
    const std::string newCopy = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/new.html";
    ASSERT_TRUE(std::filesystem::is_symlink(oldCopy)) << "pages saved earlier name old.html";
    EXPECT_EQ(ReadFileBytes(oldCopy), "<html>new</html>");

    // A later crawl: the old address is an object of its own now. Without resuming, a copy's
    // date would be asked with; the alias's is another object's.
    ResetCase();
    // Set on the new document's engine, and before the fetch, so that the request would show a
    // date taken from the alias.
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    server.ClearRecords();
    server.SetReply("/old.html", Reply("text/html", "<html>old again</html>"));
    CLink& again = MakeRoot(server.Url("/old.html"));
    EXPECT_TRUE(Fetch(again));
    // One request is enough: the page comes whole at the first try, without a condition that could
    // be answered with 304.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(server.Requests()[0].HasHeader("If-Modified-Since"));
    EXPECT_FALSE(std::filesystem::is_symlink(oldCopy));
    EXPECT_EQ(ReadFileBytes(oldCopy), "<html>old again</html>");
    EXPECT_EQ(ReadFileBytes(newCopy), "<html>new</html>") << "written through the alias";
}

TEST_F(FetchTest, ARedirectedLinkDoesNotAskWithTheOldCopysDate) {
    // Without resuming, a binary's copy's date becomes the date the link asks
    // If-Modified-Since with.
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    CFixtureServer& server = NewServer();
    server.SetReply("/old.bin", Redirect(301, "/new.bin"));
    server.SetReply("/new.bin", Reply("application/octet-stream", "<html>new</html>"));
    const std::string oldCopy = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/old.bin";
    WriteFileBytes(oldCopy, "<html>old</html>");
    ASSERT_TRUE(SetLocalFileTime(oldCopy, PastSecond(5)));

    CLink& link = MakeRoot(server.Url("/old.bin"));
    // The first Fetch asks for old.bin and is redirected, the second asks for new.bin; so front
    // and back of the recorded requests are one for each address.
    EXPECT_TRUE(Fetch(link));
    EXPECT_TRUE(Fetch(link));
    ASSERT_EQ(server.RequestCount("/new.bin"), 1u);
    std::vector<CFixtureRequest> requests = server.Requests();
    EXPECT_TRUE(requests.front().HasHeader("If-Modified-Since")) << "the old address's copy";
    // A 304 here would leave the new address without any copy.
    EXPECT_FALSE(requests.back().HasHeader("If-Modified-Since"));
    EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/new.bin"),
              "<html>new</html>");
}

TEST_F(FetchTest, ANewRootAddressKeepsNothingOfTheOldOnesCopy) {
    // The document keeps one root link and gives it each new address: what it learnt about the
    // old address's copy (its date, its earlier names, its base) is no fact about the new one's.
    Engine().Settings().SetFlag(FLAG_RESUME, false);  // a copy's date is then sent as a condition
    CFixtureServer& server = NewServer();
    server.SetReply("/old.html", Redirect(301, "/new.html"));
    server.SetReply("/new.html", Reply("text/html", "<html>new</html>"));
    server.SetReply(
        "/dated.html",
        Reply("text/html", "<html><base href=\"sub/\"><a href=\"x.html\">x</a></html>"));
    server.SetReply("/plain.html", Reply("text/html", "<html><a href=\"y.html\">y</a></html>"));
    const std::string folder = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/";
    WriteFileBytes(folder + "dated.html", "<html>an old copy</html>");
    ASSERT_TRUE(SetLocalFileTime(folder + "dated.html", PastSecond(5)));

    // The three crawls run in one document without ResetCase between them, so the same root link
    // takes the three addresses in turn. The first leaves it with an earlier name, old.html, and a
    // symbolic link on disk.
    ASSERT_TRUE(Crawl(server.Url("/old.html")));
    ASSERT_TRUE(std::filesystem::is_symlink(folder + "old.html"));
    ASSERT_TRUE(Crawl(server.Url("/dated.html")));
    // Had the link kept its earlier name, saving dated.html would have turned old.html into an
    // alias of that page.
    EXPECT_EQ(ReadFileBytes(folder + "old.html"), "<html>new</html>")
        << "the first root's earlier name leads to another root's page";
    server.ClearRecords();
    ASSERT_TRUE(Crawl(server.Url("/plain.html")));

    std::vector<CFixtureRequest> requests = server.Requests();
    // The crawl also asks for other paths, such as y.html, so the page's own request is searched
    // for by its path.
    auto plain = std::find_if(requests.begin(), requests.end(), [](const CFixtureRequest& r) {
        return r.m_strPath == "/plain.html";
    });
    ASSERT_NE(plain, requests.end());
    EXPECT_FALSE(plain->HasHeader("If-Modified-Since"))
        << "plain.html has no copy; a 304 would leave it without one";
    // y.html is not there (a 404), so its reference leads online, from this page's address.
    EXPECT_EQ(ReadFileBytes(folder + "plain.html"),
              "<html><a href=\"" + server.Url("/y.html") + "\">y</a></html>")
        << "references made relative to the base of another page";
}

// The saved text cannot be measured against the server's. The copy's 30 bytes stand for 28 of the
// server's, since two lone CRs became CRLF; a resume counted from the local length would skip two
// characters of the page.
TEST_F(FetchTest, APartialPageIsFetchedWholeEvenWithoutRewriting) {
    // With links kept as written a saved page could pass for a prefix of the server's, but lone
    // CRs completed on the way in make it longer than what it stands for.
    Engine().Settings().SetFlag(FLAG_ADJUST_LINKS, false);
    const FileTime date = PastSecond(4);
    const std::string page = "<html>line one\rline two\r" + std::string(20000, 'x') + "</html>";
    CFixtureServer& server = NewServer();
    CFixtureReply reply = Reply("text/html", page);
    reply.Header("Last-Modified", FormatHttpDate(date));
    reply.m_bRanges = true;
    server.SetReply("/page.html", reply);
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/page.html";
    WriteFileBytes(local, "<html>line one\r\nline two\r\nxxxx");
    // The copy carries the server's date and the server allows ranges, so nothing but its being a
    // page speaks against resuming it.
    ASSERT_TRUE(SetLocalFileTime(local, date));

    CLink& link = MakeRoot(server.Url("/page.html"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_FALSE(link.HasFlag(LF_RESUMED));
    for (const CFixtureRequest& request : server.Requests())
        EXPECT_FALSE(request.HasHeader("Range")) << request.m_strTarget;
    EXPECT_EQ(ReadFileBytes(local),
              "<html>line one\r\nline two\r\n" + std::string(20000, 'x') + "</html>");
}

// The first attempt resumes and breaks off, the second meets a changed object. Whatever the first
// one noted on the link, its flags and its offset, must not colour the second.
TEST_F(FetchTest, AnAttemptAfterAResumeThatBrokeOffStartsAfresh) {
    const FileTime date = PastSecond(8), newDate = PastSecond(1);
    const std::string object = BinaryBytes(100000, 31), newObject = BinaryBytes(100000, 32);
    CFixtureServer& server = NewServer();
    CFixtureReply old = Reply("application/octet-stream", object);
    old.Header("Last-Modified", FormatHttpDate(date));
    old.m_bRanges = true;
    CFixtureReply breaking = old;
    breaking.m_nDropAfter = 10000;  // of the rest
    CFixtureReply changed = Reply("application/octet-stream", newObject);
    changed.Header("Last-Modified", FormatHttpDate(newDate));
    // Answered in this order: the first request gets the rest that breaks off, the second the new
    // object, whole.
    server.SetReplies("/obj.bin", {breaking, changed});
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/obj.bin";
    WriteFileBytes(local, object.substr(0, 40000));
    ASSERT_TRUE(SetLocalFileTime(local, date));

    CLink& link = MakeRoot(server.Url("/obj.bin"));
    EXPECT_FALSE(Fetch(link));
    EXPECT_TRUE(link.HasFlag(LF_RESUMED));
    // The range starts at offset 39999, and 10000 bytes of the rest arrive: 39999 + 10000 = 49999.
    EXPECT_EQ(ReadFileBytes(local).size(), 49999u) << "the rest came from the copy's last byte";
    // Go again: the object has changed meanwhile.
    link.SetStatus(LinkStatus::Pending);
    // The first attempt has already added its bytes, so the second one is measured by the
    // difference.
    const double before = Engine().Stats().Get().m_dBytes;
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_FALSE(link.HasFlag(LF_RESUMED));
    EXPECT_FALSE(link.HasFlag(LF_LOCAL));
    EXPECT_EQ(link.GetInfo(), "Saved as " + HostFolderOf(server.Url("")) + "/obj.bin");
    // All 100000 bytes came over the network this time. Sums of whole bytes this small are exact
    // in a double, so they can be compared directly.
    EXPECT_EQ(Engine().Stats().Get().m_dBytes - before, 100000.0) << "a network transfer counts";
    EXPECT_TRUE(ReadFileBytes(local) == newObject);
    EXPECT_EQ(TimeOf(local), newDate);
}

TEST_F(FetchTest, TheSavedAsNoteIsRelativeToTheSaveFolderHoweverItIsWritten) {
    CFixtureServer& server = NewServer();
    server.SetReply("/x.gif", Reply("image/gif", "GIF89a"));
    // The same folder written in three ways: bare, with a slash at the end, and with a backslash
    // at the end. Note and file must come out alike.
    const std::string folders[] = {SaveDir(), SaveDir() + "/", SaveDir() + "\\"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        ResetCase();
        // Set after ResetCase, which writes the bare form into the settings.
        Engine().Settings().m_strSaveDirectory = folder;
        CLink& link = MakeRoot(server.Url("/x.gif"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetInfo(), "Saved as " + HostFolderOf(server.Url("")) + "/x.gif");
        // Read through the bare form for each row: the separator at the end must not lead to
        // another folder.
        EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/x.gif"),
                  "GIF89a");
    }
}

}  // namespace
