/*
 * Checks how web addresses and page titles become files below a save folder, and how shortcuts and
 * aliases to such files are written and read back. A name begins as host plus path, where
 * LocalHostName may add a port; MakeLocalName turns that into a relative name and JoinLocalPath
 * puts it below the save folder. The tests that touch the disk work in a CTempDir of their own, so
 * they share no files and can run in any order. Where a test loops over a table, SCOPED_TRACE
 * carries the row's name into the failure text.
 */
#include "storage/LocalPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// One address with the two names expected for it. The address is a std::string and not a C string
// because some rows hold a NUL byte, which needs an explicit length to survive.
struct NameCase {
    const char* name;
    std::string hostAndPath;
    std::string full;   // with "Generate full paths"
    std::string plain;  // without
};

// The rows pin down the order of the rules. For "h/page.asp?id=3" the question mark becomes an
// underscore and the extension of the path is added again at the end, giving "page.asp_id=3.asp",
// so the saved file still ends in its type. The extension is taken from the part before the
// question mark: "h/search?q=a.b" gains nothing, although its query holds a dot. A name that ends
// in a separator gets default.html, even when that separator came from the query.
TEST(MakeLocalName, MapsAddressesToNames) {
    const std::vector<NameCase> cases = {
        {"server root", "h/", "h/default.html", "default.html"},
        {"folder with slash", "h/dir/", "h/dir/default.html", "default.html"},
        {"folder without slash is a file", "h/dir", "h/dir", "dir"},
        {"query keeps the extension", "h/page.asp?id=3", "h/page.asp_id=3.asp",
         "page.asp_id=3.asp"},
        {"style sheet with a version", "h/_static/pydoctheme.css?2022.1",
         "h/_static/pydoctheme.css_2022.1.css", "pydoctheme.css_2022.1.css"},
        {"query with an ampersand", "h/list.html?a=1&b=2", "h/list.html_a=1&b=2.html",
         "list.html_a=1&b=2.html"},
        {"query without extension", "h/search?q=a.b", "h/search_q=a.b", "search_q=a.b"},
        {"extension of the path only", "h/v1.2/run?x", "h/v1.2/run_x", "run_x"},
        {"empty query", "h/a.js?", "h/a.js_.js", "a.js_.js"},
        {"query naming a folder", "h/a.php?d=/x/", "h/a.php_d=/x/default.html", "default.html"},
        {"no name before the dot", "h/.htaccess?x", "h/.htaccess_x", ".htaccess_x"},
        {"odd characters are no extension", "h/a.c-s?x", "h/a.c-s_x", "a.c-s_x"},
        {"query with a slash", "h/view.html?path=/docs/guide", "h/view.html_path=/docs/guide.html",
         "guide.html"},
        {"nested path", "h/a/b/c.html", "h/a/b/c.html", "c.html"},
        {"backslash separates", "h/a\\b.html", "h/a/b.html", "b.html"},
        {"trailing backslash", "h/a\\", "h/a/default.html", "default.html"},
        {"unsafe characters", "h/x*y'z\"<>|.txt", "h/x_y_z____.txt", "x_y_z____.txt"},
        {"percent-20 is a space", "h/my%20file.html", "h/my file.html", "my file.html"},
        {"other escapes stay", "h/a%41%2Fb", "h/a%41%2Fb", "a%41%2Fb"},
        {"trailing colon", "h/a:", "h/a:default.html", "a:"},
        {"query with dot segments", "h/a.cgi?x=/../../y", "h/a.cgi_x=/__/__/y.cgi", "y.cgi"},
        {"query ending in dot dot", "h/a?x=/..", "h/a_x=/__", "__"},
        {"dot dot and an extension", "h/a.cgi?x=/..", "h/a.cgi_x=/...cgi", "...cgi"},
        {"letter case kept", "Host/Dir/Page.HTML", "Host/Dir/Page.HTML", "Page.HTML"},
        {"three dots are a name", "h/.../x", "h/.../x", "x"},
        {"dots inside names", "h/a..b/.c", "h/a..b/.c", ".c"},
        // Found by fuzzing: empty parts counted as folders made a base reference "//x".
        {"repeated separators", "h/dir///a//b", "h/dir/a/b", "b"},
        {"repeated at the end", "h/dir//\\", "h/dir/default.html", "default.html"},
    };
    // Both modes are checked on the same row. The plain name is the last part of the full one
    // except for the trailing colon, where "h/a:" gives "h/a:default.html" in full but "a:"
    // without folders.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeLocalName(c.hostAndPath, true), c.full);
        EXPECT_EQ(MakeLocalName(c.hostAndPath, false), c.plain);
    }
}

