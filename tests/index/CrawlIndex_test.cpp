// The crawl index on its own: rows and references come back as they were queued, across a
// reopen; addresses reach the file as data only; a file that cannot serve is set aside with one
// message and replaced; a second user of the same file is refused; writers on many threads lose
// nothing.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <thread>
#include <vector>

#include "index/CCrawlIndex.h"
#include "support/TempDir.h"

namespace {

// Ends in a slash, so tests build addresses by appending a name.
const std::string kRoot = "http://127.0.0.1:8080/";

// Fills the columns with distinct values, so that one lost or swapped on the way through the file
// shows up. Tests change single fields afterwards.
CIndexLink Row(const std::string& url, int status, int kind) {
    CIndexLink row;
    row.m_strUrl = url;
    // The part after the last slash serves as file name; for kRoot itself it is empty, which
    // leaves just the folder.
    row.m_strLocal = "/save/127.0.0.1+8080/" + url.substr(url.rfind('/') + 1);
    row.m_nStatus = status;
    row.m_nKind = kind;
    row.m_nCode = 200;
    row.m_strMime = kind == 1 ? "text/html" : "image/png";
    row.m_nLength = 5000000000ull;  // past 32 bits
    row.m_nSavedLength = 1234;
    // Also past 32 bits, so a narrowed column would change it.
    row.m_ftLastModified = 133000000000000000ull;
    row.m_strETag = "\"65a1-3e8\"";
    row.m_strInfo = "Saved as x";
    row.m_strParent = kRoot;
    // Two UTF-8 bytes make the accented letter, which checks that text beyond ASCII survives.
    row.m_strTitle = "T\xc3\xa9tle";
    // Fits a root's first run, which BeginRun numbers 1. Tests of later runs set both fields
    // themselves.
    row.m_nRun = 1;
    row.m_nFirstRun = 1;
    return row;
}

// Runs sql on the file with a connection of the test's own.
void Sql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A fatal assertion returns from the function it stands in, so this helper has to return void.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // SQLite allocates the message, so it is released with SQLite's own function, which accepts
    // null when there was no error.
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(CrawlIndex, RowsAndReferencesComeBackAsQueuedAndOutliveAReopen) {
    CTempDir dir;
    // An address that would end the statement if it were pasted into the text.
    const std::string tricky = kRoot + "a'b\");DROP TABLE links;--.html";
    {
        // Lives in a block of its own, so that it lets go of the file before the second index
        // opens it. Two at once would give IndexOpen::Locked.
        CCrawlIndex index;
        std::string message;
        ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Created);
        EXPECT_EQ(message, "");
        EXPECT_EQ(index.PreviousState(), IndexRunState::None);
        EXPECT_EQ(index.BeginRun("filters-1"), 1);
        // A vector states the page's whole list of references, and the flags of one reference are
        // joined with |. std::nullopt, as in the next call, says nothing about references.
        index.PutLink(Row(kRoot, 2, 1),
                      std::vector<CIndexReference>{{tricky, kRefLocal},
                                                   {kRoot + "logo.png", kRefEmbedded | kRefLocal},
                                                   {"http://other/", kRefOnline}});
        index.PutLink(Row(tricky, 3, 1), std::nullopt);
        // PutLink only queues, so the look-ups come after a Flush.
        index.Flush();

        CIndexLink row;
        ASSERT_TRUE(index.FindLink(kRoot, row));
        const CIndexLink expected = Row(kRoot, 2, 1);
        EXPECT_EQ(row.m_strLocal, expected.m_strLocal);
        EXPECT_EQ(row.m_nStatus, 2);
        EXPECT_EQ(row.m_nKind, 1);
        EXPECT_EQ(row.m_nLength, expected.m_nLength);
        EXPECT_EQ(row.m_nSavedLength, 1234u);
        EXPECT_EQ(row.m_ftLastModified, expected.m_ftLastModified);
        EXPECT_EQ(row.m_strETag, expected.m_strETag);
        EXPECT_EQ(row.m_strTitle, expected.m_strTitle);
        EXPECT_EQ(row.m_strParent, kRoot);
        std::vector<CIndexReference> references;
        // References are found by the row's number, not its address, so FindLink has to fill row
        // first. They come back in the order in which they were given.
        ASSERT_TRUE(index.FindReferences(row.m_nId, references));
        ASSERT_EQ(references.size(), 3u);
        EXPECT_EQ(references[0].m_strUrl, tricky);
        EXPECT_EQ(references[1].m_nHow, kRefEmbedded | kRefLocal);
        EXPECT_EQ(references[2].m_strUrl, "http://other/");
        ASSERT_TRUE(index.FindLink(tricky, row)) << "the address is stored as it is";
        EXPECT_EQ(row.m_nStatus, 3);

        // A row again without references keeps the page's references and its first run.
        CIndexLink again = Row(kRoot, 2, 1);
        again.m_nRun = 1;
        // Deliberately different from the stored 1, to show that a later write cannot move the
        // first run.
        again.m_nFirstRun = 7;
        again.m_strETag = "\"new\"";
        index.PutLink(again, std::nullopt);
        index.Flush();
        ASSERT_TRUE(index.FindLink(kRoot, row));
        EXPECT_EQ(row.m_strETag, "\"new\"");
        EXPECT_EQ(row.m_nFirstRun, 1) << "the run that first saved it stays";
        ASSERT_TRUE(index.FindReferences(row.m_nId, references));
        EXPECT_EQ(references.size(), 3u);
        // Ending with false marks the run as stopped, and the list is kept for the next one. Both
        // are read back after the reopen.
        index.EndRun(false, {tricky, kRoot + "b.html"});
    }
    CCrawlIndex index;
    std::string message;
    ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Opened) << message;
    EXPECT_EQ(index.PreviousState(), IndexRunState::Stopped);
    EXPECT_EQ(index.PreviousFilters(), "filters-1");
    EXPECT_EQ(index.ResumeList(), (std::vector<std::string>{tricky, kRoot + "b.html"}));
    // Run numbers go on from the file: the first index had run 1. The state and filters of the run
    // before are read ahead of this call.
    EXPECT_EQ(index.BeginRun("filters-2"), 2);
    CIndexLink row;
    EXPECT_TRUE(index.FindLink(tricky, row));
    EXPECT_FALSE(index.FindLink(kRoot + "never.html", row));

    // Another root of the same folder has rows of its own.
    index.Close();
    // The file is there already, hence Opened and not Created, yet this root has no run and does
    // not see the other root's rows.
    ASSERT_EQ(index.Open(dir.Path(), kRoot + "other/", message), IndexOpen::Opened);
    EXPECT_EQ(index.PreviousState(), IndexRunState::None);
    EXPECT_FALSE(index.FindLink(kRoot, row));
}

