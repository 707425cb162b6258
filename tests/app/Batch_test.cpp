// Batch files and batch runs: reading a list within its bounds, and running it from one Go.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BatchFile.h"
#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "support/TestState.h"
#include "support/FixtureServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {

// Overlapping hits count too, since the search goes on one character after the start of the last
// hit: "aa" is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// Each case pairs a text with the entries kept and with whether a message is due. The problem text
// itself is shown when a case fails.
TEST(BatchText, LinesAreTrimmedInFrontAndReadUpToTheFirstNonText) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> entries;
        bool problem;
    };
    const std::vector<Case> cases = {
        {"plain lines", "http://a/\nhttp://b/\n", {"http://a/", "http://b/"}, false},
        {"no final line end", "http://a/", {"http://a/"}, false},
        {"leading white space goes, trailing stays", "  \thttp://a/  \n", {"http://a/  "}, false},
        {"CR LF line ends", "http://a/\r\nhttp://b/\r\n", {"http://a/", "http://b/"}, false},
        {"blank lines skipped", "\n\n   \nhttp://a/\n\n", {"http://a/"}, false},
        {"only blank lines", "\n \n\t\n", {}, false},
        {"third line begins with a control character",
         "http://a/\nhttp://b/\n\x01junk\nhttp://c/\n",
         {"http://a/", "http://b/"},
         true},
        {"binary from the first byte", std::string("\x89PNG\r\n\x1A\n\0\0", 10), {}, false},
        {"a line starting beyond ASCII",
         "http://a/\n\xC3\xA9t\xC3\xA9.garn\n",
         {"http://a/"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBatchRead read = ParseBatchText(c.text, "list.txt");
        EXPECT_EQ(read.m_entries, c.entries);
        EXPECT_EQ(!read.m_strProblem.empty(), c.problem) << read.m_strProblem;
    }
}

// The two limits are tested one step past the bound, and in both cases what was read before the
// limit stays usable.
TEST(BatchText, AnEnormousLineOrTooManyEntriesEndTheReadingWithAMessage) {
    // The second line is one byte too long, so it is dropped and the good third line is lost with
    // it. The expected message spells the limit out as 8192, so a change of kMaxBatchLineBytes
    // needs a change of that text.
    CBatchRead longLine = ParseBatchText(
        "http://a/\n" + std::string(kMaxBatchLineBytes + 1, 'x') + "\nhttp://b/\n", "list.txt");
    EXPECT_EQ(longLine.m_entries, std::vector<std::string>{"http://a/"});
    EXPECT_EQ(longLine.m_strProblem,
              "Line 2 of batch file 'list.txt' is longer than 8192 characters; the rest of the "
              "file is ignored.");

    std::string many;
    // The <= makes one line more than the limit. The lines are all alike, so this also shows that
    // repeated entries are counted and kept one by one.
    for (std::size_t i = 0; i <= kMaxBatchEntries; ++i)
        many += "h\n";
    CBatchRead tooMany = ParseBatchText(many, "list.txt");
    EXPECT_EQ(tooMany.m_entries.size(), kMaxBatchEntries);
    EXPECT_FALSE(tooMany.m_strProblem.empty());
}

// A document with its engine saving below a temporary directory. Members are destroyed in reverse
// order, so the document goes before the sink it reports to and before the directory.
class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_doc.Engine().Settings().m_strSaveDirectory = m_dir / "saved";
        m_doc.Engine().SetSink(&m_sink);
    }
    // Runs after a failed ASSERT as well, when a crawl may still be going. The threads are stopped
    // and joined before the sink is taken away, as they could still be reporting to it.
    void TearDown() override {
        m_doc.Engine().Stop();
        m_doc.Engine().Queue().JoinThreads();
        m_doc.Engine().SetSink(nullptr);
    }
    // Lets the crawls of one run end; false when the run did not end within the budget.
    bool RunToEnd() {
        // One pass for each crawl of the run: wait for its end event, join its threads, then let
        // OnCrawlEnded start the next entry, which it tells by returning true. m_nEnded is not
        // reset between runs because WaitFor takes the total since the sink was made. The 30
        // seconds are for each crawl, and a run of more than ten crawls is reported as not ended.
        for (int crawl = 0; crawl < 10; ++crawl) {
            if (!m_sink.WaitFor(CrawlEvent::CrawlEnded, ++m_nEnded, 30s))
                return false;
            m_doc.Engine().Queue().JoinThreads();
            if (!m_doc.OnCrawlEnded())
                return true;
        }
        return false;
    }
    std::string WriteList(const std::string& name, const std::string& text) {
        WriteFileBytes(m_dir / name, text);
        return m_dir / name;
    }

    CTempDir m_dir;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
    int m_nEnded = 0;
};

