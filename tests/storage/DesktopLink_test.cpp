/*
 * Checks the link entries that CreateDesktopLink writes, first as exact bytes and then by giving
 * the file to ResolveShortcut, which must return the same address. The tests work in temporary
 * folders and cover address escaping, relative targets, escaping of the shown name, and the names
 * and targets that are refused. Where the build defines a validator command, written entries are
 * run through it as well.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/LocalPath.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The desktop's own checker, when the machine has it: a file manager reads what passes it.
void ExpectValidEntry(const std::string& file) {
#ifdef SG_DESKTOP_FILE_VALIDATE
    // Single quotes carry spaces and line breaks in the file name through the shell. A single
    // quote in the name would end the quoting, so the titles used here must not contain one.
    std::string command = std::string(SG_DESKTOP_FILE_VALIDATE) + " '" + file + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << file;
#else
    (void)file;
#endif
}

TEST(CreateDesktopLink, WritesALinkEntryToTheCopysFileAddress) {
    CTempDir dir;
    // The space, '#' and '%' must become %20, %23 and %25: a bare '#' would start a fragment, and
    // a bare '%' would read as the start of an escape.
    const std::string page = dir / "h/a b#c%d.html";
    ASSERT_TRUE(CreateDesktopLink(dir / "new/folder", "Riverside Garden Club", page));
    const std::string file = dir / "new/folder/Riverside Garden Club.desktop";
    // The temporary folder's own path goes in unescaped, so this comparison relies on it holding
    // no character that needs escaping.
    const std::string url = "file://" + fs::path(dir.Path()).lexically_normal().string() +
                            "/h/a%20b%23c%25d.html";
    EXPECT_EQ(ReadFileBytes(file),
              "[Desktop Entry]\nType=Link\nName=Riverside Garden Club\nIcon=text-html\nURL=" +
                  url + "\n");
    ExpectValidEntry(file);
    // Dropped on the window, it gives back the copy's address.
    std::string target;
    ASSERT_TRUE(ResolveShortcut(file, target));
    EXPECT_EQ(target, url);
    // Nothing but the link is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "new/folder"), fs::directory_iterator()),
              1);
}

TEST(CreateDesktopLink, ARelativePathIsMadeAbsoluteAndBackslashesAreSeparators) {
    CTempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    bool written = CreateDesktopLink("out", "Home", "sites\\h\\..\\h\\default.html");
    // The working directory belongs to the whole process, so it is put back before an assertion
    // can leave the test.
    fs::current_path(before);
    ASSERT_TRUE(written);
    std::string target;
    ASSERT_TRUE(ResolveShortcut(dir / "out/Home.desktop", target));
    EXPECT_EQ(target, "file://" + fs::path(dir.Path()).lexically_normal().string() +
                          "/sites/h/default.html");
}

TEST(CreateDesktopLink, TheShownNameIsEscapedAndAlwaysUtf8) {
    CTempDir dir;
    struct Case {
        const char* name;
        std::string title, shown;
    };
    // A line break turns into a backslash and a letter, which keeps the value on its one line. E9
    // and FC alone are not valid UTF-8 and each becomes U+FFFD. The control-byte literal is split
    // because "\x01b" would be read as the single escape 0x1B.
    const std::vector<Case> cases = {
        {"line breaks and a tab", "One\nTwo\r\tThree", "One\\nTwo\\r\\tThree"},
        {"a forged key stays in the name", "Home\n[Desktop Entry]\nExec=rm -rf ~",
         "Home\\n[Desktop Entry]\\nExec=rm -rf ~"},
        {"Latin-1 bytes", "Caf\xE9 \xFC", "Caf\xEF\xBF\xBD \xEF\xBF\xBD"},
        {"UTF-8 kept", "Caf\xC3\xA9 \xE2\x80\x94 menu", "Caf\xC3\xA9 \xE2\x80\x94 menu"},
        {"other control bytes", std::string("a\x01" "b\x7F" "c"), "a b c"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir / std::to_string(n++);
        ASSERT_TRUE(CreateDesktopLink(folder, c.title, dir / "page.html"));
        // The file name carries the raw title, line breaks included; the escaping applies to the
        // Name value inside the file.
        const std::string file = folder + "/" + c.title + ".desktop";
        const std::string text = ReadFileBytes(file);
        EXPECT_NE(text.find("\nName=" + c.shown + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\nExec="), std::string::npos) << text;
        // Exactly the five lines, whatever the title held.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
        ExpectValidEntry(file);
    }
}

TEST(CreateDesktopLink, ReplacesAFileOrALinkAndRefusesWhatCannotBeAName) {
    CTempDir dir;
    // Opening "Linked.desktop" for writing would follow the link and overwrite this file, so the
    // link itself has to give way.
    WriteFileBytes(dir / "victim", "keep");
    fs::create_symlink(dir / "victim", dir / "Linked.desktop");
    ASSERT_TRUE(CreateDesktopLink(dir.Path(), "Linked", "p.html"));
    EXPECT_EQ(ReadFileBytes(dir / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "Linked.desktop"));

    WriteFileBytes(dir / "plain", "x");
    struct Case {
        const char* name;
        std::string folder, title, target;
    };
    // The NUL target needs its explicit length, or the string would end after "t". A name of 300
    // bytes exceeds the usual limit of 255.
    const std::vector<Case> cases = {
        {"folder is a file", dir / "plain", "Home", "t"},
        {"name with a separator", dir.Path(), "../escape", "t"},
        {"name with a backslash", dir.Path(), "a\\b", "t"},
        {"empty name", dir.Path(), "", "t"},
        {"target with a NUL", dir.Path(), "Home", std::string("t\0x", 3)},
        {"name too long", dir.Path(), std::string(300, 'n'), "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CreateDesktopLink(c.folder, c.title, c.target));
    }
    // A refused call must leave nothing behind, neither one level up nor under the valid name
    // "Home" used with the bad folder and the bad target.
    EXPECT_FALSE(fs::exists(dir.Path() + "/../escape.desktop"));
    EXPECT_FALSE(fs::exists(dir / "Home.desktop"));
}

}  // namespace
