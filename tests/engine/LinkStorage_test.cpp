#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "settings/CrawlSettings.h"
#include "storage/LocalPath.h"
#include "support/TestState.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class LinkStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
    }

    CTempDir m_dir;
    CCrawlEngine m_engine;
};

TEST_F(LinkStorageTest, LocalPathFollowsTheSettings) {
    struct Case {
        const char* name;
        std::string folder;
        bool fullPaths;
        std::string hostAndPath, expected;
    };
    const std::string save = m_dir.Path();
    const std::vector<Case> cases = {
        {"full paths", save, true, "h/dir/", save + "/h/dir/default.html"},
        {"flat", save, false, "h/dir/page.asp?id=3", save + "/page.asp_id=3"},
        {"folder ending in slash", save + "/", false, "h/a.html", save + "/a.html"},
        {"climbing query stays below", save, true, "h/a.cgi?x=/../../y",
         save + "/h/a.cgi_x=/__/__/y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_engine.Settings().m_strSaveDirectory = c.folder;
        m_engine.Settings().SetFlag(FLAG_FULL_PATHS, c.fullPaths);
        CLink link(m_engine);
        link.MakeLocalPath(c.hostAndPath);
        EXPECT_EQ(link.GetLocalPath(), c.expected);
    }
}

TEST_F(LinkStorageTest, PortIsNoPartOfTheName) {
    m_engine.Settings().SetFlag(FLAG_FULL_PATHS, true);
    CLink plain(m_engine), ported(m_engine);
    ASSERT_TRUE(plain.SetUrl("http://h.example/a/b.html"));
    ASSERT_TRUE(ported.SetUrl("http://h.example:8080/a/b.html"));
    EXPECT_EQ(ported.GetLocalPath(), m_dir / "h.example/a/b.html");
    EXPECT_EQ(plain.GetLocalPath(), ported.GetLocalPath());
}

TEST_F(LinkStorageTest, RootShortcutIsNamedAfterTheTitle) {
    struct Case {
        const char* name;
        std::string title, shortcut;
    };
    const std::vector<Case> cases = {
        {"colon and question mark", "  Welcome: who are we? ", "Welcome; who are we "},
        {"no title", "", "Untitled page on h.example"},
        {"white space only", " \t", "Untitled page on h.example"},
        {"references decoded", "Welcome &#8212; Sphinx documentation",
         "Welcome \xE2\x80\x94 Sphinx documentation"},
        {"a decoded slash cannot make a folder", "a&#47;..&#x2F;b", "a-..-b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLink root(m_engine);
        ASSERT_TRUE(root.SetUrl("http://h.example/"));
        root.SetTitle(c.title);
        root.CreateRootShortcut(m_dir / "shortcuts");
        EXPECT_EQ(root.GetTitle(), c.shortcut) << "the link keeps the cleaned title";
        std::string target;
        ASSERT_TRUE(ResolveShortcut(m_dir / ("shortcuts/" + c.shortcut + ".url"), target));
        EXPECT_EQ(target, root.GetLocalPath());
    }
}

}  // namespace