// A row written again with the row read before it: whether the lighter write serves or not,
// what comes back is what a full write would leave.
TEST(CrawlIndex, ARowWrittenAgainComesBackAsAFullWriteLeavesIt) {
    // Each change may alter the new row, the row claimed to have been read before it, or both. The
    // lambdas capture nothing, so they convert to plain function pointers, which can be compared
    // further down.
    struct Case {
        const char* what;
        void (*change)(CIndexLink& row, CIndexLink& previous);
    };
    const Case cases[] = {
        {"only what every run rewrites", [](CIndexLink&, CIndexLink&) {}},
        {"another ETag", [](CIndexLink& row, CIndexLink&) { row.m_strETag = "\"b\""; }},
        {"another saved length", [](CIndexLink& row, CIndexLink&) { row.m_nSavedLength = 9; }},
        {"another title", [](CIndexLink& row, CIndexLink&) { row.m_strTitle = "New"; }},
        {"a stale number", [](CIndexLink&, CIndexLink& previous) { previous.m_nId += 1000; }},
        {"another address's row",
         [](CIndexLink&, CIndexLink& previous) { previous.m_strUrl = kRoot + "x.png"; }},
        {"first saved only now",
         [](CIndexLink& row, CIndexLink& previous) {
             // Both sides change: the file holds 0 for this case, and the new row brings run 2 as
             // its first.
             previous.m_nFirstRun = 0;
             row.m_nFirstRun = 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir dir;
        const std::string url = kRoot + "a.png";
        {
            CCrawlIndex index;
            std::string message;
            ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Created);
            index.BeginRun("");
            EXPECT_FALSE(index.HasEarlierRows()) << "a root's first run finds no earlier row";
            CIndexLink first = Row(url, 2, 2);
            // The last case is recognised by its function pointer and is stored with no first run,
            // to agree with the previous row it will claim. The index 6 must follow if cases are
            // added before it or moved.
            first.m_nFirstRun = c.change == cases[6].change ? 0 : 1;
            index.PutLink(first, std::vector<CIndexReference>{{kRoot + "r", kRefLocal}});
            index.EndRun(true, {});
        }
        CCrawlIndex index;
        std::string message;
        ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Opened);
        ASSERT_EQ(index.BeginRun(""), 2);
        EXPECT_TRUE(index.HasEarlierRows());
        CIndexLink previous;
        ASSERT_TRUE(index.FindLink(url, previous));
        // Copied before the change is applied, so row keeps the real number even when the case
        // spoils the one in previous. That is why back.m_nId can be compared with it.
        CIndexLink row = previous;
        // These five fields are what the first case calls rewritten by every run. The others still
        // equal the previous row unless the case alters them.
        row.m_nStatus = 3;
        row.m_nCode = 304;
        row.m_strInfo = "Received response - file unchanged";
        row.m_strParent = kRoot + "p.html";
        row.m_nRun = 2;
        c.change(row, previous);
        // The third argument offers the row read earlier. It may be wrong, as in the stale number
        // and other address cases, and the result must still be right.
        index.PutLink(row, std::nullopt, &previous);
        index.Flush();
        CIndexLink back;
        ASSERT_TRUE(index.FindLink(url, back));
        EXPECT_EQ(back.m_nId, row.m_nId);
        EXPECT_EQ(back.m_strLocal, row.m_strLocal);
        EXPECT_EQ(back.m_nStatus, 3);
        EXPECT_EQ(back.m_nKind, row.m_nKind);
        EXPECT_EQ(back.m_nCode, 304);
        EXPECT_EQ(back.m_strMime, row.m_strMime);
        EXPECT_EQ(back.m_nLength, row.m_nLength);
        EXPECT_EQ(back.m_nSavedLength, row.m_nSavedLength);
        EXPECT_EQ(back.m_ftLastModified, row.m_ftLastModified);
        EXPECT_EQ(back.m_strETag, row.m_strETag);
        EXPECT_EQ(back.m_strInfo, row.m_strInfo);
        EXPECT_EQ(back.m_strParent, row.m_strParent);
        EXPECT_EQ(back.m_strTitle, row.m_strTitle);
        EXPECT_EQ(back.m_nRun, 2);
        // A stored first run of 1 stays, while the case stored with 0 takes the 2 from the new
        // row.
        EXPECT_EQ(back.m_nFirstRun, c.change == cases[6].change ? 2 : 1);
        std::vector<CIndexReference> references;
        ASSERT_TRUE(index.FindReferences(back.m_nId, references));
        EXPECT_EQ(references.size(), 1u) << "written without references, the stored ones stay";
        CIndexLink other;
        EXPECT_FALSE(index.FindLink(kRoot + "x.png", other)) << "no other row was made";
    }
}

