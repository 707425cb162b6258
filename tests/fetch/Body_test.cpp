// The body: saving, resuming a partial copy, recognising a complete one, the file's date, the
// root shortcut and the progress line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/Format.h"
#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "fetch/FetchFixture.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/NginxServer.h"
#include "support/TempDir.h"
#include "support/HostFolder.h"

namespace {

// nginx serving a folder of this case, with one binary object of 100,000 bytes.
class NginxBodyTest : public FetchTest {
protected:
    // The base fixture runs first, since the folder served is made under its m_dir. The server
    // itself is left to Start, so a case can still choose options or add files before it runs.
    void SetUp() override {
        FetchTest::SetUp();
        ASSERT_TRUE(CNginxServer::Available()) << "no nginx on this machine";
        m_strWww = m_dir / "www";
        m_strObject = BinaryBytes(100000, 7);
        WriteFileBytes(m_strWww + "/data.bin", m_strObject);
        // This time goes out as an HTTP date, which has no fraction of a second, and is later
        // compared for equality with the saved file's time, so it has to be a whole second.
        m_ftServer = PastSecond(5);
        // Stamped after the write, because writing the file sets its modification time; nginx
        // sends that time as Last-Modified.
        ASSERT_TRUE(SetLocalFileTime(m_strWww + "/data.bin", m_ftServer));
    }
    // Must run before MakeCopy or any use of m_strLocal: the local path contains a folder named
    // from the server's URL, which is known only once the server exists.
    void Start(const CNginxOptions& options = {}) {
        m_pNginx = std::make_unique<CNginxServer>(m_strWww, options);
        ASSERT_TRUE(m_pNginx->IsRunning()) << m_pNginx->ErrorText();
        m_strLocal = SaveDir() + "/" + HostFolderOf(m_pNginx->Url("")) + "/data.bin";
    }
    // The server outlives the base's teardown and goes last.
    void TearDown() override {
        FetchTest::TearDown();
        m_pNginx.reset();
    }
    // A local copy made of the first bytes of the object, stamped with a time.
    void MakeCopy(std::size_t bytes, FileTime stamp) {
        // substr stops at the object's end, so a count above 100,000 gives just the object. A copy
        // longer than that has to be written by the case itself.
        WriteFileBytes(m_strLocal, m_strObject.substr(0, bytes));
        // The stamp comes last, as the write above would replace it. The tests rely on it to say
        // which version the copy belongs to.
        ASSERT_TRUE(SetLocalFileTime(m_strLocal, stamp));
    }

