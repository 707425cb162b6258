#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/CCrawlEngine.h"
#include "common/FileTime.h"
#include "engine/CLink.h"
#include "engine/SavedCopy.h"
#include "settings/CrawlSettings.h"
#include "storage/LocalFile.h"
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
    }
}

// The address a forwarding page sends the browser to, as the path it names from its folder.
std::string ForwardedPath(const std::string& page) {
    const std::string text = ReadFileBytes(page);
    const std::string key = "content=\"0; url=";
    const std::size_t start = text.find(key);
    if (start == std::string::npos)
        return "(no forwarding in: " + text + ")";
    const std::size_t from = start + key.size();
    std::string reference = text.substr(from, text.find('"', from) - from), path;
    // As a browser reads the attribute: its references, then the address's escapes.
    for (std::size_t at; (at = reference.find("&amp;")) != std::string::npos;)
        reference.replace(at, 5, "&");
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (reference[i] == '%' && i + 2 < reference.size()) {
            path += static_cast<char>(std::stoi(reference.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += reference[i];
        }
    }
    return (fs::path(page).parent_path() / path).lexically_normal().string();
}

TEST_F(LinkStorageTest, TheRootsShortcutHasAPageBesideItThatLeadsToTheCopy) {
    struct Case {
        const char* name;
        bool fullPaths;
        std::string address;
        bool link;  // a symbolic link (the copy in the same folder) rather than a page
    };
    const std::vector<Case> cases = {
        {"full paths: a page forwarding into the server's folder", true, "http://h.example/club/",
         false},
        {"a root whose path needs escaping", true, "http://h.example/a%20b/100%25&x/", false},
        {"flat: a link beside the copy", false, "http://h.example/start.html", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string save = m_dir / std::to_string(n++);
        m_engine.Settings().m_strSaveDirectory = save;
        m_engine.Settings().SetFlag(FLAG_FULL_PATHS, c.fullPaths);
        CLink root(m_engine);
        ASSERT_TRUE(root.SetUrl(c.address));
        root.SetTitle("Riverside: Garden Club");
        root.CreateRootShortcut(save);
        const std::string alias = save + "/Riverside; Garden Club.html";
        ASSERT_TRUE(fs::exists(fs::symlink_status(alias))) << alias;
        EXPECT_TRUE(IsLocalAlias(alias, save)) << "marked as no object's file";
        if (c.link) {
            ASSERT_TRUE(fs::is_symlink(alias));
            EXPECT_EQ((fs::path(save) / fs::read_symlink(alias)).string(), root.GetLocalPath());
        } else {
            EXPECT_FALSE(fs::is_symlink(alias));
            EXPECT_EQ(ForwardedPath(alias),
                      fs::path(root.GetLocalPath()).lexically_normal().string());
        }
        // The next download of the root writes it again, over its own earlier one.
        root.CreateRootShortcut(save);
        EXPECT_TRUE(IsLocalAlias(alias, save));
    }
}

TEST_F(LinkStorageTest, TheRootsShortcutPageNeverReplacesASavedObject) {
    m_engine.Settings().SetFlag(FLAG_FULL_PATHS, false);
    // Without full paths every object lies in the save folder, so one may bear the title's name.
    WriteFileBytes(m_dir / "Club.html", "<html>an object of the site</html>");
    CLink root(m_engine);
    ASSERT_TRUE(root.SetUrl("http://h.example/"));
    root.SetTitle("Club");
    root.CreateRootShortcut(m_dir.Path());
    EXPECT_EQ(ReadFileBytes(m_dir / "Club.html"), "<html>an object of the site</html>");
    EXPECT_FALSE(fs::is_symlink(m_dir / "Club.html"));
    std::string target;
    EXPECT_TRUE(ResolveShortcut(m_dir / "Club.url", target)) << "the .url is written still";
}

}  // namespace

// Before a request: the copy's date is taken only from a file of the object's own (no alias
// left for a redirection, no FIFO), and the request's look at the copy reads what the folder
// walk that never follows a link reads.
TEST_F(LinkStorageTest, TheCopysDateAndHeadComeOnlyFromAFileOfItsOwn) {
    struct Case {
        const char* name;
        std::string file;  // below the save folder
        void (*make)(const std::string& save, const std::string& path);
        bool dated;  // the copy's date is taken
        bool head;   // the request's look finds the copy
    };
    const std::string page = "<html><body>page " + std::string(2000, 'x') + "</body></html>";
    static std::string s_page;
    s_page = page;
    const std::vector<Case> cases = {
        {"a file", "h/a/b.html",
         [](const std::string&, const std::string& path) { WriteFileBytes(path, s_page); }, true,
         true},
        {"nothing", "h/a/none.html", [](const std::string&, const std::string&) {}, false, false},
        {"a folder missing", "h/none/b.html", [](const std::string&, const std::string&) {}, false,
         false},
        {"an alias as a link", "h/a/l.html",
         [](const std::string& save, const std::string& path) {
             WriteFileBytes(save + "/h/a/target.html", s_page);
             fs::create_symlink("target.html", path);
         },
         false, false},
        {"an alias as a forwarding page", "h/a/f.html",
         [](const std::string& save, const std::string& path) {
             WriteFileBytes(save + "/h/b/target.html", s_page);
             ASSERT_TRUE(CreateLocalAlias(path, save + "/h/b/target.html", true, save + "/"));
             ASSERT_FALSE(fs::is_symlink(path));
         },
         false, true},
        {"a FIFO", "h/a/p.html",
         [](const std::string&, const std::string& path) {
             ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         },
         false, false},
        {"through a linked folder", "h/via/b.html",
         [](const std::string& save, const std::string&) {
             WriteFileBytes(save + "/h/real/b.html", s_page);
             fs::create_directory_symlink("real", save + "/h/via");
         },
         true, false},
    };
    m_engine.Settings().SetFlag(FLAG_SAVE_LOCAL, true);
    m_engine.Settings().SetFlag(FLAG_FULL_PATHS, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        const std::string save = dir.Path();
        m_engine.Settings().m_strSaveDirectory = save;
        fs::create_directories(save + "/h/a");
        const std::string path = save + "/" + c.file;
        c.make(save, path);
        CLink link(m_engine);
        link.MakeLocalPath(c.file);
        ASSERT_EQ(link.GetLocalPath(), path);
        link.TakeLocalFileDate();
        struct stat info {};
        if (c.dated) {
            ASSERT_EQ(stat(path.c_str(), &info), 0);
            EXPECT_EQ(link.GetLocalCopyTime(),
                      FileTimeFromUnix(info.st_mtim.tv_sec,
                                       static_cast<std::uint32_t>(info.st_mtim.tv_nsec)));
        } else {
            EXPECT_EQ(link.GetLocalCopyTime(), 0u);
        }
        std::string head, plainHead;
        std::uint64_t length = 0, plainLength = 0;
        const bool found = ReadSavedCopyHead(path, save + "/", 1024, head, length);
        EXPECT_EQ(found, c.head);
        EXPECT_EQ(ReadLocalFileHead(path, save + "/", 1024, plainHead, plainLength), c.head);
        EXPECT_EQ(head, plainHead);
        EXPECT_EQ(length, plainLength);
        // What the date check read is handed out once; then the file is read anew.
        if (c.dated && c.head) {
            EXPECT_EQ(head, s_page.substr(0, 1024));
            WriteFileBytes(path, "changed");
            ASSERT_TRUE(ReadSavedCopyHead(path, save + "/", 1024, head, length));
            EXPECT_EQ(head, "changed");
        }
    }
}