// A page's references written with its row replace what the file held for that row: when the
// row is written twice in one run, and when the file holds references for a row number that a
// new row then takes (a file from elsewhere).
TEST(CrawlIndex, ReferencesWrittenWithANewRowReplaceWhatTheFileHeldForIt) {
    CTempDir dir;
    const std::string page = kRoot + "p.html";
    {
        CCrawlIndex index;
        std::string message;
        ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Created);
        index.BeginRun("");
        index.PutLink(Row(page, 2, 1), std::vector<CIndexReference>{{kRoot + "a", kRefLocal},
                                                                    {kRoot + "b", kRefLocal}});
        index.Flush();
        // An earlier attempt of the same run: no row read before it.
        index.PutLink(Row(page, 2, 1), std::vector<CIndexReference>{{kRoot + "c", kRefOnline}});
        index.Flush();
        CIndexLink row;
        ASSERT_TRUE(index.FindLink(page, row));
        std::vector<CIndexReference> references;
        ASSERT_TRUE(index.FindReferences(row.m_nId, references));
        ASSERT_EQ(references.size(), 1u);
        EXPECT_EQ(references[0].m_strUrl, kRoot + "c");
        index.EndRun(true, {});
    }
    const std::string path = dir / CCrawlIndex::kFileName;
    // max(id) + 1 is the number expected for the next new row: with a single row numbered 1, the
    // stale references go under page 2. There are two, so the new page's one reference meets the
    // first at seq 0, and the second would be left over if the old ones were not cleared. The
    // index is closed by now, so this connection has the file to itself.
    Sql(path,
        "INSERT INTO refs(page, seq, url, how) SELECT max(id) + 1, 0, 'stale', 2 FROM links;"
        "INSERT INTO refs(page, seq, url, how) SELECT max(id) + 1, 1, 'stale', 2 FROM links;");
    CCrawlIndex index;
    std::string message;
    ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Opened) << message;
    index.BeginRun("");
    const std::string next = kRoot + "q.html";
    index.PutLink(Row(next, 2, 1), std::vector<CIndexReference>{{kRoot + "d", kRefLocal}});
    index.Flush();
    CIndexLink row;
    ASSERT_TRUE(index.FindLink(next, row)) << "the batch was committed";
    std::vector<CIndexReference> references;
    ASSERT_TRUE(index.FindReferences(row.m_nId, references));
    // Three would mean that the stale ones were kept beside the new one.
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].m_strUrl, kRoot + "d");
}

