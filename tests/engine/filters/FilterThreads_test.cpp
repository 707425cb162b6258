// The filter tree and the known types used by many threads at once, as download threads use
// them (run under the thread sanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/Log.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/FilterFixture.h"
#include "engine/filters/KnownTypes.h"
#include "platform/SettingsStore.h"

namespace {

constexpr int kThreads = 8;

class FilterThreadsTest : public FilterFixture {
protected:
    // A tree that reads every kind of fact, the link tree included (server depth, root link)
    // and writes one (the known date).
    void BuildTree() {
        ASSERT_TRUE(ReplaceFilterTree(Root(),
                                      "{9;1;1{6;4;1{5;1;cgi}{8;0;.gif}}}"
                                      "{5;0;%root%{2;0,43000.000000}}"
                                      "{1;0,50000}"));
    }
    // Links on a few hosts at several depths, some with answers.
    void MakeLinks(int count) {
        const char* hosts[] = {"Root.example", "root.example", "b.example", "c.example"};
        const char* paths[] = {"/start/a.html", "/x/run.cgi", "/p.GIF", "/start/deep/q.png",
                               "/other.txt"};
        for (int i = 0; i < count; ++i) {
            std::string url =
                std::string("http://") + hosts[i % 4] + paths[i % 5] + "?n=" + std::to_string(i);
            int depth = 1 + i % 6;
            CLink* parent = i % 3 == 0 || m_links.empty() ? &m_root : m_links[i / 2];
            CLink& link = AddLink(url, depth, parent);
            if (i % 2)
                link.SetContentLength(static_cast<std::uint64_t>(i) * 997);
            if (i % 7 == 0)
                link.SetLastModifiedTime(FileTimeFromUnix(1600000000 + i * 86400LL * 30));
            m_links.push_back(&link);
        }
    }
    struct Verdict {
        bool refused;
        std::string info;
    };
    std::vector<Verdict> Verdicts() {
        std::vector<Verdict> verdicts;
        for (CLink* link : m_links)
            verdicts.push_back({link->HasFlag(LF_REFUSED), link->GetInfo()});
        return verdicts;
    }
    void Forget() {
        for (CLink* link : m_links) {
            link->ClearFlags(LF_REFUSED);
            link->SetInfo("");
        }
    }

    std::vector<CLink*> m_links;
};

TEST_F(FilterThreadsTest, ManyThreadsEvaluateOneTreeAtOnce) {
    BuildTree();
    MakeLinks(400);
    for (CLink* link : m_links)
        link->ApplyFilter();
    std::vector<Verdict> expected = Verdicts();
    int refused = 0;
    for (const Verdict& v : expected)
        refused += v.refused;
    ASSERT_GT(refused, 0);
    ASSERT_LT(refused, static_cast<int>(expected.size())) << "a tree that decides both ways";
    Forget();

    // Every thread evaluates every link, each in its own order, so the same link is often
    // evaluated by several threads at the same moment.
    std::latch start(kThreads + 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t i = 0; i < m_links.size(); ++i)
                m_links[(i * 7 + static_cast<std::size_t>(t) * 53) % m_links.size()]->ApplyFilter();
        });
    // Meanwhile the interface thread refilters the tree and reads the descriptions.
    start.arrive_and_wait();
    for (int i = 0; i < 20; ++i) {
        m_root.RefilterTree();
        for (int c = 0; c < Root().GetChildCount(); ++c)
            EXPECT_FALSE(Root().GetChildFilter(c)->GetFullDescription().empty());
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<Verdict> actual = Verdicts();
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(m_links[i]->GetUrl());
        EXPECT_EQ(actual[i].refused, expected[i].refused);
        EXPECT_EQ(actual[i].info, expected[i].info);
    }
}