// The underscore that stands for a question mark is not escaped, so "h/page?a" and "h/page_a" meet
// in one file. With an extension they part: "h/page.asp?a" becomes "h/page.asp_a.asp", while
// "h/page.asp_a" has no query and stays as it is.
TEST(MakeLocalName, QuestionMarkAndUnderscoreShareAFileOnlyWithoutExtension) {
    EXPECT_EQ(MakeLocalName("h/page?a", true), MakeLocalName("h/page_a", true));
    EXPECT_EQ(MakeLocalName("h/page?a", false), MakeLocalName("h/page_a", false));
    EXPECT_NE(MakeLocalName("h/page.asp?a", true), MakeLocalName("h/page.asp_a", true));
}

// The default depends on the scheme, 80 without and 443 with secure, so the same port number can
// be silent in one row and spelled out in another. Port 0 means that none is known and adds
// nothing. Otherwise a plus sign and the number follow the host, which keeps two servers on one
// machine in separate folders.
TEST(LocalHostName, NamesThePortUnlessItIsTheDefault) {
    struct Case {
        const char* name;
        std::string host;
        std::uint16_t port;
        bool secure;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"http default", "h.example", 80, false, "h.example"},
        {"https default", "h.example", 443, true, "h.example"},
        {"http on another port", "127.0.0.1", 8080, false, "127.0.0.1+8080"},
        {"https on the http port", "h.example", 80, true, "h.example+80"},
        {"http on the https port", "h.example", 443, false, "h.example+443"},
        {"no port known", "h.example", 0, false, "h.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalHostName(c.host, c.port, c.secure), c.expected);
    }
    // The folder of a host with a port stays one folder below the save folder.
    EXPECT_EQ(MakeLocalName(LocalHostName("..", 81, false) + "/a", true), "..+81/a");
    // With the default port nothing is appended, so the host is a bare dot dot again and
    // MakeLocalName has to turn it into underscores. In the case before, the suffix already made
    // it an ordinary name.
    EXPECT_EQ(MakeLocalName(LocalHostName("..", 80, false) + "/a", true), "__/a");
}

// Without full paths the host and the folders are dropped, so both addresses end as index.html and
// would be saved over each other. With full paths the host folder keeps them apart.
TEST(MakeLocalName, WithoutFullPathsServersShareNames) {
    EXPECT_EQ(MakeLocalName("one.example/index.html", false),
              MakeLocalName("two.example/x/index.html", false));
    EXPECT_NE(MakeLocalName("one.example/index.html", true),
              MakeLocalName("two.example/x/index.html", true));
}

// A part made of just one or two dots has each dot replaced by an underscore, whether it is the
// host, a folder or the last name, and whichever separator surrounds it. The replacement of single
// characters counts first: in "h/..\0" the NUL becomes an underscore, the part is then the three
// characters ".._", and that is an ordinary name which can stay. The NUL rows give their length
// explicitly, because a string built from the bare literal would end at the NUL.
TEST(MakeLocalName, DefusesHostileHostsAndPaths) {
    const std::vector<NameCase> cases = {
        {"host is dot dot", "../x", "__/x", "x"},
        {"host is dot", "./x", "_/x", "x"},
        {"path climbs", "h/../../etc/passwd", "h/__/__/etc/passwd", "passwd"},
        {"path ends climbing", "h/..", "h/__", "__"},
        {"path ends at dot", "h/.", "h/_", "_"},
        {"backslash climbs", "h\\..\\..\\x", "h/__/__/x", "x"},
        {"mixed separators", "h/..\\../x", "h/__/__/x", "x"},
        {"NUL cuts nothing", std::string("h/a\0/../b", 9), "h/a_/__/b", "b"},
        {"NUL after dots", std::string("h/..\0", 5), "h/.._", ".._"},
        {"spaced dots from escapes", "h/%20../x", "h/ ../x", "x"},
        {"empty host", "/../x", "/__/x", "x"},
        {"only dots", "..", "__", "__"},
    };
    // An empty host leaves a leading slash in the full name. That is accepted here because
    // JoinLocalPath puts the folder in front of it.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MakeLocalName(c.hostAndPath, true), c.full);
        EXPECT_EQ(MakeLocalName(c.hostAndPath, false), c.plain);
    }
}