// Rows read ahead for the links a page brings in are handed out once each, found or not, as
// the look-up would find them; after that the look-up serves.
TEST(CrawlIndex, PrefetchedRowsAreHandedOutOnceAsTheLookUpFindsThem) {
    CTempDir dir;
    CCrawlIndex index;
    std::string message;
    ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Created);
    index.BeginRun("");
    const std::string a = kRoot + "a.png", b = kRoot + "b.html", missing = kRoot + "none.png";
    index.PutLink(Row(a, 2, 2), std::nullopt);
    index.PutLink(Row(b, 2, 1), std::vector<CIndexReference>{{a, kRefEmbedded | kRefLocal}});
    index.Flush();
    // Includes an address without a row, because a miss is remembered as well as a hit.
    index.Prefetch({a, missing, b}, 1);
    // Written after the read ahead: the prefetched row is what the page's look-up saw.
    CIndexLink later = Row(b, 3, 1);
    // Tells the two versions of the row apart: the row read ahead has the ETag that Row gives, the
    // file now has this one.
    later.m_strETag = "\"later\"";
    index.PutLink(later, std::vector<CIndexReference>{{missing, kRefOnline}});
    index.Flush();

    CIndexLink row, direct;
    // TakeLink hands out the row read ahead, and FindLink gives the file's row for comparison.
    // This row was not written again, so both must agree.
    ASSERT_TRUE(index.TakeLink(a, row));
    ASSERT_TRUE(index.FindLink(a, direct));
    EXPECT_EQ(row.m_nId, direct.m_nId);
    EXPECT_EQ(row.m_strUrl, a);
    EXPECT_EQ(row.m_strLocal, direct.m_strLocal);
    EXPECT_EQ(row.m_strETag, direct.m_strETag);
    EXPECT_EQ(row.m_nSavedLength, direct.m_nSavedLength);
    EXPECT_FALSE(index.TakeLink(missing, row));
    ASSERT_TRUE(index.TakeLink(b, row));
    // Still the older ETag, although the file already holds the later row.
    EXPECT_EQ(row.m_strETag, Row(b, 2, 1).m_strETag);
    // The page's references were read with its row: handed out once, then the file's.
    std::vector<CIndexReference> references;
    ASSERT_TRUE(index.FindReferences(row.m_nId, references));
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].m_strUrl, a);
    EXPECT_EQ(references[0].m_nHow, kRefEmbedded | kRefLocal);
    // The same call a second time now reads the file, where the later write replaced the reference
    // to a by one to the address without a row.
    ASSERT_TRUE(index.FindReferences(row.m_nId, references));
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(references[0].m_strUrl, missing);
    ASSERT_TRUE(index.TakeLink(b, row)) << "handed out once: then the file's row";
    EXPECT_EQ(row.m_strETag, "\"later\"");
    // The remembered miss was used up by the TakeLink above, so this new row must now be found. A
    // miss that stayed would hide it.
    index.PutLink(Row(missing, 2, 2), std::nullopt);
    index.Flush();
    EXPECT_TRUE(index.TakeLink(missing, row)) << "a miss is handed out once too";

    // A new run forgets what was read ahead.
    index.Prefetch({a}, 1);
    index.EndRun(true, {});
    index.BeginRun("");
    index.PutLink(Row(a, 3, 2), std::nullopt);
    index.Flush();
    ASSERT_TRUE(index.TakeLink(a, row));
    EXPECT_EQ(row.m_nStatus, 3);
}