    // The folder nginx serves, the bytes each finished copy is compared with, and the path where
    // the crawler saves the object; the path stays empty until Start.
    std::string m_strWww, m_strObject, m_strLocal;
    FileTime m_ftServer = 0;
    std::unique_ptr<CNginxServer> m_pNginx;
};

TEST_F(NginxBodyTest, APartialCopyWithTheServersDateIsResumed) {
    struct Case {
        const char* name;
        std::string location;
    };
    // With max_ranges 0 nginx ignores the Range header and answers 200 with the whole object, so
    // the second case must skip what the copy already has. Both cases expect the same log line,
    // flags and file.
    const Case cases[] = {
        {"a server that honours ranges", ""},
        {"a server that ignores them", "max_ranges 0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CNginxOptions options;
        options.m_strLocation = c.location;
        // Each turn replaces the server, as the option is part of its configuration; this also
        // works out m_strLocal again before the copy is made.
        Start(options);
        MakeCopy(40000, m_ftServer);

        CLink& link = MakeRoot(m_pNginx->Url("/data.bin"));
        EXPECT_TRUE(Fetch(link));
        std::string log = TakeLog();
        EXPECT_TRUE(
            Contains(log, StrFormat("Resuming /data.bin (%s of %s already read)\n",
                                    FormatByteSize(40000).c_str(), FormatByteSize(100000).c_str())))
            << log;
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        EXPECT_TRUE(link.HasFlag(LF_RESUMED));
        EXPECT_EQ(link.GetInfo(), "Resumed as " + HostFolderOf(m_pNginx->Url("")) + "/data.bin");
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not 100,000
        // binary bytes.
        EXPECT_TRUE(ReadFileBytes(m_strLocal) == m_strObject)
            << "the copy differs from the server's file";
        EXPECT_EQ(TimeOf(m_strLocal), m_ftServer);
        // One request, from the copy's last byte (whether it is complete shows in the answer).
        std::string served = m_pNginx->AccessLogWith("bytes=39999-");
        EXPECT_TRUE(Contains(served, "bytes=39999-")) << served;
        // The connection goes before the session, and both before the next turn starts another
        // server, so no turn talks over a connection left from the one before.
        m_pConnection.reset();
        m_pSession.reset();
    }
}

// The copy has the object's length and date, so the request for its last byte (100000 - 1 = 99999)
// is answered with a 206 of one byte. That is enough to call the copy complete without reading the
// body.
TEST_F(NginxBodyTest, AFullCopyWithTheServersDateIsNotTransferredAgain) {
    Start();
    MakeCopy(100000, m_ftServer);
    CLink& link = MakeRoot(m_pNginx->Url("/data.bin"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(link.GetStatusText(), "Unchanged");
    EXPECT_EQ(link.GetInfo(), "Read local file " + m_strLocal);
    // The server did send one byte, as its log shows below, but that byte counts neither for the
    // link nor in the engine's totals.
    EXPECT_EQ(link.GetBytesRead(), 0u) << "no byte of the body was read";
    EXPECT_EQ(Engine().Stats().Get().m_dBytes, 0);
    EXPECT_EQ(Engine().Stats().Get().m_nUnchanged, 1);
    EXPECT_TRUE(ReadFileBytes(m_strLocal) == m_strObject);
    EXPECT_EQ(TimeOf(m_strLocal), m_ftServer);
    // One request for the last byte, and one byte sent.
    std::string log = m_pNginx->AccessLogWith("GET /data.bin 206 range=[bytes=99999-]");
    EXPECT_TRUE(Contains(log, "GET /data.bin 206 range=[bytes=99999-] if_range=[" +
                                  FormatHttpDate(m_ftServer) + "] sent=1 "))
        << log;
    // First and last match at the same place means a single request. The check above has already
    // shown that there is one, so two failed searches cannot pass for it.
    EXPECT_EQ(log.find("GET /data.bin"), log.rfind("GET /data.bin")) << log;
}

// The request carries the copy's own date in If-Range. As it is not the server's date, the range
// is not honoured and a 200 brings the whole object, whatever length the copy has.
TEST_F(NginxBodyTest, ACopyWithAnotherDateIsEmptiedAndFetchedAgain) {
    struct Case {
        const char* name;
        std::size_t bytes;
        std::string content;
    };
    // Empty content means the copy is cut from the object itself; the last case brings its own
    // bytes, as it must be longer than the object. If the file were not emptied first, 50,000 of
    // its bytes would remain at the end.
    const Case cases[] = {
        {"a shorter copy", 40000, ""},
        {"a copy of full length", 100000, ""},
        {"a longer copy of an older version", 150000, BinaryBytes(150000, 9)},
    };
    // Started once, outside the loop, so that one access log collects the requests of all three
    // cases for the count at the end.
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        // FileTime has 10,000,000 units to the second, so the copies cut from the object are one
        // second older than the server's file and the longer one is one second newer. A date that
        // differs either way must be refused.
        if (c.content.empty())
            MakeCopy(c.bytes, m_ftServer - 10000000);
        else {
            WriteFileBytes(m_strLocal, c.content);
            ASSERT_TRUE(SetLocalFileTime(m_strLocal, m_ftServer + 10000000));
        }
        CLink& link = MakeRoot(m_pNginx->Url("/data.bin"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        EXPECT_FALSE(link.HasFlag(LF_RESUMED));
        EXPECT_FALSE(link.HasFlag(LF_UNCHANGED));
        EXPECT_EQ(link.GetInfo(), "Saved as " + HostFolderOf(m_pNginx->Url("")) + "/data.bin");
        // The whole object counts as read, even where the copy already held the same first 40,000
        // bytes or all 100,000.
        EXPECT_EQ(link.GetBytesRead(), 100000u);
        EXPECT_TRUE(ReadFileBytes(m_strLocal) == m_strObject);
        EXPECT_EQ(TimeOf(m_strLocal), m_ftServer) << "the saved object carries the server's date";
    }
    // Each copy asked for its rest once, on its own date; the server sent the other version whole.
    std::string log = m_pNginx->AccessLog();
    // Counts the 200 answers to range requests by searching on from one character past each match;
    // three cases give three.
    std::size_t asked = 0;
    for (std::size_t at = log.find("GET /data.bin 200 range=[bytes="); at != std::string::npos;
         at = log.find("GET /data.bin 200 range=[bytes=", at + 1))
        ++asked;
    EXPECT_EQ(asked, 3u) << log;
    EXPECT_FALSE(Contains(log, " 206 ")) << log;
}

// Answers a binary's range request may get that the copy cannot take: each ends with the
// server's object whole in the file, after one plain request more, and nothing spliced.
TEST_F(FetchTest, ARangeAnswerTheCopyCannotTakeIsFollowedByAPlainRequest) {
    const FileTime date = PastSecond(6), newDate = PastSecond(2);
    const std::string object = BinaryBytes(5000, 21), newObject = BinaryBytes(6000, 22);
    const std::string page = "<html><body>a page after all</body></html>";
    // An answer that honours ranges: a request with Range may get a 206 or a 416 from it, and a
    // plain one gets the whole body.
    auto ranged = [](const std::string& type, const std::string& body, FileTime stamp) {
        CFixtureReply reply = Reply(type, body);
        reply.Header("Last-Modified", FormatHttpDate(stamp));
        reply.m_bRanges = true;
        return reply;
    };
    // A 206 that names its part and date as given, whatever was asked.
    auto part = [](const std::string& body, std::size_t first, FileTime stamp) {
        // For example, part(newObject, 2999, newDate) sends the bytes from 2999 on and announces
        // "bytes 2999-5999/6000"; the offset is the one asked for, but the date shows another
        // version.
        CFixtureReply reply(206, body.substr(first));
        reply.m_strContentType = "application/octet-stream";
        reply.Header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                          std::to_string(body.size() - 1) + "/" +
                                          std::to_string(body.size()));
        reply.Header("Last-Modified", FormatHttpDate(stamp));
        return reply;
    };
    struct Case {
        const char* name;
        std::string copy;
        // Given out in order. The first case lists one reply for two requests, so it relies on the
        // last reply being given again.
        std::vector<CFixtureReply> replies;
        std::string expected;
        // The usual count: the range request, then the plain one that replaces it.
        std::size_t requests = 2;
    };
    // In the first case the copy has 5004 bytes, so the request starts at 5003, past the object's
    // last byte 4999, which gives the 416. In the last one 2999 is asked for and the part starts
    // at 1000; appending it would put wrong bytes after the copy.
    const Case cases[] = {
        {"a copy longer than the object of its date: 416",
         object + "tail",
         {ranged("application/octet-stream", object, date)},
         object},
        {"a page where a binary was saved",
         page.substr(0, 10),
         {ranged("text/html", page, date)},
         page},
        {"a part of another version (If-Range ignored)",
         object.substr(0, 3000),
         {part(newObject, 2999, newDate), ranged("application/octet-stream", newObject, newDate)},
         newObject},
        {"a part from another offset",
         object.substr(0, 3000),
         {part(object, 1000, date), ranged("application/octet-stream", object, date)},
         object,
         // The plain answer is of the copy's version: the rest is asked for from it.
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureServer& server = NewServer();
        server.SetReplies("/x.bin", c.replies);
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/x.bin";
        WriteFileBytes(local, c.copy);
        // All copies carry the old date, so If-Range names the version the copy claims to be, also
        // where the server has moved on to newDate.
        ASSERT_TRUE(SetLocalFileTime(local, date));

        CLink& link = MakeRoot(server.Url("/x.bin"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        EXPECT_TRUE(ReadFileBytes(local) == c.expected) << ReadFileBytes(local).size();
        std::vector<CFixtureRequest> requests = server.Requests();
        // Fatal on a mismatch, because the checks below index the first two requests.
        ASSERT_EQ(requests.size(), c.requests);
        EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(c.copy.size() - 1) + "-");
        EXPECT_EQ(requests[0].Header("If-Range"), FormatHttpDate(date));
        // The second request must carry neither header; with a range in it the server could answer
        // with a part again.
        EXPECT_FALSE(requests[1].HasHeader("Range"));
        EXPECT_FALSE(requests[1].HasHeader("If-Range"));
    }
}

// A server without ranges answers the range request with the whole object: a complete copy of
// its date is found unchanged and left alone, a partial one completed from that same answer.
TEST_F(FetchTest, AServerWithoutRangesCompletesTheCopyFromItsOneAnswer) {
    const FileTime date = PastSecond(6);
    const std::string object = BinaryBytes(5000, 23);
    // 5000 is the whole object and 2000 a part of it. The explicit std::size_t makes the list's
    // type match the lengths it is compared with.
    for (std::size_t have : {std::size_t{5000}, std::size_t{2000}}) {
        SCOPED_TRACE(have);
        ResetCase();
        CFixtureServer& server = NewServer();
        // m_bRanges is left unset here, so the Range header is ignored and the answer is a 200
        // with all 5000 bytes.
        CFixtureReply whole = Reply("application/octet-stream", object);
        whole.Header("Last-Modified", FormatHttpDate(date));
        server.SetReply("/x.bin", whole);
        const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/x.bin";
        WriteFileBytes(local, object.substr(0, have));
        ASSERT_TRUE(SetLocalFileTime(local, date));

        CLink& link = MakeRoot(server.Url("/x.bin"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        // Exactly one of the two flags is set in each turn: unchanged for the 5000-byte copy,
        // resumed for the 2000-byte one.
        EXPECT_EQ(link.HasFlag(LF_UNCHANGED), have == object.size());
        EXPECT_EQ(link.HasFlag(LF_RESUMED), have < object.size());
        EXPECT_TRUE(ReadFileBytes(local) == object);
        EXPECT_EQ(TimeOf(local), date);
        // The one answer already holds the missing bytes, so a second request would only transfer
        // them again.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// The page's links count whether it changed or not: a page answered 304 (a later date from a
// filter went out) is asked for again plainly and scanned.
TEST_F(FetchTest, APageAnswered304IsReadAgainForItsLinks) {
    CFixtureServer& server = NewServer();
    // With resuming off, the existing copy does not lead to a range request, and the first request
    // is the conditional one this case needs.
    Engine().Settings().SetFlag(FLAG_RESUME, false);
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/page.html";
    WriteFileBytes(local, "<html>the copy</html>");
    ASSERT_TRUE(SetLocalFileTime(local, PastSecond(4)));
    CFixtureReply notModified(304, "");
    // A 304 has no body, so it names no content type either.
    notModified.m_strContentType.clear();
    server.SetReplies("/page.html",
                      {notModified, Reply("text/html", "<html><a href=\"/x.gif\">x</a></html>")});

    CLink& link = MakeRoot(server.Url("/page.html"));
    // Set before the fetch, so that the link has a known date to send in If-Modified-Since.
    link.UpdateKnownDate(DateFromFileTime(PastSecond(1)));
    EXPECT_TRUE(Fetch(link));
    std::vector<CFixtureRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].HasHeader("If-Modified-Since"));
    // The repeat has to be unconditional, or the server could answer 304 again and there would
    // still be no page to scan.
    EXPECT_FALSE(requests[1].HasHeader("If-Modified-Since"));
    EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(link.GetChildCount(), 1) << "the page's link counts";
    // The old copy does not mention x.gif, so finding it shows that the second answer replaced the
    // file.
    EXPECT_TRUE(Contains(ReadFileBytes(local), "x.gif"));
}

TEST_F(NginxBodyTest, WithoutSavingNothingIsWrittenAndPagesAreStillScanned) {
    WriteFileBytes(m_strWww + "/index.html",
                   "<html><title>Home</title><a href=\"data.bin\">data</a></html>");
    Start();
    // Only saving is switched off. The crawl still has to read the page to find data.bin, and to
    // read that object's 100,000 bytes to its end.
    Engine().Settings().SetFlag(FLAG_SAVE_LOCAL, false);
    ASSERT_TRUE(Crawl(m_pNginx->Url("/index.html")));
    EXPECT_EQ(DocRoot().GetStatus(), LinkStatus::Complete);
    CLink* data = Visited(m_pNginx->Url("/data.bin"));
    ASSERT_NE(data, nullptr) << "the page's link was found";
    EXPECT_EQ(data->GetStatus(), LinkStatus::Complete);
    EXPECT_EQ(data->GetBytesRead(), 100000u);
    EXPECT_FALSE(Contains(data->GetInfo(), "Saved as"));
    EXPECT_FALSE(Contains(DocRoot().GetInfo(), "Saved as"));
    EXPECT_FALSE(std::filesystem::exists(SaveDir())) << "not even a folder or a shortcut";
}

// --- the file's date ----------------------------------------------------------------------

TEST_F(FetchTest, ASavedObjectCarriesTheServersDate) {
    CFixtureServer& server = NewServer();
    const FileTime serverTime = PastSecond(40);
    CFixtureReply dated = Reply("image/gif", "GIF89a version one");
    dated.Header("Last-Modified", FormatHttpDate(serverTime));
    // The next version has the same length and no date at all.
    CFixtureReply undated = Reply("image/gif", "GIF89a version two");
    // Both versions are equally long, so the length cannot show that the object changed, and the
    // second answer has no date to compare.
    server.SetReplies("/obj.gif", {dated, undated});
    const std::string local = SaveDir() + "/" + HostFolderOf(server.Url("")) + "/obj.gif";

    CLink& link = MakeRoot(server.Url("/obj.gif"));
    EXPECT_TRUE(Fetch(link));
    EXPECT_EQ(TimeOf(local), serverTime);

    // Fetched again (as on the next Go): the earlier answer's date says nothing of this one.
    link.SetStatus(LinkStatus::Pending);
    const FileTime before = FileTimeNow() - 20000000;  // two seconds of slack for coarse clocks
    EXPECT_TRUE(Fetch(link));
    // Zero stands for no date. If the first answer's date stayed in the link, the new file would
    // be stamped with serverTime and fail the last check below.
    EXPECT_EQ(link.GetLastModifiedTime(), 0u);
    EXPECT_NE(link.GetStatusText(), "Unchanged");
    EXPECT_EQ(ReadFileBytes(local), "GIF89a version two");
    EXPECT_GE(TimeOf(local), before) << "without a date the file keeps the time of its last write";
}

TEST_F(FetchTest, AnEmptyObjectIsCompleteAndHasItsFile) {
    // A link reported saved has its file, so a page linking to it still browses offline.
    struct Case {
        const char* name;
        const char* type;
    };
    // A page is scanned and a binary is not, so both kinds are tried: neither may depend on a
    // first block of data to create its file.
    const Case cases[] = {{"an empty page", "text/html"}, {"an empty binary", "image/gif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureServer& server = NewServer();
        server.SetReply("/empty", Reply(c.type, ""));
        CLink& link = MakeRoot(server.Url("/empty"));
        EXPECT_TRUE(Fetch(link));
        EXPECT_EQ(link.GetStatus(), LinkStatus::Complete);
        const std::string name = HostFolderOf(server.Url("")) + "/empty";
        EXPECT_EQ(link.GetInfo(), "Saved as " + name);
        EXPECT_TRUE(FileExists(SaveDir() + "/" + name));
        EXPECT_EQ(ReadFileBytes(SaveDir() + "/" + name), "");
    }
}

// --- the root shortcut -------------------------------------------------------------------

TEST_F(FetchTest, TheRootsShortcutIsNamedFromItsTitle) {
    CFixtureServer& server = NewServer();
    struct Case {
        const char* name;
        std::string page;
        // How much of the body is sent before the connection breaks off; npos sends all of it.
        std::size_t dropAfter;
        std::string shortcut;
    };
    // Spaces around the title are dropped, the colon becomes a semicolon and the question mark a
    // space, which is why a blank stands before ".url". Without a title the name is built from the
    // host, without its port. In the last case 5000 bytes are enough to include the title.
    const Case cases[] = {
        {"a title with a colon and a question mark",
         "<html><head><title> Notes: what now? </title></head><a href=\"/x.gif\">x</a></html>",
         CFixtureReply::npos, "Notes; what now .url"},
        {"no title", "<html><body>plain</body></html>", CFixtureReply::npos,
         "Untitled page on 127.0.0.1.url"},
        {"a root whose transfer broke off",
         "<html><title>Cut short</title>" + std::string(20000, ' '), 5000, "Cut short.url"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCase();
        CFixtureReply page = Reply("text/html", c.page);
        page.m_nDropAfter = c.dropAfter;
        server.SetReply("/", page);
        server.SetReply("/x.gif", Reply("image/gif", "GIF89a"));
        ASSERT_TRUE(Crawl(server.Url("/")));
        const std::string path = SaveDir() + "/" + c.shortcut;
        ASSERT_TRUE(FileExists(path)) << path;
        std::string text = ReadFileBytes(path);
        EXPECT_TRUE(Contains(text, "[InternetShortcut]")) << text;
        EXPECT_TRUE(Contains(
            text, "URL=" + SaveDir() + "/" + HostFolderOf(server.Url("")) + "/default.html"))
            << text;
        // Counted through the whole tree, as a shortcut for x.gif could also end up in the host's
        // folder.
        std::size_t shortcuts = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(SaveDir()))
            if (entry.path().extension() == ".url")
                ++shortcuts;
        EXPECT_EQ(shortcuts, 1u) << "only the root gets one";
        // Emptied so that the next case counts only its own shortcut.
        std::filesystem::remove_all(SaveDir());
    }
}

TEST_F(FetchTest, AnObjectOfUnknownLengthIsReadToItsEnd) {
    CFixtureServer& server = NewServer();
    const std::string object = BinaryBytes(50000, 17);
    CFixtureReply chunked = Reply("application/octet-stream", object);
    chunked.m_bChunked = true;
    server.SetReply("/c.bin", chunked);
    CLink& link = MakeRoot(server.Url("/c.bin"));
    EXPECT_TRUE(Fetch(link));
    // A chunked answer announces no length, and zero stands for unknown. The progress text
    // therefore shows a byte count, even once everything is read.
    EXPECT_EQ(link.GetContentLength(), 0u) << "what happens to be buffered is no length";
    EXPECT_EQ(link.GetBytesRead(), object.size());
    EXPECT_TRUE(ReadFileBytes(SaveDir() + "/" + HostFolderOf(server.Url("")) + "/c.bin") == object);
    EXPECT_EQ(link.ProgressText(), "Reading /c.bin (" + FormatByteSize(50000) + ")");
}

// --- the progress line --------------------------------------------------------------------

TEST(ProgressText, ShowsPercentAndRemainingTimeOrTheByteCount) {
    struct Case {
        const char* name;
        std::uint64_t length, read;
        std::uint32_t elapsedMs;
        std::string progress;
    };
    const std::uint64_t GiB = 1ULL << 30;
    // The remaining time is the unread part at the average speed so far: 500,000 bytes in 6 s
    // leave 1,500,000, hence 18 s. It appears only after more than 5 s and if at least a second is
    // left. Percentages are cut, not rounded: 99.5 gives 99.
    const Case cases[] = {
        {"unknown length", 0, 123456, 9000, FormatByteSize(123456)},
        {"a quarter after 6 seconds", 2000000, 500000, 6000, "25% - 18s remaining"},
        {"before 5 seconds only the percentage", 2000000, 500000, 4999, "25%"},
        {"at exactly 5 seconds still only the percentage", 2000000, 500000, 5000, "25%"},
        {"nothing yet", 2000000, 0, 6000, "0%"},
        {"all read", 2000000, 2000000, 60000, "100%"},
        {"less than a second left", 2000000, 1990000, 60000, "99%"},
        {"more read than announced", 1000, 5000, 9000, FormatByteSize(5000)},
        {"past 4 GiB", 5 * GiB, 4 * GiB + GiB / 2, 90000, "90% - 10s remaining"},
        {"just past 2^32 of 2^33", 8 * GiB, 4 * GiB + 1, 1000, "50%"},
        {"lengths near the 64-bit limit", UINT64_MAX, UINT64_MAX / 2, 1000, "49%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The large cases guard the arithmetic: 4 GiB + 1 cut to 32 bits would be 1 and show 0%,
        // and UINT64_MAX / 2 times 100 does not fit in 64 bits.
        EXPECT_EQ(FormatProgressText("/dir/file.bin", c.read, c.length, c.elapsedMs),
                  "Reading /dir/file.bin (" + c.progress + ")");
    }
}

TEST_F(FetchTest, TheProgressLineNamesTheLocalCopyBeingCompleted) {
    CLink link(Engine());
    // The query is part of the address but is left out of the progress text. Nothing is fetched
    // here; the link's state is set by hand.
    ASSERT_TRUE(link.Reset("http://example.com/dir/file.bin?x=1", 0));
    link.SetContentLength(2000000);
    EXPECT_EQ(link.ProgressText(), "Reading /dir/file.bin (0%)");
    link.SetFlags(LF_LOCAL);
    EXPECT_EQ(link.ProgressText(), "Reading " + link.GetLocalPath() + " (0%)");
}

TEST_F(FetchTest, TheStatusLineFollowsTheProgressAndReturnsAfterAnotherText) {
    // Gives this thread status slot 0, shown as "1:", and takes it back in the destructor, so that
    // a failed ASSERT, which returns early, does not leave the slot set for later tests.
    struct CSlotZero {
        CSlotZero() { SetThreadSlot(0); }
        ~CSlotZero() { SetThreadSlot(-1); }
    } slot;
    auto statusLine = [] {
        std::vector<std::string> lines;
        CollectThreadStatus(lines);
        return lines.empty() ? std::string() : lines[0];
    };
    CLink link(Engine());
    ASSERT_TRUE(link.Reset("http://example.com/dir/file.bin", 0));
    link.ShowProgress();
    // No length is set yet, so the text shows the bytes read; once the length is known it changes
    // to a percentage.
    EXPECT_EQ(statusLine(), "1: Reading /dir/file.bin (" + FormatByteSize(0) + ")");
    link.SetContentLength(2000000);
    link.ShowProgress();
    EXPECT_EQ(statusLine(), "1: Reading /dir/file.bin (0%)") << "the progress changed";
    SetThreadStatus("Connecting");
    // The link's progress has not changed since the last call, so comparing it with its own
    // previous text would not be enough: the line now shows something else.
    link.ShowProgress();
    EXPECT_EQ(statusLine(), "1: Reading /dir/file.bin (0%)")
        << "the same progress is shown again once another text replaced it";
    // The numbers stay the same and only the name changes, which must also refresh the line.
    link.SetFlags(LF_LOCAL);
    link.ShowProgress();
    EXPECT_EQ(statusLine(), "1: Reading " + link.GetLocalPath() + " (0%)");
}

}  // namespace
