// The link lock: one per engine, and no file written while it is held.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "support/TempDir.h"
#include "support/TestState.h"

namespace {

using namespace std::chrono_literals;

// Two engines live side by side in one process and save into the same temporary folder. The folder
// object is declared first, so it is destroyed after both engines. Each test registers a root link
// from its own stack with an engine and clears that entry before returning.
class LinkLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        for (CCrawlEngine* engine : {&m_first, &m_second})
            engine->Settings().m_strSaveDirectory = m_dir.Path();
    }
    // The hook set by a test captures that test's locals by reference; they are gone by now, so an
    // empty hook takes its place.
    void TearDown() override { SetNewUrlHookForTest({}); }

    CTempDir m_dir;
    CCrawlEngine m_first;
    CCrawlEngine m_second;
};

TEST_F(LinkLockTest, AnEngineHoldingItsLinksWaitsForNoOtherEngine) {
    CLink root(m_second);
    ASSERT_TRUE(root.Reset("http://second.example/", 0));
    m_second.SetVisited(root.GetUrl(), &root);
    // A view of the first engine's links holds their lock; the second engine's worker goes on.
    std::promise<std::string> read;
    std::future<std::string> text = read.get_future();
    // Declared outside the locked block so that join comes after the release. If the worker did
    // wait for the first engine's lock, joining while holding it would hang the test instead of
    // failing it.
    std::thread worker;
    {
        std::lock_guard hold(m_first.LinkLock());
        worker = std::thread([&] {
            std::string ref;
            CLink* child = root.AddChildLink("page.html", ref);
            read.set_value(child ? child->GetText() + " under " + root.GetText() : "none");
        });
        // An EXPECT, not an ASSERT: returning here with the thread unjoined would end the whole
        // process in std::thread's destructor.
        EXPECT_EQ(text.wait_for(10s), std::future_status::ready)
            << "the second engine's links waited for the first engine's lock";
    }
    worker.join();
    EXPECT_EQ(text.get(), "second.example/page.html under second.example/ (1)");
    m_second.ClearVisited();
    root.DeleteAllChildren();
}

TEST_F(LinkLockTest, TheUrlLogIsWrittenOnceTheLinkLockIsReleased) {
    CLink root(m_first);
    ASSERT_TRUE(root.Reset("http://first.example/", 0));
    m_first.SetVisited(root.GetUrl(), &root);
    struct Call {
        std::string url;
        bool held;
    };
    std::vector<Call> calls;
    SetNewUrlHookForTest([&](const std::string& url) {
        // Whether the lock is held can only be seen during the call, so it is noted here and
        // checked afterwards.
        calls.push_back({url, m_first.LinkLock().IsHeldHere()});
    });
    std::string ref;
    ASSERT_NE(root.AddChildLink("a.html", ref), nullptr);
    ASSERT_NE(root.AddChildLink("b.html#part", ref), nullptr);
    ASSERT_NE(root.AddChildLink("a.html", ref), nullptr) << "known: not logged again";
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].url, "http://first.example/a.html");
    EXPECT_EQ(calls[1].url, "http://first.example/b.html");
    for (const Call& call : calls)
        EXPECT_FALSE(call.held) << call.url << " was written under the link lock";
    m_first.ClearVisited();
    root.DeleteAllChildren();
}

}  // namespace