// Makes a file of the kind the case names at path.
void MakeBadFile(const std::string& kind, const std::string& path, const std::string& folder) {
    if (kind == "junk") {
        // The words of SQLite's header stand at the end, whereas a database has them at the start.
        // The file is therefore none, though it contains them.
        WriteFileBytes(path, std::string(8192, '\x5a') + "SQLite format 3");
    } else if (kind == "foreign") {
        // A sound database, but without this index's marks or tables, so it counts as foreign and
        // not as damaged.
        Sql(path, "CREATE TABLE t(x); INSERT INTO t VALUES(1);");
    } else if (kind == "newer") {
        {
            CCrawlIndex index;
            std::string message;
            // Builds a real index first, so that the version number set afterwards is the one
            // thing that differs. The block closes it before Sql opens the file.
            ASSERT_EQ(index.Open(folder, kRoot, message), IndexOpen::Created);
        }
        Sql(path, "PRAGMA user_version=99;");
    } else if (kind == "truncated") {
        {
            CCrawlIndex index;
            std::string message;
            ASSERT_EQ(index.Open(folder, kRoot, message), IndexOpen::Created);
            index.BeginRun("");
            // Enough rows to spread the data over many pages. There is no Flush, since leaving the
            // block closes the index and commits what is queued.
            for (int i = 0; i < 2000; ++i)
                index.PutLink(Row(kRoot + "p" + std::to_string(i) + ".html", 2, 1),
                              std::vector<CIndexReference>{{kRoot + "x.png", kRefLocal}});
        }
        std::string bytes = ReadFileBytes(path);
        // Makes sure that the rows really reached the file, so that half of it is still over 20000
        // bytes. The front part keeps a good SQLite header, and the damage lies in the pages cut
        // off.
        ASSERT_GT(bytes.size(), 40000u);
        WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
    } else if (kind == "view") {
        // Our marks, but a view where a table belongs: nothing of it may be taken as rows.
        Sql(path,
            "PRAGMA application_id=1397180760; PRAGMA user_version=1;"
            "CREATE TABLE roots(id INTEGER PRIMARY KEY, url TEXT, runs, state, filters);"
            "CREATE VIEW links AS SELECT 1;CREATE TABLE refs(x);CREATE TABLE resume(x);");
    }
}