TEST_F(BatchTest, ReadingLogsTheEntriesReadAndAppendsThem) {
    // The third line stops the reading, yet the call succeeds because two entries came before it.
    std::string path = WriteList("list.txt", "http://a.example/\n  http://b.example/\n\x02stop\n");
    EXPECT_TRUE(m_doc.ReadBatchFile(path));
    std::string log = TakeLog();
    EXPECT_NE(log.find("Read 2 entries in batch file '" + path + "'."), std::string::npos) << log;
    EXPECT_NE(log.find("Line 3 of batch file '" + path + "' is not text"), std::string::npos);
    // A second reading adds to the list instead of replacing it and does not drop duplicates, so
    // two entries become four.
    EXPECT_TRUE(m_doc.ReadBatchFile(path)) << "the same file twice";
    EXPECT_EQ(m_doc.Engine().GetBatch(),
              (std::vector<std::string>{"http://a.example/", "http://b.example/",
                                        "http://a.example/", "http://b.example/"}));
    EXPECT_FALSE(m_doc.ReadBatchFile(""));
    EXPECT_FALSE(m_doc.ReadBatchFile(m_dir / "missing.txt"));
}

TEST_F(BatchTest, AHugeFileIsNotRead) {
    // One byte over the limit refuses the whole file, unlike a line that is too long, which leaves
    // the entries before it in the batch.
    std::string path = WriteList("huge.txt", std::string(kMaxBatchFileBytes + 1, 'h'));
    EXPECT_FALSE(m_doc.ReadBatchFile(path));
    EXPECT_TRUE(m_doc.Engine().GetBatch().empty());
    EXPECT_NE(TakeLog().find("Batch file '" + path + "' is larger than 8.0Mb; it was not read."),
              std::string::npos);
}

// A list that yields no entry does not count as a batch, so OpenAddress goes on to treat the path
// as an address. Which of the two kinds comes out depends on the temporary path, hence both are
// accepted.
TEST_F(BatchTest, AFileOfBlankLinesIsTakenAsAnAddress) {
    std::string path = WriteList("blank.txt", "\n   \n\n");
    AddressKind kind = m_doc.OpenAddress(path, false);
    EXPECT_TRUE(kind == AddressKind::Url || kind == AddressKind::Invalid)
        << "handed to NewCrawl, whatever it makes of the name";
    EXPECT_TRUE(m_doc.Engine().GetBatch().empty());
    EXPECT_EQ(TakeLog().find("Read"), std::string::npos) << "no message";
}

TEST_F(BatchTest, OneGoRunsEveryEntryAndTheEndComesOnceAfterTheLast) {
    CFixtureServer server;
    // The page has no links, so each entry is a crawl of exactly one request.
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    std::string path = WriteList("three.txt", server.Url("/one") + "\n" + server.Url("/two") +
                                                  "\n" + server.Url("/three") + "\n");
    ASSERT_EQ(m_doc.OpenAddress(path, false), AddressKind::Batch);
    // Drops what the reading logged, so that the checks below see the messages of the run alone.
    TakeLog();
    ASSERT_TRUE(m_doc.Go(path));
    ASSERT_TRUE(RunToEnd());
    // Three crawls give three end events, while the log has a single "Download complete" for the
    // whole run.
    EXPECT_EQ(m_nEnded, 3);
    for (const char* p : {"/one", "/two", "/three"})
        EXPECT_EQ(server.RequestCount(p), 1u) << p;
    std::string log = TakeLog();
    EXPECT_EQ(CountOf(log, "Download complete"), 1u) << log;
    // If the start of /three was not logged, find gives npos, the largest value, and the
    // comparison fails as it should. A missing "Download complete" would give npos on the left,
    // but the count above has caught that already.
    EXPECT_GT(log.find("Download complete"),
              log.find("Starting download at " + server.Url("/three")));
    const CRunOutcome& run = m_doc.GetLastRun();
    // Has to be an ASSERT, as the next lines index the third root.
    ASSERT_EQ(run.m_roots.size(), 3u);
    EXPECT_EQ(run.m_roots[2].m_strUrl, server.Url("/three"));
    EXPECT_TRUE(run.m_roots[2].m_bComplete);
    EXPECT_FALSE(run.m_bAborted);
    EXPECT_EQ(run.m_nFailed, 0);
}