TEST_F(FilterThreadsTest, TheDeepestTreeATextGivesIsEvaluatedByManyThreads) {
    // Every node's lock is held along the path: as many as the text form lets a tree nest.
    std::string text;
    for (int i = 0; i < CFilter::kMaxTreeDepth + 5; ++i)
        text += "{6;9;1";
    text += "{5;1;cgi}" + std::string(CFilter::kMaxTreeDepth + 5, '}');
    ReplaceFilterTree(Root(), text);
    CLink& shallow = AddLink("http://Root.example/start/a.html", 3);
    CLink& deep = AddLink("http://Root.example/start/b.html", 9);
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 50; ++i) {
                std::string reason;
                if (!Root().Evaluate(&shallow, reason) || Root().Evaluate(&deep, reason) ||
                    reason != "Filtered: Too deep.")
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Holds the filter's configuration step open until told to close it.
class CHeldConfigurator : public IFilterConfigurator {
public:
    bool Configure(CFilter& filter) override {
        m_open.count_down();
        m_close.wait();
        static_cast<CDepthFilter&>(filter).m_nLimit = 9;
        return true;
    }
    std::latch m_open{1};
    std::latch m_close{1};
};

TEST_F(FilterThreadsTest, AnEvaluationWaitsWhileAFilterIsConfigured) {
    auto* depth = static_cast<CDepthFilter*>(Root().AddFilter(6));
    depth->m_nLimit = 2;
    CLink& deep = AddLink("http://Root.example/start/deep.html", 5);

    CHeldConfigurator dialog;
    std::thread ui([&] { depth->Configure(dialog); });
    dialog.m_open.wait();
    std::atomic<bool> evaluated{false};
    bool passed = false;
    std::thread worker([&] {
        std::string reason;
        passed = Root().Evaluate(&deep, reason);
        evaluated = true;
    });
    // However long this waits, the worker cannot get past the node while the dialog is open.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(evaluated.load());
    dialog.m_close.count_down();
    ui.join();
    worker.join();
    EXPECT_TRUE(evaluated.load());
    EXPECT_TRUE(passed) << "tested with the confirmed values (depth 5 < 9)";
}

TEST_F(FilterThreadsTest, ManyThreadsAddKnownTypesAtOnce) {
    store::SetFolder(m_dir / "settings");
    CKnownTypes known;
    std::atomic<int> sharedAdded{0};
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int i = 0; i < 5; ++i) {
                known.Add("type/t" + std::to_string(t) + "-" + std::to_string(i));
                if (known.Add("shared/type"))
                    ++sharedAdded;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sharedAdded.load(), 1);
    std::string text = known.Load();
    std::set<std::string> types;
    std::size_t listed = 0;
    for (const std::string& type : SplitTypeList(text)) {
        types.insert(type);
        ++listed;
    }
    EXPECT_EQ(listed, types.size()) << "no type twice";
    EXPECT_EQ(listed, 8u + kThreads * 5 + 1);
    CKnownTypes reread;
    EXPECT_EQ(reread.Load(), text) << "the last change was saved";
    store::SetFolder("");
}

TEST_F(FilterThreadsTest, TheKnownTypesAreWrittenWhileOthersReadAndAdd) {
    // The write to the settings stands for a slow disk: it waits until another thread has
    // read and added. Made under the list's lock, it would wait for good (here, 10 s).
    store::SetFolder(m_dir / "settings");
    std::latch others(1);
    std::atomic<bool> waited{false}, othersDone{false};
    std::vector<std::string> written;
    std::mutex writtenLock;
    CKnownTypes known([&](const std::string& text) {
        {
            std::lock_guard lock(writtenLock);
            written.push_back(text);
        }
        if (!waited.exchange(true)) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!others.try_wait() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            othersDone = others.try_wait();
        }
    });
    std::atomic<bool> readAndAdded{false};
    std::thread writer([&] { EXPECT_TRUE(known.Add("image/png")); });
    std::thread other([&] {
        while (!waited.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bool listed = known.Load().find("image/png") != std::string::npos;
        bool added = known.Add("image/webp");
        readAndAdded = listed && added;
        others.count_down();
    });
    writer.join();
    other.join();
    EXPECT_TRUE(othersDone.load()) << "a reader and an adder waited for the write";
    EXPECT_TRUE(readAndAdded.load());
    std::lock_guard lock(writtenLock);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.back(), known.Load()) << "the last text written is the whole list";
    store::SetFolder("");
}

TEST_F(FilterThreadsTest, KnownTypesFromServersAreBoundedInNumberAndLength) {
    store::SetFolder(m_dir / "settings");
    int writes = 0;
    CKnownTypes known([&](const std::string&) { ++writes; });
    const std::string longest = "application/" + std::string(CKnownTypes::kMaxTypeLength - 12, 'x');
    struct Case {
        std::string type;
        bool added;
    };
    const Case cases[] = {
        {longest, true},         // as long as a type may be
        {longest + "y", false},  // one byte too long
        {"text", false},         // no "/"
        {"a b/c", false},        // a space inside
        {"image/png", false},   // a control character
        {"image/pÃ©ng", false},  // not ASCII
        {"font/woff2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(known.Add(c.type), c.added);
    }
    // A server that sends a new type with every answer fills the list only so far.
    int added = 0;
    for (int i = 0; i < 5000; ++i)
        if (known.Add("x-generated/t" + std::to_string(i)))
            ++added;
    const std::size_t count = SplitTypeList(known.Load()).size();
    EXPECT_EQ(count, CKnownTypes::kMaxTypes);
    EXPECT_EQ(added, static_cast<int>(CKnownTypes::kMaxTypes) - 8 - 2);
    EXPECT_EQ(writes, 2 + added) << "one write per type added, none for the refused";
    store::SetFolder("");
}

}  // namespace