TEST(CrawlIndex, AFileThatCannotServeIsSetAsideWithOneMessageAndANewIndexIsMade) {
    struct CCase {
        const char* kind;
        IndexOpen expected;
        const char* words;
    } const cases[] = {
        {"junk", IndexOpen::Damaged, "is damaged"},
        {"truncated", IndexOpen::Damaged, "is damaged"},
        {"view", IndexOpen::Damaged, "is damaged"},
        {"foreign", IndexOpen::Foreign, "is no crawl index of this program"},
        {"newer", IndexOpen::Newer, "written by a newer version"},
    };
    // Each kind gets a folder of its own, so the file set aside is always the first one there and
    // takes the ending ".bad1".
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CTempDir dir;
        const std::string path = dir / CCrawlIndex::kFileName;
        MakeBadFile(c.kind, path, dir.Path());
        // Read before Open, which moves the file away and puts a new one at the same path.
        const std::string bad = ReadFileBytes(path);

        CCrawlIndex index;
        std::string message;
        EXPECT_EQ(index.Open(dir.Path(), kRoot, message), c.expected);
        // The result tells what became of the old file, not whether the index can be used:
        // Damaged, Foreign and Newer all leave it open on a new file.
        ASSERT_TRUE(index.IsOpen());
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(path + ".bad1"), std::string::npos) << message;
        EXPECT_EQ(ReadFileBytes(path + ".bad1"), bad) << "set aside as it was";
        // The new index is empty and works.
        EXPECT_EQ(index.PreviousState(), IndexRunState::None);
        EXPECT_EQ(index.BeginRun(""), 1);
        index.PutLink(Row(kRoot, 2, 1), std::nullopt);
        index.Flush();
        CIndexLink row;
        EXPECT_TRUE(index.FindLink(kRoot, row));
        index.Close();
        // The replacement opens like an ordinary index. message still holds the earlier warning at
        // this point, so Open has to empty it.
        EXPECT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Opened) << message;
        EXPECT_EQ(message, "");
    }
}

TEST(CrawlIndex, ASecondUserOfTheSameFileIsRefusedUntilTheFirstCloses) {
    CTempDir dir;
    CCrawlIndex first, second;
    std::string message;
    ASSERT_EQ(first.Open(dir.Path(), kRoot, message), IndexOpen::Created);
    // Being open is enough to hold the file: the first index has not begun a run or written a row
    // yet. The refused index stays closed and can be opened later.
    EXPECT_EQ(second.Open(dir.Path(), kRoot, message), IndexOpen::Locked);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(message.find("is in use by another run"), std::string::npos) << message;
    first.BeginRun("");
    first.PutLink(Row(kRoot, 2, 1), std::nullopt);
    // Called with a row still queued and without Flush or EndRun, so closing alone has to write
    // it.
    first.Close();
    ASSERT_EQ(second.Open(dir.Path(), kRoot, message), IndexOpen::Opened) << message;
    CIndexLink row;
    EXPECT_TRUE(second.FindLink(kRoot, row)) << "closing committed what was queued";
}

TEST(CrawlIndex, RowsQueuedFromManyThreadsWhileOthersReadAreAllCommitted) {
    CTempDir dir;
    CCrawlIndex index;
    std::string message;
    ASSERT_EQ(index.Open(dir.Path(), kRoot, message), IndexOpen::Created);
    index.BeginRun("");
    // 2800 rows in all, each with one reference.
    constexpr int kThreads = 4, kRows = 700;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&index, t] {
            // The lambda takes t by value, since the loop goes on changing it, and index by
            // reference, which is sound because the threads are joined before index goes away.
            for (int i = 0; i < kRows; ++i) {
                const std::string url =
                    kRoot + "t" + std::to_string(t) + "/" + std::to_string(i) + ".html";
                index.PutLink(Row(url, 2, 1),
                              std::vector<CIndexReference>{{url + "#x", kRefLocal}});
                CIndexLink row;
                // The result is ignored on purpose: the row may not be written yet. The call only
                // makes reads run alongside the writes.
                index.FindLink(kRoot + "t0/0.html", row);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // After the joins, so no thread can queue another row behind it.
    index.Flush();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kRows; i += 97) {
            CIndexLink row;
            const std::string url =
                kRoot + "t" + std::to_string(t) + "/" + std::to_string(i) + ".html";
            // Steps of 97 pick 8 rows of each thread, from 0 to 679, so 32 are checked.
            ASSERT_TRUE(index.FindLink(url, row)) << url;
            std::vector<CIndexReference> references;
            ASSERT_TRUE(index.FindReferences(row.m_nId, references));
            ASSERT_EQ(references.size(), 1u);
            // Each reference contains its own page's address, so a reference stored under another
            // thread's row would show.
            EXPECT_EQ(references[0].m_strUrl, url + "#x");
        }
}

}  // namespace
