/*
 * Exercises the settings store through its file: values go in by section and name, and come back
 * by kind, as text, integers or bytes, or as listings. The fixture gives each test its own
 * temporary folder, set before the body runs, because the folder is state shared by the store's
 * free functions. Most tests write through the store's setters and read back, while those on
 * hand-edited or unparsable input put raw text in the file first.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store::SetFolder(m_dir.Path()); }
    void TearDown() override { store::SetFolder(""); }

    // Replaces the store's file with hand-written text, as a user's editor would.
    void WriteStoreFile(const std::string& text) { WriteFileBytes(store::GetFilePath(), text); }

    CTempDir m_dir;
};

TEST_F(SettingsStoreTest, FollowsTheChosenFolder) {
    // The store adds its own subfolder to the path given to SetFolder, so GetFolder returns that
    // subfolder and not the path that was passed in.
    EXPECT_EQ(store::GetFilePath(), m_dir.Path() + "/Quillfen/Sitegarner.ini");
    EXPECT_EQ(store::GetFolder(), m_dir.Path() + "/Quillfen");
    store::SetString("General", "Sound File", "ping.wav");
    EXPECT_TRUE(FileExists(store::GetFilePath()));
}

TEST_F(SettingsStoreTest, ValuesKeepTheirKind) {
    // The explicit length of 9 (two control bytes, six letters, 0xFF) is needed because the text
    // starts with a zero byte; without it the string would be built empty.
    const std::string bytes("\x00\x01sealed\xff", 9);
    store::SetString("General", "Text", "plain");
    store::SetInt("General", "Number", -42);
    store::SetBytes("General", "Binary", bytes);

    EXPECT_EQ(store::GetKind("General", "Text"), store::ValueKind::String);
    // Integers are stored as text, so GetKind can't tell -42 set by SetInt from the same digits
    // set by SetString.
    EXPECT_EQ(store::GetKind("General", "Number"), store::ValueKind::String);
    EXPECT_EQ(store::GetKind("General", "Binary"), store::ValueKind::Bytes);
    EXPECT_EQ(store::GetKind("General", "Absent"), store::ValueKind::Missing);

    EXPECT_EQ(store::GetString("General", "Text"), "plain");
    EXPECT_EQ(store::GetInt("General", "Number"), -42);
    EXPECT_EQ(store::GetBytes("General", "Binary"), bytes);
    // Kinds are not mixed up: bytes are no text and text is no bytes.
    EXPECT_EQ(store::GetString("General", "Binary"), std::nullopt);
    EXPECT_EQ(store::GetBytes("General", "Text"), std::nullopt);
}

TEST_F(SettingsStoreTest, TextsThatTheFileFormatTreatsSpecially) {
    // Each of these resembles file syntax, such as a list, a typed value, a comment or quoting.
    // They must come back unchanged and still count as String, even "@ByteArray(x)", which looks
    // like stored bytes.
    const char* texts[] = {"1, 2, 3", "@ByteArray(x)", "a=b;c", "\"quoted\"", "tab\there", "ünï"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        store::SetString("Window", "Position", text);
        EXPECT_EQ(store::GetKind("Window", "Position"), store::ValueKind::String);
        EXPECT_EQ(store::GetString("Window", "Position"), text);
    }
}

TEST_F(SettingsStoreTest, HandEditedFileIsRead) {
    WriteStoreFile(
        "[General]\n"
        "Unquoted=1, 2, 3\n"
        "[Window]\n"
        "Odd=@Point(1 2)\n");
    EXPECT_TRUE(store::IsReadable());
    // "[General]" in the file is the top level; "General" values live in "[%General]".
    EXPECT_EQ(store::GetString("", "Unquoted"), "1, 2, 3");
    EXPECT_EQ(store::GetKind("Window", "Odd"), store::ValueKind::Other);
}

TEST_F(SettingsStoreTest, IntegersMustBeWholeNumbers) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<int> expected;
    };
    // A leading sign is accepted, but the whole text must be a number that fits an int: "12abc"
    // isn't read as 12, and 99999999999 is above 2147483647, so both give nullopt.
    const Case cases[] = {
        {"plain", "1800", 1800},
        {"negative", "-3", -3},
        {"plus sign", "+7", 7},
        {"trailing letters", "12abc", std::nullopt},
        {"letters", "many", std::nullopt},
        {"empty", "", std::nullopt},
        {"too large", "99999999999", std::nullopt},
        {"fraction", "1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::SetString("General", "Threads", c.text);
        EXPECT_EQ(store::GetInt("General", "Threads"), c.expected);
    }
    store::Remove("General", "Threads");
    // An absent value gives the same nullopt as malformed text; a caller that must tell them apart
    // needs GetKind, which reports Missing.
    EXPECT_EQ(store::GetInt("General", "Threads"), std::nullopt);
}

TEST_F(SettingsStoreTest, NamesAreKeptExactly) {
    // Saved filters and column widths are named by the user's own texts.
    const std::string names[] = {"a/b", "back\\slash", "100%", "%2F", "with space", "Ünicode"};
    for (const std::string& name : names)
        store::SetString("Saved Filters", name, "v:" + name);
    auto values = store::ListValues("Saved Filters");
    // With the loop below finding each of the six names, the equal count also rules out extra
    // entries.
    ASSERT_EQ(values.size(), std::size(names));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(store::GetString("Saved Filters", name), "v:" + name);
        bool listed = false;
        for (auto& [listedName, value] : values)
            listed |= listedName == name && value == "v:" + name;
        EXPECT_TRUE(listed);
    }
    // A slash separates nested sections in a section path, but in a value name it is plain text,
    // so "a/b" must not create a section "a".
    EXPECT_TRUE(store::ListSections("Saved Filters").empty());
}

TEST_F(SettingsStoreTest, NumberedValuesListInNumericOrder) {
    // Written out of order on purpose. Sorting as text would put "10" and "11" before "2"; the
    // listing compares numbers by value and puts "name" after them.
    for (int i : {10, 2, 0, 1, 11})
        store::SetString("URL History", std::to_string(i), "u" + std::to_string(i));
    store::SetString("URL History", "name", "n");
    std::vector<std::string> order;
    for (auto& [name, value] : store::ListValues("URL History"))
        order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "2", "10", "11", "name"}));
}

TEST_F(SettingsStoreTest, SectionsAreRemovedWithEverythingBelow) {
    store::SetString("Tree", "top", "1");
    store::SetString("Tree/Branch", "mid", "2");
    store::SetString("Tree/Branch/Leaf", "low", "3");
    // Shares the prefix "Tree" without being below it, so removal must match whole path parts and
    // not leading characters.
    store::SetString("Treehouse", "kept", "4");
    // Just the direct child is listed; "Leaf" sits one level deeper and does not appear.
    EXPECT_EQ(store::ListSections("Tree"), std::vector<std::string>{"Branch"});
    EXPECT_TRUE(store::SectionExists("Tree/Branch/Leaf"));

    store::RemoveSection("Tree");
    EXPECT_FALSE(store::SectionExists("Tree"));
    EXPECT_FALSE(store::SectionExists("Tree/Branch/Leaf"));
    EXPECT_EQ(store::GetString("Treehouse", "kept"), "4");

    store::RemoveSection("");
    EXPECT_FALSE(store::SectionExists("Treehouse"));
    EXPECT_TRUE(store::ListSections("").empty());
}

TEST_F(SettingsStoreTest, UnparsableFileIsReported) {
    EXPECT_TRUE(store::IsReadable()) << "a missing file is an empty store";
    // The first two lines are well formed, so the last one alone makes the file unreadable.
    WriteStoreFile("[%General]\nThreads=3\nthis line has no equals sign\n");
    EXPECT_FALSE(store::IsReadable());
}

}  // namespace