TEST_F(BatchTest, AProfileEntryIsLoadedAndItsRootCrawled) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    ASSERT_TRUE(m_doc.NewCrawl(server.Url("/from-profile"), false));
    ASSERT_TRUE(m_doc.SaveProfileFile(m_dir / "p.garn"));
    // Moves the document off the address stored in the profile, so that a request for
    // /from-profile can come from loading the profile alone.
    ASSERT_TRUE(m_doc.NewCrawl(server.Url("/elsewhere"), false));
    std::string path = WriteList("list.txt", m_dir / "p.garn\n" + server.Url("/after") + "\n");
    ASSERT_TRUE(m_doc.ReadBatchFile(path));
    // The address handed over is the document's current one, /elsewhere. With a batch loaded Go
    // runs the list instead, so that page gets no request.
    ASSERT_TRUE(m_doc.Go(m_doc.GetAddress()));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(server.RequestCount("/from-profile"), 1u);
    EXPECT_EQ(server.RequestCount("/after"), 1u);
    EXPECT_EQ(server.RequestCount("/elsewhere"), 0u);
}

TEST_F(BatchTest, AProfileEntryWithOtherPlacesIsLoggedNotAsked) {
    // Nobody may be there to answer during a batch: the places go to the log and the entry runs.
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    ASSERT_TRUE(m_doc.NewCrawl(server.Url("/from-profile"), false));
    const std::string elsewhere = m_dir / "elsewhere";
    // The folder is changed just for the saving and put back afterwards, so the profile holds a
    // place that differs from the current setting when the batch loads it.
    m_doc.Engine().Settings().m_strSaveDirectory = elsewhere;
    ASSERT_TRUE(m_doc.SaveProfileFile(m_dir / "p.garn"));
    m_doc.Engine().Settings().m_strSaveDirectory = m_dir / "saved";
    // A box that did come up would be answered No, so the folder check at the end cannot pass
    // through a Yes.
    m_sink.AnswerBoxes(MessageBoxAnswer::IDNO);
    std::string path = WriteList("list.txt", m_dir / "p.garn\n");
    ASSERT_TRUE(m_doc.ReadBatchFile(path));
    ASSERT_TRUE(m_doc.Go(m_doc.GetAddress()));
    ASSERT_TRUE(RunToEnd());
    for (const std::string& box : m_sink.Messages())
        EXPECT_EQ(box.find("Use these places?"), std::string::npos) << box;
    EXPECT_EQ(server.RequestCount("/from-profile"), 1u);
    EXPECT_EQ(m_doc.Engine().Settings().m_strSaveDirectory, elsewhere)
        << "the profile's own folder is taken";
}