// Whatever bytes an address holds, the joined path stays below the save folder, names a file
// (never the folder itself) and holds no byte that would cut it short for the system.
TEST(MakeLocalName, NoAddressLeavesTheSaveFolder) {
    // The explicit length of 8 keeps the NUL and what follows it in the alphabet.
    const std::string alphabet(".\\/a\0:%2", 8);
    const fs::path folder = "/save/sites";
    std::string text;
    std::size_t checked = 0;
    // Every text of up to 5 characters over an alphabet chosen to build dot segments.
    std::vector<std::size_t> digits;
    for (std::size_t length = 0; length <= 5; ++length) {
        // The digits count like an odometer in base 8, the lowest place first, and each state
        // spells one text. For length 0 there are no digits, so the loop body runs once with the
        // empty text and then ends.
        digits.assign(length, 0);
        for (;;) {
            text.clear();
            for (std::size_t d : digits)
                text += alphabet[d];
            for (bool full : {true, false}) {
                std::string path = JoinLocalPath(folder.string(), MakeLocalName(text, full));
                // Normalizing resolves dot segments by text alone, without touching the disk, so
                // the save folder need not exist. Relative to the folder, a first part of ".."
                // would mean that the path left it, "." that it names the folder itself, and an
                // empty result that the two have nothing in common.
                fs::path normal = fs::path(path).lexically_normal();
                fs::path rel = normal.lexically_relative(folder);
                bool inside = !rel.empty() && rel != "." && *rel.begin() != "..";
                if (!inside || path.find('\0') != std::string::npos) {
                    ADD_FAILURE() << "address \"" << text << "\" full=" << full << " gives "
                                  << path;
                    // Stops at the first bad address, since one faulty rule would otherwise be
                    // reported thousands of times.
                    return;
                }
                ++checked;
            }
            std::size_t i = 0;
            // Adds one and carries: a digit that reaches the alphabet's size goes back to 0 and
            // the next one is raised. When the carry runs past the last digit, i equals length and
            // all texts of this length are done.
            while (i < length && ++digits[i] == alphabet.size())
                digits[i++] = 0;
            if (i == length)
                break;
        }
    }
    // Guards against loops that end early and so pass without testing much. The full count is 1 +
    // 8 + 64 + 512 + 4096 + 32768 = 37449 texts, twice for the two modes, which is 74898.
    EXPECT_GT(checked, 70000u);
}

