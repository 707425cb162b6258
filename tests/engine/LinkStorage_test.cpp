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
        {"flat", save, false, "h/dir/page.asp?id=3", save + "/page.asp_id=3.asp"},
        {"folder ending in slash", save + "/", false, "h/a.html", save + "/a.html"},
        {"climbing query stays below", save, true, "h/a.cgi?x=/../../y",
         save + "/h/a.cgi_x=/__/__/y.cgi"},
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

TEST_F(LinkStorageTest, APortOtherThanTheDefaultGetsAFolderOfItsOwn) {
    struct Case {
        const char* name;
        std::string address, expected;
    };
    const std::vector<Case> cases = {
        {"http", "http://h.example/a/b.html", "h.example/a/b.html"},
        {"http named port 80", "http://h.example:80/a/b.html", "h.example/a/b.html"},
        {"https", "https://h.example/a/b.html", "h.example/a/b.html"},
        {"http on 8080", "http://h.example:8080/a/b.html", "h.example+8080/a/b.html"},
        {"https on 8443", "https://h.example:8443/", "h.example+8443/default.html"},
        {"query and port", "http://127.0.0.1:5000/s.css?v=1", "127.0.0.1+5000/s.css_v=1.css"},
    };
    m_engine.Settings().SetFlag(FLAG_FULL_PATHS, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLink link(m_engine);
        ASSERT_TRUE(link.SetUrl(c.address));
        EXPECT_EQ(link.GetLocalPath(), m_dir / c.expected);
    }
    // A host name that looks like the port's form is refused, so it cannot take the folder.
    CLink lookalike(m_engine);
    EXPECT_FALSE(lookalike.SetUrl("http://h.example+8080/a/b.html"));
}

TEST_F(LinkStorageTest, TheLocalPathFollowsEachAddressThatParses) {
    // The local path's rest is kept as the address's path where the two are alike; it must
    // not follow an address that did not parse, and must follow one that did.
    m_engine.Settings().SetFlag(FLAG_FULL_PATHS, true);
    CLink link(m_engine);
    ASSERT_TRUE(link.SetUrl("http://h.example/a/b.html"));
    EXPECT_EQ(link.GetLocalPath(), m_dir / "h.example/a/b.html");
    ASSERT_FALSE(link.SetUrl("::bad"));
    EXPECT_EQ(link.GetLocalPath(), m_dir / "h.example/a/b.html");
    ASSERT_TRUE(link.SetUrl("http://h.example/c/"));
    EXPECT_EQ(link.GetLocalPath(), m_dir / "h.example/c/default.html");
    ASSERT_TRUE(link.SetUrl("http://other.example/d.png"));
    EXPECT_EQ(link.GetLocalPath(), m_dir / "other.example/d.png");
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
        // and beside it the link a Linux file manager opens, to the same page.
        ASSERT_TRUE(ResolveShortcut(m_dir / ("shortcuts/" + c.shortcut + ".desktop"), target));
        EXPECT_EQ(target, LocalFileUrl(root.GetLocalPath()));
    }
}

}  // namespace