TEST_F(BatchTest, StoppingEndsTheRunAndTheNextGoStartsAtTheFirstEntry) {
    // Every answer waits until the stop is given, so the stop always cuts the first entry
    // (transfers are not let finish: a finished first entry is complete, and a Go on a complete
    // root has nothing to do).
    m_doc.Engine().Settings().SetFlag(FLAG_FINISH_FILES, false);
    // The handler copies the shared future, so any number of requests can wait for the same
    // signal. The limit of 30 seconds lets a handler return even when the test leaves before
    // set_value.
    std::promise<void> stopGiven;
    std::shared_future<void> stopped = stopGiven.get_future().share();
    CFixtureServer server;
    server.SetCatchAll([stopped](const CFixtureRequest&) {
        stopped.wait_for(30s);
        return CFixtureReply(200, "<html></html>");
    });
    std::string path = WriteList("two.txt", server.Url("/one") + "\n" + server.Url("/two") + "\n");
    ASSERT_TRUE(m_doc.ReadBatchFile(path));
    ASSERT_TRUE(m_doc.Go(""));
    // The stop must come before the answers are released. The other way round /one could complete
    // first, and the run would go on to /two.
    m_doc.StopCrawl();
    stopGiven.set_value();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(m_doc.GetLastRun().m_bAborted);
    EXPECT_EQ(server.RequestCount("/two"), 0u);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Download aborted."), std::string::npos);

    // The signal stays set, so the answers now come without waiting. The list starts over at /one,
    // and RunToEnd sees two more end events, three in all.
    ASSERT_TRUE(m_doc.Go("")) << log;
    EXPECT_EQ(m_doc.GetAddress(), server.Url("/one"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(m_doc.GetLastRun().m_bAborted);
    EXPECT_EQ(server.RequestCount("/two"), 1u);
}

TEST_F(BatchTest, AnEntryThatStartsNothingIsReportedSkippedAndCounted) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    // Five lines make three entries: /one, the ftp address and /two. The second comment is
    // indented, which shows that the # is looked for after the leading white space is gone.
    std::string path =
        WriteList("list.txt", "# the sites of the week\n" + server.Url("/one") +
                                  "\nftp://files.example/\n  # " + server.Url("/commented") + "\n" +
                                  server.Url("/two") + "\n");
    ASSERT_TRUE(m_doc.ReadBatchFile(path));
    EXPECT_EQ(m_doc.Engine().GetBatch().size(), 3u) << "comments are no entries";
    ASSERT_TRUE(m_doc.Go(""));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(server.RequestCount("/one"), 1u);
    EXPECT_EQ(server.RequestCount("/two"), 1u) << "the rest of the list still runs";
    EXPECT_EQ(server.RequestCount("/commented"), 0u);
    // The ftp entry starts no crawl, so it is counted here and left out of the total below, which
    // speaks of 2 sites for 3 entries.
    EXPECT_EQ(m_doc.GetLastRun().m_nNotStarted, 1);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Batch entry 'ftp://files.example/' is neither a profile nor an "
                       "http or https address."),
              std::string::npos)
        << log;
    // Each site's summary as it ends, one total at the end.
    EXPECT_NE(log.find(server.Url("/one") + ": 1 links processed"), std::string::npos) << log;
    EXPECT_NE(log.find(server.Url("/two") + ": 1 links processed"), std::string::npos) << log;
    // The line break inside the searched text checks that the total follows directly on the end
    // message.
    EXPECT_NE(log.find("Download complete\nTotal of 2 sites: 2 links processed, 0 binary, 2 html."),
              std::string::npos)
        << log;
}

// Names of files in a batch file are files, whether or not they can be read: a missing profile,
// another batch file or a folder's path is an error of its entry, never a host name to look up.
TEST_F(BatchTest, AnEntryThatNamesAFileIsNeverTakenForAnAddress) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    const std::string inner = WriteList("inner.txt", server.Url("/inner") + "\n");
    const std::string list =
        WriteList("list.txt", m_dir / "missing.garn\n" + inner +
                                  "\ntmp/site.garn\nnotes/list.txt\n" + server.Url("/last") + "\n");
    ASSERT_TRUE(m_doc.ReadBatchFile(list));
    // The first four entries cannot start, so Go has to pass over them and begin with the fifth.
    // It still returns true, as one crawl is running.
    ASSERT_TRUE(m_doc.Go(""));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(server.RequestCount("/last"), 1u);
    EXPECT_EQ(server.RequestCount("/inner"), 0u) << "batch files do not nest";
    EXPECT_EQ(m_doc.GetLastRun().m_nNotStarted, 4);
    EXPECT_EQ(m_doc.GetLastRun().m_roots.size(), 1u) << "no crawl of a file's name";
    const std::string log = TakeLog();
    for (const std::string& entry :
         {m_dir / "missing.garn", std::string("tmp/site.garn"), std::string("notes/list.txt")})
        EXPECT_NE(log.find("Batch entry '" + entry + "' cannot be read: "), std::string::npos)
            << entry << "\n"
            << log;
    // This file exists and can be read, so its message differs from that of the three that are not
    // there: it is refused for its content.
    EXPECT_NE(log.find("Batch entry '" + inner + "' is not a Sitegarner profile."),
              std::string::npos)
        << log;
    // A host name that was looked up in vain would show in the log by this word.
    EXPECT_EQ(log.find("resolve"), std::string::npos) << log;
}

TEST(BatchEntries, WhichNamesAreFiles) {
    CTempDir dir;
    // Only here.txt is made. gone.txt expects the same answer, so a file need not exist for its
    // name to count as one.
    WriteFileBytes(dir / "here.txt", "x");
    struct Case {
        std::string entry;
        bool file;
    };
    const std::vector<Case> cases = {
        {dir / "here.txt", true},
        {dir / "gone.txt", true},
        {"site.GARN", true},
        {"tmp/list.txt", true},
        {"./list", true},
        {"../list", true},
        {"~/sites.txt", true},
        {"example.org/docs/", false},
        {"http://example.org/a/b", false},
        {"example.org", false},
        {"http://x/site.garn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(NamesAFile(c.entry), c.file);
    }
}

}  // namespace