// A slash is added only if the folder does not end in a separator, and backslashes in the folder
// become slashes. An empty folder turns into a dot, and this matters for a rooted name: "/x"
// becomes ".//x" and stays below the current folder instead of naming the root of the file system.
TEST(JoinLocalPath, AddsOneSeparator) {
    struct Case {
        const char* name;
        std::string folder, localName, expected;
    };
    const std::vector<Case> cases = {
        {"plain folder", "/s/sites", "h/a.html", "/s/sites/h/a.html"},
        {"folder ending in slash", "/s/sites/", "a.html", "/s/sites/a.html"},
        {"folder with backslashes", "\\s\\sites\\", "a.html", "/s/sites/a.html"},
        {"empty folder is the current one", "", "h/a.html", "./h/a.html"},
        {"empty folder with a rooted name", "", "/x", ".//x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JoinLocalPath(c.folder, c.localName), c.expected);
    }
}

// The text after the last separator is taken as a file name and not created. The result tells
// whether a folder was made, not whether the folder exists, so a caller must not read false as
// failure: the second call with the same folders returns it too.
TEST(CreateFolderPath, CreatesMissingFoldersOnly) {
    CTempDir dir;
    EXPECT_TRUE(CreateFolderPath(dir / "a/b/c/file.html"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(fs::exists(dir / "a/b/c/file.html"));
    EXPECT_FALSE(CreateFolderPath(dir / "a/b/c/other.html")) << "nothing was missing";
    // With a slash at the end there is no file name left over, so x itself is created as a folder.
    EXPECT_TRUE(CreateFolderPath(dir / "a/x/"));
    EXPECT_TRUE(fs::is_directory(dir / "a/x"));
}

// A colon has no meaning as a drive mark here, so "v:" becomes a folder of that name. The "f"
// after the last backslash counts as the file name and is left out.
TEST(CreateFolderPath, BackslashesSeparateAndColonsAreOrdinary) {
    CTempDir dir;
    EXPECT_TRUE(CreateFolderPath(dir.Path() + "\\w\\v:\\f"));
    EXPECT_TRUE(fs::is_directory(dir / "w/v:"));
}

// A regular file where a folder is needed makes the call fail, and the file must not be removed or
// replaced to make room.
TEST(CreateFolderPath, FileInTheWayIsNotAFolder) {
    CTempDir dir;
    WriteFileBytes(dir / "plain", "x");
    EXPECT_FALSE(CreateFolderPath(dir / "plain/sub/f"));
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// The text is changed in place. Trimming comes before the mapping, as the first row shows: the
// question mark at the end of "Intro: why?" becomes a space, and this space is still there in the
// result. A title of white space alone ends up empty, which CreateInternetShortcut refuses as a
// name, so a caller needs a fallback.
TEST(MakeFileNameFromTitle, ReplacesWhatNamesCannotHold) {
    struct Case {
        const char* name;
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"colon and question mark", "Intro: why?", "Intro; why "},
        {"trimmed", " \t Home page \r\n", "Home page"},
        {"every mapped character", "\"*/\\:<>?|", "'x--;{} !"},
        {"apostrophe stays", "It's", "It's"},
        {"white space only", "  \t ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.in;
        MakeFileNameFromTitle(text);
        EXPECT_EQ(text, c.out);
    }
}

// The missing folders are made on the way, ".url" is added to the title, and both lines end in CR
// LF whatever the platform.
TEST(CreateInternetShortcut, WritesTheIniText) {
    CTempDir dir;
    ASSERT_TRUE(CreateInternetShortcut(dir / "new/folder", "Home", "/s/h/default.html"));
    EXPECT_EQ(ReadFileBytes(dir / "new/folder/Home.url"),
              "[InternetShortcut]\r\nURL=/s/h/default.html\r\n");
    // Nothing but the shortcut is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "new/folder"), fs::directory_iterator()),
              1);
}

// The old content is longer than the new one so that a write without truncation would show as a
// leftover tail.
TEST(CreateInternetShortcut, ReplacesAnExistingFileAndNotWhatALinkPointsTo) {
    CTempDir dir;
    WriteFileBytes(dir / "Home.url", "old content that is longer than the new one ............");
    ASSERT_TRUE(CreateInternetShortcut(dir.Path(), "Home", "a"));
    EXPECT_EQ(ReadFileBytes(dir / "Home.url"), "[InternetShortcut]\r\nURL=a\r\n");

    // A link that already has the shortcut's name is replaced as a directory entry. Writing
    // through it would change the file it points to, which may lie anywhere.
    WriteFileBytes(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", dir / "Linked.url");
    ASSERT_TRUE(CreateInternetShortcut(dir.Path(), "Linked", "b"));
    EXPECT_EQ(ReadFileBytes(dir / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "Linked.url"));
}

// Separators in the title would put the file into another folder, and a line break in the target
// would start a second key in the INI text. The title of 300 characters is longer than the 255
// bytes that common file systems allow for a name.
TEST(CreateInternetShortcut, FalseWhenItCannotBeWritten) {
    CTempDir dir;
    WriteFileBytes(dir / "plain", "x");
    struct Case {
        const char* name;
        std::string folder, title, target;
    };
    const std::vector<Case> cases = {
        {"folder is a file", dir / "plain", "Home", "t"},
        {"name with a separator", dir.Path(), "../escape", "t"},
        {"name with a backslash", dir.Path(), "a\\b", "t"},
        {"name with a NUL", dir.Path(), std::string("a\0b", 3), "t"},
        {"empty name", dir.Path(), "", "t"},
        {"target forging a key", dir.Path(), "Home", "t\r\nIconFile=/x"},
        {"name too long", dir.Path(), std::string(300, 'n'), "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CreateInternetShortcut(c.folder, c.title, c.target));
    }
    // A false result alone does not prove that nothing was written, so the places where a file
    // could have appeared are looked at as well. Home is the title used with the target that holds
    // line breaks.
    EXPECT_FALSE(fs::exists(dir.Path() + "/../escape.url"));
    EXPECT_FALSE(fs::exists(dir / "Home.url"));
}

// The kind of shortcut is found from the file itself: INI text, a desktop entry or a symbolic
// link. The files written here differ from what CreateInternetShortcut produces, so the reader is
// tested on more than its own writer's output.
TEST(ResolveShortcut, GivesWhatEachKindStandsFor) {
    CTempDir dir;
    WriteFileBytes(dir / "target.html", "page");
    ASSERT_TRUE(CreateInternetShortcut(dir.Path(), "Written", "http://h/written"));
    // BASEURL ends in the wanted key's name and comes first, in another section, so a plain search
    // for "URL=" would find the wrong value.
    WriteFileBytes(dir / "windows.url",
                   "[DEFAULT]\r\nBASEURL=http://h/base\r\n[InternetShortcut]\r\nIDList=\r\n"
                   "URL=http://h/page?a=1\r\nIconIndex=0\r\n");
    // Starts with a UTF-8 byte order mark, which has to be skipped before the section name can
    // match. The spaces around the equals sign and at the end of the value do not belong to the
    // address.
    WriteFileBytes(dir / "cased.url", "\xEF\xBB\xBF[internetshortcut]\nurl = http://h/cased \n");
    // In a desktop entry the two characters backslash and s stand for a space, so the expected
    // address has "desk top".
    WriteFileBytes(dir / "link.desktop",
                   "[Desktop Entry]\nName=Site\nType=Link\nURL=http://h/desk\\stop\n");
    WriteFileBytes(dir / "kde.desktop", "[Desktop Entry]\nType=Link\nURL[$e]=http://h/kde\n");
    // The text of this link is relative and is resolved against the folder of the link, not the
    // current folder of the process. An existing target is expected as a canonical path; the
    // dangling link below gives its folder joined with the text, as there is no file to
    // canonicalize.
    fs::create_symlink("target.html", dir / "relative-link");
    fs::create_symlink("missing.html", dir / "dangling-link");

    struct Case {
        const char* name;
        std::string file, expected;
    };
    const std::vector<Case> cases = {
        {"written by us", dir / "Written.url", "http://h/written"},
        {"shortcut with more keys", dir / "windows.url", "http://h/page?a=1"},
        {"names in any case", dir / "cased.url", "http://h/cased"},
        {"desktop link", dir / "link.desktop", "http://h/desk top"},
        {"desktop link, expandable key", dir / "kde.desktop", "http://h/kde"},
        {"symbolic link", dir / "relative-link", fs::canonical(dir / "target.html").string()},
        {"dangling symbolic link", dir / "dangling-link", dir / "missing.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target;
        EXPECT_TRUE(ResolveShortcut(c.file, target));
        EXPECT_EQ(target, c.expected);
    }
}

// Each file misses one condition: no section at all, a desktop entry of another type, an empty
// address, or an address in a foreign section. A folder and a missing file fail the same way.
TEST(ResolveShortcut, FalseForFilesThatAreNoShortcut) {
    CTempDir dir;
    WriteFileBytes(dir / "page.html", "<html>URL=http://h/not</html>");
    WriteFileBytes(dir / "app.desktop", "[Desktop Entry]\nType=Application\nURL=http://h/app\n");
    WriteFileBytes(dir / "empty.url", "[InternetShortcut]\nURL=\n");
    WriteFileBytes(dir / "other.url", "[Other]\nURL=http://h/other\n[InternetShortcut]\nX=1\n");
    fs::create_directory(dir / "folder");
    for (const char* name :
         {"page.html", "app.desktop", "empty.url", "other.url", "folder", "missing.url"}) {
        SCOPED_TRACE(name);
        // The output must stay untouched on failure, so a caller can keep its own path there and
        // use it whatever the result.
        std::string target = "unchanged";
        EXPECT_FALSE(ResolveShortcut(dir / name, target));
        EXPECT_EQ(target, "unchanged");
    }
}

// Covers what may stand at the alias's place beforehand: nothing, an earlier link, or a file with
// content. The first two are filled or replaced, the last makes the call fail.
TEST(CreateLocalAlias, LinksMissingNamesAndEarlierAliasesOnly) {
    CTempDir dir;
    const std::string target = dir / "site/new/page.html";
    WriteFileBytes(target, "object");
    WriteFileBytes(dir / "site/other.html", "another object");

    ASSERT_TRUE(CreateLocalAlias(dir / "site/old/deep/page.html", target, false));
    // From site/old/deep two steps up lead to site, and from there new/page.html is the target.
    EXPECT_EQ(fs::read_symlink(dir / "site/old/deep/page.html"), "../../new/page.html")
        << "relative, so the copy can move";
    EXPECT_EQ(ReadFileBytes(dir / "site/old/deep/page.html"), "object");

    // This link dangles, so a check that follows links would take the name for free, and creating
    // the new link would then fail because the entry exists.
    fs::create_symlink("elsewhere.html", dir / "site/stale.html");
    EXPECT_TRUE(CreateLocalAlias(dir / "site/stale.html", target, false))
        << "an earlier alias is replaced";
    EXPECT_EQ(ReadFileBytes(dir / "site/stale.html"), "object");

    EXPECT_FALSE(CreateLocalAlias(dir / "site/other.html", target, false))
        << "a file is never replaced";
    EXPECT_EQ(ReadFileBytes(dir / "site/other.html"), "another object");
    // An alias for itself would replace the page with a link to its own name.
    EXPECT_FALSE(CreateLocalAlias(target, target, false));

    RemoveLocalAlias(dir / "site/stale.html");
    // symlink_status looks at the entry itself. A plain exists would follow a link and also report
    // false for one that is still there but dangles.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "site/stale.html")));
    RemoveLocalAlias(dir / "site/other.html");
    EXPECT_TRUE(FileExists(dir / "site/other.html")) << "only aliases are removed";
}

// With the last argument true, the target is treated as a page with relative addresses. A link is
// then good only inside the target's own folder; elsewhere a small page sends the browser on, and
// the relative addresses resolve where the target really is.
TEST(CreateLocalAlias, APageInAnotherFolderForwardsInsteadOfLinking) {
    CTempDir dir;
    const std::string target = dir / "site/docs/default.html";
    WriteFileBytes(target, "<a href=\"x.html\">x</a>");
    // Through a link, x.html would resolve in moved/, where there is none.
    ASSERT_TRUE(CreateLocalAlias(dir / "site/moved/page.html", target, true));
    EXPECT_FALSE(fs::is_symlink(dir / "site/moved/page.html"));
    std::string forward = ReadFileBytes(dir / "site/moved/page.html");
    // The address in the page is relative to the alias's folder, so the saved site can be moved as
    // a whole.
    EXPECT_NE(forward.find("<meta http-equiv=\"refresh\" content=\"0; url=../docs/default.html\">"),
              std::string::npos)
        << forward;
    EXPECT_TRUE(CreateLocalAlias(dir / "site/moved/page.html", target, true))
        << "an earlier forwarding page is replaced";
    ASSERT_TRUE(CreateLocalAlias(dir / "site/docs/alias.html", target, true));
    EXPECT_TRUE(fs::is_symlink(dir / "site/docs/alias.html")) << "same folder: a link will do";
    // IsLocalAlias has to know both forms. The forwarding page is a regular file like any saved
    // page, so the file type alone cannot tell it from the target, for which the answer must be
    // false.
    EXPECT_TRUE(IsLocalAlias(dir / "site/moved/page.html"));
    EXPECT_TRUE(IsLocalAlias(dir / "site/docs/alias.html"));
    EXPECT_FALSE(IsLocalAlias(target));
    EXPECT_FALSE(IsLocalAlias(dir / "site/missing.html"));
}

// With a root given, the folders below it are checked for links, since a path that looks inside
// the save folder can lead out through one. Creating, testing and removing all have to refuse such
// a path.
TEST(CreateLocalAlias, BelowARootNoFolderLinkIsFollowed) {
    CTempDir dir;
    const std::string root = dir / "save";
    fs::create_directories(root + "/site");
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", root + "/site/linked");
    // A link that would count as an alias if it were reached. Without it, the test and removal
    // through the linked folder would have nothing to find and would pass for the wrong reason.
    fs::create_symlink("elsewhere", dir / "outside/old.html");
    const std::string target = root + "/site/new.html";
    WriteFileBytes(target, "<html>new</html>");

    EXPECT_FALSE(CreateLocalAlias(root + "/site/linked/alias.html", target, false, root));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "outside/alias.html")));
    EXPECT_FALSE(IsLocalAlias(root + "/site/linked/old.html", root));
    RemoveLocalAlias(root + "/site/linked/old.html", root);
    EXPECT_TRUE(fs::is_symlink(dir / "outside/old.html")) << "nothing removed outside";
    // The same root with an ordinary path still works, which shows that the refusals above come
    // from the linked folder and not from the root argument.
    EXPECT_TRUE(CreateLocalAlias(root + "/site/alias.html", target, false, root));
    EXPECT_TRUE(IsLocalAlias(root + "/site/alias.html", root));
    EXPECT_EQ(ReadFileBytes(root + "/site/alias.html"), "<html>new</html>");
}

}  // namespace
