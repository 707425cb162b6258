#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CSitegarnerDoc.h"
#include "common/FileTime.h"
#include "engine/CLink.h"
#include "net/Internet.h"
#include "support/FixtureServer.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"

// A fresh document and engine for each case, saving below a temporary folder, with short
// network time-outs and no version check. One link is fetched on the test's own thread
// (Fetch), or a whole crawl runs on download threads (Crawl).
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Back to this fixture's start state between the rows of a table.
    void ResetCase();

    std::string SaveDir() const { return m_dir / "site"; }
    // The root link of a crawl of url, registered as a crawl's start registers it.
    CLink& MakeRoot(const std::string& url);
    // Download of link over this case's session, on this thread, as a download thread runs it
    // (the connection is replaced when the link's server differs).
    bool Fetch(CLink& link);
    // Go on url in a new document; waits, bounded, for the crawl's end. False when it did not
    // start or did not end in time.
    bool Crawl(const std::string& url);
    CLink& DocRoot() { return m_pDoc->Root(); }
    // This case's engine: the document's.
    CCrawlEngine& Engine() { return m_pDoc->Engine(); }
    // The registered link of an address, or null.
    CLink* Visited(const std::string& url);
    // A fixture server that outlives this case's session (a server that stops while a client
    // still holds a kept-alive connection waits for it).
    CFixtureServer& NewServer();

    CTempDir m_dir;
    CRecordingSink m_sink;
    std::unique_ptr<CSitegarnerDoc> m_pDoc;
    std::unique_ptr<CLink> m_pRoot;
    std::unique_ptr<CInternetSession> m_pSession;
    std::unique_ptr<CHttpConnection> m_pConnection;
    std::vector<std::unique_ptr<CFixtureServer>> m_servers;
};

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A 200 answer with that type (empty: none) and body.
CFixtureReply Reply(const std::string& type, std::string body);
// A redirection answer.
CFixtureReply Redirect(int status, const std::string& location);
// Bytes that no text transform leaves alone: every value 0..255, in a scrambled order.
std::string BinaryBytes(std::size_t count, unsigned seed = 1);
// The stamp of a local file (0 when it has none).
FileTime TimeOf(const std::string& path);
// The file time of a whole second (what an HTTP date can carry), some days before now.
FileTime PastSecond(int daysAgo);
