// Whole crawls archived, then read back by an independent reader (the project-local install
// of tests/warc-reader, made by scripts/install-deps.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "WarcReadBack.h"
#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "support/FixtureServer.h"
#include "support/Process.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "support/TestState.h"
#include "warc/Sha1.h"

#include <zlib.h>

using namespace std::chrono_literals;

namespace {

std::string Sha1Label(const std::string& bytes) {
    CSha1 sha;
    sha.Update(bytes);
    return sha.FinalLabel();
}

// A gzip stream of text, as a server that compresses sends it.
std::string Gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY);
    std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class WarcCrawlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir / "save";
        m_engine.Settings().m_strWarcFile = m_dir / "arch";
        m_engine.SetSink(&m_sink);
        std::mt19937 random(11);
        m_strBig.resize(3 * 1024 * 1024 + 5);
        for (char& c : m_strBig)
            c = static_cast<char>(random());
        m_strChunked = "<html><body>";
        for (int i = 0; i < 4000; ++i)
            m_strChunked += "<p>line " + std::to_string(i) + "</p>\n";
        m_strChunked += "</body></html>";

        m_server.SetReply("/", CFixtureReply(200,
                                             "<html><head><title>Root</title></head><body>"
                                             "<a href=\"chunked.html\">c</a>"
                                             "<a href=\"missing.html\">m</a>"
                                             "<a href=\"same.html\">s</a>"
                                             "<a href=\"packed.html\">p</a>"
                                             "<img src=\"big.bin\"></body></html>"));
        CFixtureReply chunked(200, m_strChunked);
        chunked.m_bChunked = true;
        m_server.SetReply("/chunked.html", chunked);
        CFixtureReply big(200, m_strBig);
        big.m_strContentType = "application/octet-stream";
        m_server.SetReply("/big.bin", big);
        m_strPacked = Gzip("<html><body>" + std::string(5000, 'z') + "</body></html>");
        CFixtureReply packed(200, m_strPacked);
        packed.Header("Content-Encoding", "gzip");
        m_server.SetReply("/packed.html", packed);
        m_server.SetReply("/missing.html", CFixtureReply(404, "<html>not here</html>"));
        // The second crawl's answer: unchanged.
        m_server.SetReplies("/same.html",
                            {CFixtureReply(200, "<html>same</html>"), CFixtureReply(304, "")});
    }
    void TearDown() override {
        m_engine.Stop();
        m_engine.Queue().JoinThreads();
        m_engine.SetSink(nullptr);
    }
    void Crawl(int endedCount) {
        ASSERT_TRUE(m_doc.NewCrawl(m_server.Url("/"), false));
        ASSERT_TRUE(m_doc.StartCrawl(m_server.Url("/")));
        ASSERT_TRUE(m_sink.WaitFor(CrawlEvent::CrawlEnded, endedCount, 60s));
        m_engine.Queue().JoinThreads();
        m_doc.OnCrawlEnded();
    }
    // The independent reader's verdict; skipped when it is not installed.
    void Check(const std::vector<std::string>& expectations) {
        const std::string reader = SG_WARC_READER_DIR;
        const std::string node = FindOnPath("node");
        if (node.empty() || !FileExists(reader + "/node_modules/warcio/package.json"))
            GTEST_SKIP() << "the WARC reader is not installed (scripts/install-deps.sh)";
        std::vector<std::string> argv = {node, reader + "/check.mjs", m_dir / "arch.warc.gz",
                                         m_dir / "arch.cdxj"};
        argv.insert(argv.end(), expectations.begin(), expectations.end());
        CProcessResult result =
            RunProcess(argv, {"PATH=/usr/bin:/bin", "HOME=" + m_dir.Path()}, 120);
        EXPECT_EQ(result.m_nExit, 0) << result.m_strOut << result.m_strErr;
        m_strVerdict = result.m_strOut;
    }

    CTempDir m_dir;
    CFixtureServer m_server;
    CRecordingSink m_sink;
    CSitegarnerDoc m_doc;
    CCrawlEngine& m_engine = m_doc.Engine();
    std::string m_strBig, m_strChunked, m_strPacked, m_strVerdict;
};

TEST_F(WarcCrawlTest, EveryExchangeIsArchivedAsItWentOverTheWire) {
    m_engine.Settings().m_nThreads = 3;
    Crawl(1);
    EXPECT_EQ(m_doc.GetLastRun().m_strWarcPath, m_dir / "arch.warc.gz");
    // Our own look first: the chunked body is kept with its framing, the 404 is there.
    std::vector<CReadRecord> records = ReadWarcMembers(ReadFileBytes(m_dir / "arch.warc.gz"));
    ASSERT_FALSE(records.empty());
    bool chunkedKept = false;
    for (const CReadRecord& r : records)
        if (r.Field("WARC-Type") == "response" &&
            r.Field("WARC-Target-URI") == m_server.Url("/chunked.html")) {
            chunkedKept =
                r.m_strBlock.find("Transfer-Encoding: chunked\r\n") != std::string::npos &&
                r.m_strBlock.size() > m_strChunked.size();
            EXPECT_EQ(r.Field("WARC-Payload-Digest"), Sha1Label(m_strChunked));
        }
    EXPECT_TRUE(chunkedKept) << "the chunked answer, framing and all";

    Check({"--fetched", m_server.Url("/"), "--fetched", m_server.Url("/big.bin"), "--fetched",
           m_server.Url("/chunked.html"), "--payload",
           m_server.Url("/big.bin") + "=" + Sha1Label(m_strBig), "--payload",
           m_server.Url("/chunked.html") + "=" + Sha1Label(m_strChunked),
           // Kept as it came, before the library decoded it for the saved copy.
           "--payload", m_server.Url("/packed.html") + "=" + Sha1Label(m_strPacked), "--status",
           m_server.Url("/missing.html") + "=404", "--status",
           m_server.Url("/robots.txt") + "=404"});
    if (!m_strVerdict.empty()) {
        EXPECT_NE(m_strVerdict.find("\"chunked\": 1"), std::string::npos) << m_strVerdict;
    }
}

TEST_F(WarcCrawlTest, ARefreshArchivesUnchangedAnswersAsRevisits) {
    m_engine.Settings().m_nThreads = 1;
    Crawl(1);
    Crawl(2);
    std::vector<CReadRecord> records = ReadWarcMembers(ReadFileBytes(m_dir / "arch.warc.gz"));
    int infos = 0;
    for (const CReadRecord& r : records)
        infos += r.Field("WARC-Type") == "warcinfo";
    EXPECT_EQ(infos, 1) << "each run its own archive, made anew";
    // The report of the second crawl tells what changed since the first.
    ASSERT_FALSE(m_doc.GetLastRun().m_roots.empty());
    const std::string report = ReadFileBytes(m_doc.GetLastRun().m_roots.back().m_strReportPath);
    const std::size_t changes = report.find(">Changes since the last run</h2>");
    ASSERT_NE(changes, std::string::npos);
    EXPECT_EQ(report.find("No earlier run known", changes), std::string::npos);
    EXPECT_NE(report.find("unchanged</span>", changes), std::string::npos);
    Check({"--revisit", m_server.Url("/same.html"), "--fetched", m_server.Url("/"), "--status",
           m_server.Url("/missing.html") + "=404"});
}

}  // namespace
