#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/FileTime.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"
#include "support/TestState.h"
#include "support/TempDir.h"

inline constexpr const char* kFilterRootUrl = "http://Root.example/start/";

// A fresh engine for each case, with a root link on Root.example to hang links below.
class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        ASSERT_TRUE(m_root.Reset(kFilterRootUrl, 0));
    }
    void TearDown() override {
        Root().DeleteAllChildren();
        m_root.DeleteAllChildren();
    }

    // A new link for url at that depth below parent (the root when none).
    CLink& AddLink(const std::string& url, int depth = 1, CLink* parent = nullptr) {
        auto* link = new CLink(m_engine);
        EXPECT_TRUE(link->Reset(url, depth)) << url;
        (parent ? parent : &m_root)->AddChildSorted(link);
        return *link;
    }
    CFilter& Root() { return m_root.Engine().FilterRoot(); }

    CTempDir m_dir;
    CCrawlEngine m_engine;
    CLink m_root{m_engine};
};

// A file time some whole days after 1 June 2020, 12:00 UTC.
inline FileTime JuneDay(int day) {
    return FileTimeFromUnix(1590969600 + 43200 + static_cast<std::int64_t>(day) * 86400);
}
