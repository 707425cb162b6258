// The text form of filters: each entry, whole trees, and texts that are not well formed.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/MessageBox.h"
#include "engine/filters/CFilter.h"
#include "platform/LocalDate.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

namespace {

// A filter of the type read from an entry, below a root so that it writes its type prefix.
struct CRead {
    CNoFilter root;
    CFilter* filter = nullptr;
    bool ok = false;
};

// Takes the entry without its type prefix, as FromText expects it: "3;1" for a depth filter, not
// "6;3;1". The filter stays below read.root even when reading fails, so a caller can look at the
// values it was left with. read.filter points into that tree and is good only as long as read is.
void ReadEntry(CRead& read, int type, const std::string& entry) {
    read.filter = read.root.AddFilter(type);
    read.ok = read.filter->FromText(entry);
}

TEST(FilterText, EachTypeWritesItsEntry) {
    struct Case {
        const char* name;
        std::function<void(CFilter&)> setUp;
        int type;
        const char* entry;
    };
    // An empty setUp leaves the filter as AddFilter made it, so those rows pin the default values,
    // such as 20 for type 7. 3000000000 is above 2147483647 and shows that the limit is not
    // written as a signed 32-bit number; 43000.1234567 shows rounding to six decimals.
    const Case cases[] = {
        {"no filter", {}, 0, "0;"},
        {"size", [](CFilter& f) { static_cast<CObjectSizeFilter&>(f).m_nLimit = 51200; }, 1,
         "1;1,51200"},
        {"size above 31 bits",
         [](CFilter& f) {
             static_cast<CObjectSizeFilter&>(f).m_bSmaller = false;
             static_cast<CObjectSizeFilter&>(f).m_nLimit = 3000000000u;
         },
         1, "1;0,3000000000"},
        {"date", [](CFilter& f) { static_cast<CLastChangeFilter&>(f).SetDate(36700.5); }, 2,
         "2;0,36700.500000"},
        {"date before, six decimals",
         [](CFilter& f) {
             static_cast<CLastChangeFilter&>(f).SetDate(43000.1234567);
             static_cast<CLastChangeFilter&>(f).m_bBefore = true;
         },
         2, "2;1,43000.123457"},
        {"html only", {}, 3, "3;1"},
        {"binary only", [](CFilter& f) { static_cast<CObjectTypeFilter&>(f).m_bHtmlOnly = false; },
         3, "3;0"},
        {"mime",
         [](CFilter& f) { static_cast<CMimeTypeFilter&>(f).m_strTypes = "text/html;image/gif"; }, 4,
         "4;text/html;image/gif"},
        {"url words",
         [](CFilter& f) {
             static_cast<CUrlFilter&>(f).m_words = {"cgi", "search"};
         },
         5, "5;1;cgi,search"},
        {"url, nothing escaped",
         [](CFilter& f) {
             // Two words go out as "a,b,{c}", the same text that three words would give. Nothing
             // marks a comma or brace inside a word, so such words do not survive writing and
             // reading.
             static_cast<CUrlFilter&>(f).m_words = {"a,b", "{c}"};
         },
         5, "5;1;a,b,{c}"},
        {"depth", [](CFilter& f) { static_cast<CDepthFilter&>(f).m_nLimit = 3; }, 6, "6;3;1"},
        {"negative depth",
         [](CFilter& f) {
             static_cast<CDepthFilter&>(f).m_nLimit = -3;
             static_cast<CDepthFilter&>(f).m_bNoMoreThan = false;
         },
         6, "6;-3;0"},
        {"download time", {}, 7, "7;20"},
        {"extensions",
         [](CFilter& f) {
             static_cast<CFileExtensionFilter&>(f).m_bExclude = false;
             static_cast<CFileExtensionFilter&>(f).m_words = {".gif", ".jpg"};
         },
         8, "8;0;.gif,.jpg"},
        {"servers", {}, 9, "9;0;1"},
        {"days", {}, 10, "10;7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNoFilter root;
        CFilter* filter = root.AddFilter(c.type);
        // Calling an empty std::function throws, so rows without a setUp have to be skipped here.
        if (c.setUp)
            c.setUp(*filter);
        EXPECT_EQ(filter->ToText(), c.entry);
    }
    CNoFilter root;
    EXPECT_EQ(root.ToText(), "") << "the root has no type prefix";
    EXPECT_EQ(root.ToTreeText(), "") << "a root without children";
}

TEST(FilterText, EachTypeReadsItsEntry) {
    struct Case {
        const char* name;
        int type;
        const char* entry;
        bool ok;
        const char* written;  // the entry written back
    };
    // The types differ in what a failed read leaves behind. A size entry that fails ends as 0,0
    // even if its first number was good; a depth entry keeps the limit it got, so "3" gives 3 with
    // the default flag; days keep their default 7, while a time without digits is accepted as 0. A
    // negative size wraps by 2^32: 4294967296 - 1294967296 = 3000000000. A null in the last column
    // means that the written form is not compared.
    const Case cases[] = {
        {"nothing to read", 0, "anything", true, "0;"},
        {"size", 1, "1,51200", true, "1;1,51200"},
        {"size, white space before numbers", 1, " 0, 7", true, "1;0,7"},
        {"size, space before the comma", 1, "1 ,7", false, "1;0,0"},
        {"size, one number", 1, "1", false, "1;0,0"},
        {"size, none", 1, "x", false, "1;0,0"},
        {"size, negative as written by 32-bit longs", 1, "0,-1294967296", true, "1;0,3000000000"},
        {"date", 2, "0,36700.500000", true, "2;0,36700.500000"},
        {"date, fewer decimals", 2, "1,36700.5", true, "2;1,36700.500000"},
        {"date, flag only", 2, "1", false, nullptr},
        {"date, not a number", 2, "1,abc", false, nullptr},
        {"date, not a date", 2, "0,nan", false, nullptr},
        {"date, out of the calendar", 2, "0,1e9", false, nullptr},
        {"html only", 3, "0", true, "3;0"},
        {"html only, no number", 3, "", true, "3;0"},
        {"html only, number then text", 3, "7x", true, "3;1"},
        {"mime", 4, "text/html;image/gif", true, "4;text/html;image/gif"},
        {"mime, empty", 4, "", true, "4;"},
        {"url, empty word kept", 5, "1;a,,b", true, "5;1;a,,b"},
        {"url, trailing comma", 5, "1;a,b,", true, "5;1;a,b"},
        {"url, no flag", 5, "a", true, "5;1;a"},
        {"url, include", 5, "0;x", true, "5;0;x"},
        {"url, no words", 5, "1;", true, "5;1;"},
        {"url, empty flag", 5, ";a", true, "5;0;a"},
        {"depth", 6, "3;1", true, "6;3;1"},
        {"depth, limit only", 6, "3", false, "6;3;1"},
        {"depth, no limit", 6, "x;0", false, "6;0;1"},
        {"depth, negative", 6, "-2;0", true, "6;-2;0"},
        {"depth, too large", 6, "99999999999;1", true, "6;2147483647;1"},
        {"time", 7, "45", true, "7;45"},
        {"time, none", 7, "abc", true, "7;0"},
        {"extensions", 8, "0;.gif,.jpg", true, "8;0;.gif,.jpg"},
        {"servers", 9, "2;0", true, "9;2;0"},
        {"days", 10, "30", true, "10;30"},
        {"days, none", 10, "x", false, "10;7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRead read;
        ReadEntry(read, c.type, c.entry);
        EXPECT_EQ(read.ok, c.ok);
        if (c.written) {
            EXPECT_EQ(read.filter->ToText(), c.written);
        }
    }

    // What a date entry that cannot be read keeps.
    CRead flagOnly;
    // The flag is stored before the date is parsed, so a bad date still changes the filter. The
    // table cannot show this, since its rows for unreadable dates compare no written text.
    ReadEntry(flagOnly, 2, "1,abc");
    EXPECT_TRUE(static_cast<CLastChangeFilter*>(flagOnly.filter)->m_bBefore) << "the flag read";
    CRead noon;
    ReadEntry(noon, 2, "0,36700.500000");
    EXPECT_DOUBLE_EQ(static_cast<CLastChangeFilter*>(noon.filter)->GetDate(), 36700.5);
    // Words read are added to those a filter has.
    CUrlFilter url;
    // FromText appends to the word list instead of replacing it, so a filter that is to hold just
    // the words of an entry must be new or emptied first.
    url.m_words = {"x"};
    url.FromText("1;y");
    EXPECT_EQ(url.m_words, (std::vector<std::string>{"x", "y"}));
}

TEST(FilterText, NumbersIgnoreTheProcessLocale) {
    // A locale with a decimal comma would break the date entry's "%d,%f".
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    std::string saved = previous ? previous : "C";
    // The French locale is tried only when the German one is not installed. A failed setlocale
    // changes nothing, so skipping the test needs no restore.
    bool changed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                   std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    if (!changed)
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    CNoFilter root;
    auto* date = static_cast<CLastChangeFilter*>(root.AddFilter(2));
    date->SetDate(36700.25);
    std::string entry = date->ToText();
    CRead read;
    // substr(2) drops the "2;" prefix, which FromText does not take.
    ReadEntry(read, 2, entry.substr(2));
    // The locale belongs to the whole process. Writing and reading are both done by now, so it
    // goes back before the results are checked.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(entry, "2;0,36700.250000");
    EXPECT_TRUE(read.ok);
}

// One text for ReplaceFilterTree: whole is the result it must return, written is what the tree
// gives back afterwards. The two are independent, because a text that is not read whole can still
// leave filters in the tree.
struct TreeCase {
    const char* name;
    std::string text;
    std::string written;  // the tree text of what was read
    bool whole;
};

TEST(FilterText, TreesReadAsTheReadingRulesSay) {
    // In "{6;3}{5;1;cgi}" the depth entry fails before its closing brace is consumed; the root
    // then takes that brace as its own end and never reaches the second filter. An unknown type
    // makes no node, so its brace ends the parent's list likewise. An entry with no brace after it
    // counts as empty, which is why "{6;3;1" gives limit 0 and not 3. A type without digits
    // becomes 0. Siblings are sorted while they still have default values, and of two equal ones
    // the later comes first, hence b before a.
    const TreeCase cases[] = {
        {"empty", "", "", true},
        {"child below child", "{6;3;1{5;1;cgi}}", "{6;3;1{5;1;cgi}}", true},
        {"two children", "{6;3;1{5;1;cgi}}{4;text/html}", "{6;3;1{5;1;cgi}}{4;text/html}", true},
        {"unknown type ends the root's list", "{12;x}{6;3;1}", "", false},
        {"unreadable child keeps its values and ends the list", "{6;3}{5;1;cgi}", "{6;3;1}", false},
        {"type that is no number", "{abc;1}", "{0;}", false},
        {"sorted by default descriptions", "{5;1;a}{5;1;b}", "{5;1;b}{5;1;a}", true},
        {"date at six decimals", "{2;0,36700.500000}", "{2;0,36700.500000}", true},
        {"stray closing brace", "{6;3;1}}", "{6;3;1}", false},
        {"text outside entries", "{6;3;1}x{7;5}", "{6;3;1}{7;5}", false},
        {"root entry", "x{6;3;1}", "{6;3;1}", false},
        {"truncated in an entry", "{6;3;1", "{6;0;1}", false},
        {"truncated in a prefix", "{6", "", false},
        {"truncated after a prefix", "{6;", "{6;0;1}", false},
        {"truncated below a child", "{6;3;1{5;1;cgi", "{6;3;1{5;1;}}", false},
        {"no semicolon at all", "{{{", "", false},
        {"a brace in a word breaks the tree", "{5;1;a}b}", "{5;1;a}", false},
        {"a comma in a word gives two", "{5;1;a,b}", "{5;1;a,b}", true},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNoFilter root;
        root.AddFilter(3);  // replaced
        // The old tree goes even when the new text is not read whole, unlike with
        // SetFilterTreeFromText, which keeps the old tree in that case.
        EXPECT_EQ(ReplaceFilterTree(root, c.text), c.whole);
        EXPECT_EQ(root.ToTreeText(), c.written);
    }

    CNoFilter root;
    ASSERT_TRUE(ReplaceFilterTree(root, "{6;3;1{5;1;cgi}}{4;text/html}"));
    auto* depth = dynamic_cast<CDepthFilter*>(root.GetChildFilter(0));
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->m_nLimit, 3);
    EXPECT_TRUE(depth->m_bNoMoreThan);
    auto* url = dynamic_cast<CUrlFilter*>(depth->GetChildFilter(0));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->m_words, std::vector<std::string>{"cgi"});
    EXPECT_TRUE(url->m_bExclude);
    // A node becomes expanded when it receives a child during reading, so the two parents are
    // expanded and the leaf is not.
    EXPECT_TRUE(root.IsExpanded());
    EXPECT_TRUE(depth->IsExpanded());
    EXPECT_FALSE(url->IsExpanded());
    EXPECT_EQ(root.GetChildFilter(1)->GetType(), 4);
}

TEST(FilterText, FromTreeTextConsumesWhatItReadsAndReturnsTheLastChild) {
    CNoFilter root;
    std::string text = "{6;3;1}{12;x}{4;a}";
    // The unknown type makes no child, so "x" is skipped and the "}" after it closes the root's
    // list. The filter of type 6 made earlier does not change the result, which speaks only of the
    // last creation.
    EXPECT_EQ(root.FromTreeText(text), nullptr) << "the last creation made nothing";
    EXPECT_EQ(text, "{4;a}") << "the rest after the closing brace taken as the root's";

    CNoFilter other;
    std::string two = "{6;3;1}{4;a}";
    CTreeNode* last = other.FromTreeText(two);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(static_cast<CFilter*>(last)->GetType(), 4);
    EXPECT_TRUE(two.empty());

    // CreateChild alone: the type prefix is removed with its ";".
    std::string entry = "6;3;1}";
    // The new child has no parent yet and the caller owns it, hence the unique_ptr. Its entry is
    // still unread: "3;1}" stays in the text for whoever reads the child next.
    std::unique_ptr<CTreeNode> child(root.CreateChild(entry));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(static_cast<CFilter*>(child.get())->GetType(), 6);
    EXPECT_EQ(entry, "3;1}");
    std::string none = "no semicolon";
    EXPECT_EQ(root.CreateChild(none), nullptr);
    EXPECT_EQ(none, "no semicolon") << "left unchanged";
    // A type out of range still loses its prefix, whereas a text without a semicolon is left
    // alone. A caller that gets null therefore cannot assume that the text is unchanged.
    std::string outside = "11;x";
    EXPECT_EQ(root.CreateChild(outside), nullptr);
    EXPECT_EQ(outside, "x");
}

TEST(FilterText, TreesRoundTrip) {
    // Trees whose children sort the same by their default and their final descriptions, as
    // every tree does whose siblings are of different types.
    CNoFilter root;
    auto* depth = static_cast<CDepthFilter*>(root.AddFilter(6));
    depth->m_nLimit = 4;
    auto* url = static_cast<CUrlFilter*>(depth->AddFilter(5));
    url->m_words = {"cgi", "", "%root%"};  // an empty last word would not come back
    auto* ext = static_cast<CFileExtensionFilter*>(url->AddFilter(8));
    ext->m_bExclude = false;
    ext->m_words = {".gif", ".JPG"};
    auto* size = static_cast<CObjectSizeFilter*>(depth->AddFilter(1));
    // Above 2147483647 but still within 32 unsigned bits, so the round trip fails if either
    // direction uses a signed number.
    size->m_nLimit = 4000000000u;
    auto* date = static_cast<CLastChangeFilter*>(root.AddFilter(2));
    // A quarter is exact both in binary and at six decimals, so this date comes back without
    // rounding; the minus sign covers dates before day 0.
    date->SetDate(-1.25);
    date->m_bBefore = true;
    static_cast<CAgeFilter*>(root.AddFilter(10))->SetDays(-3);
    static_cast<CMimeTypeFilter*>(root.AddFilter(4))->m_strTypes = "text/html;image/gif";
    static_cast<CDownloadTimeFilter*>(root.AddFilter(7))->m_nSeconds = 0;
    static_cast<CObjectTypeFilter*>(root.AddFilter(3))->m_bHtmlOnly = false;
    auto* servers = static_cast<CServerDepthFilter*>(root.AddFilter(9));
    servers->m_nLimit = 2;
    servers->m_bNoMoreThan = false;
    root.AddFilter(0);

    std::string text = root.ToTreeText();
    CNoFilter back;
    ASSERT_TRUE(ReplaceFilterTree(back, text)) << text;
    EXPECT_EQ(back.ToTreeText(), text);
    // The loop below indexes both trees by the root's count, so a difference in size has to stop
    // the test here.
    ASSERT_EQ(back.GetChildCount(), root.GetChildCount());
    for (int i = 0; i < root.GetChildCount(); ++i)
        EXPECT_EQ(back.GetChildFilter(i)->GetFullDescription(),
                  root.GetChildFilter(i)->GetFullDescription());
}

// The reading rules done the plain way, one node after another with recursion and the text
// consumed from its front, to compare the reader with on short texts.
CTreeNode* ReferenceRead(CFilter& node, std::string& text) {
    node.SetExpanded(false);
    if (text.empty())
        return nullptr;
    // Without a brace the entry stays empty and the text is not consumed here; the loop below then
    // drops it character by character.
    std::size_t brace = text.find_first_of("{}");
    std::string entry;
    if (brace != std::string::npos) {
        entry = text.substr(0, brace);
        text.erase(0, brace);
    }
    // Returning here leaves the closing brace in the text. The caller's loop meets it next and
    // ends its own list, which is how one bad entry cuts off the siblings after it.
    if (!node.FromText(entry))
        return nullptr;
    CTreeNode* last = nullptr;
    while (!text.empty()) {
        char c = text.front();
        text.erase(0, 1);
        if (c == '}')
            break;
        if (c != '{')
            continue;
        CTreeNode* child = nullptr;
        // The search runs over all the remaining text and does not stop at a brace. After the
        // first brace of "{{6;1" the prefix is "{6", which atoi turns into 0, so a filter of type
        // 0 is made.
        std::size_t semicolon = text.find(';');
        if (semicolon != std::string::npos) {
            child = CreateFilter(std::atoi(text.substr(0, semicolon).c_str())).release();
            text.erase(0, semicolon + 1);
        }
        // Set even when no child was made, so the result is null if the last attempt failed,
        // whatever was added before.
        last = child;
        if (child) {
            // The child is inserted before its entry is read, so its place follows from its
            // default description. Reading first would put siblings of the same type in another
            // order than the reader under test does.
            node.SetExpanded(true);
            node.AddChildSorted(child);
            ReferenceRead(*static_cast<CFilter*>(child), text);
        }
    }
    return last;
}

// Shows each node's description with "+" for expanded or "-" for collapsed, and its children in
// parentheses. The tree text does not carry the expanded state, so comparing that text alone would
// miss a difference there.
std::string Describe(const CFilter& node) {
    std::string text = node.GetDescription() + (node.IsExpanded() ? "+" : "-");
    for (int i = 0; i < node.GetChildCount(); ++i)
        text += "(" + Describe(*node.GetChildFilter(i)) + ")";
    return text;
}

TEST(FilterText, TheReaderFollowsTheRulesOnRandomTexts) {
    // Besides single characters there are ready openings such as "{6;3;1", so that many texts get
    // past the first entry and build nested nodes.
    const char* pieces[] = {"{", "}",  ";", ",",    "0", "1", "3",      "5",     "6", "8",
                            "9", "12", "a", ".gif", " ", "-", "{6;3;1", "{5;1;", "}{"};
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(20241);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        // 0 to 23 pieces of at most 6 characters give at most 138 characters, which keeps the
        // recursion of ReferenceRead shallow.
        int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        SCOPED_TRACE(text);
        CNoFilter expected, actual;
        // Both readers consume their text, so each gets its own copy; what remains must match as
        // well as the tree.
        std::string expectedRest = text, actualRest = text;
        CTreeNode* expectedLast = ReferenceRead(expected, expectedRest);
        CTreeNode* actualLast = actual.FromTreeText(actualRest);
        ASSERT_EQ(actual.ToTreeText(), expected.ToTreeText());
        ASSERT_EQ(Describe(actual), Describe(expected));
        ASSERT_EQ(actualRest, expectedRest);
        ASSERT_EQ(actualLast == nullptr, expectedLast == nullptr);
        if (actualLast) {
            ASSERT_EQ(static_cast<CFilter*>(actualLast)->GetType(),
                      static_cast<CFilter*>(expectedLast)->GetType());
        }
    }
}

// Follows the first child of each level, without recursion. That is enough for the trees measured
// here, which are flat or have their one deep chain in first place; a root without children gives
// 0.
int Depth(const CFilter& node) {
    int deepest = 0;
    const CFilter* level = &node;
    while (level->GetChildCount() > 0) {
        level = level->GetChildFilter(0);
        ++deepest;
    }
    return deepest;
}

TEST(FilterText, BadTextsNeitherCrashNorHang) {
    const std::size_t kHuge = 10 * 1024 * 1024;
    std::string nested;
    // 10,000 openings, as many closing braces, then one ordinary filter. That filter is found only
    // if the braces of the part too deep to keep are still counted.
    for (int i = 0; i < 10000; ++i)
        nested += "{0;";
    nested += std::string(10000, '}') + "{6;3;1}";

    std::string words = "{5;1;";
    // At 5 bytes a word this makes about 2.1 million words in a single entry.
    while (words.size() < kHuge)
        words += "word,";
    words += "}";

    // One word of 5 MB followed by some 870,000 siblings of the same type. Work that goes over the
    // long word again for each sibling would make this case extremely slow.
    std::string longWordsThenSiblings = "{5;1;" + std::string(kHuge / 2, 'w') + "}";
    while (longWordsThenSiblings.size() < kHuge)
        longWordsThenSiblings += "{5;1;}";

    std::string siblings;
    while (siblings.size() < kHuge)
        siblings += "{0;}";

    std::mt19937 random(7);
    std::string noise(kHuge, ' ');
    for (char& c : noise)
        c = "{};,0123456789ab"[random() % 16];

    // Holds pointers to the texts to avoid copying 10 MB each time; the strings above have to
    // outlive the table.
    struct Case {
        const char* name;
        const std::string* text;
        bool whole;
        int depth;     // of the tree read, -1: not checked
        int children;  // of the root, -1: not checked
    };
    // No semicolon follows any brace, so no filter is made. Searching to the end again from each
    // of the 10 million braces would take quadratic time.
    const std::string openOnly(kHuge, '{');
    const Case cases[] = {
        {"10,000 levels", &nested, false, CFilter::kMaxTreeDepth, 2},
        {"millions of words", &words, true, 1, 1},
        {"a long word list, then many siblings", &longWordsThenSiblings, false, 1, -1},
        {"millions of siblings", &siblings, false, 1, CFilter::kMaxFiltersRead},
        {"braces without semicolons", &openOnly, false, 0, 0},
        {"noise", &noise, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNoFilter root;
        CTreeTextReport report;
        // Reading works on a copy, so c.text keeps its full size for the comparison at the end of
        // the loop.
        std::string text = *c.text;
        root.ReadTreeText(text, report);
        EXPECT_EQ(!report.m_bLost, c.whole);
        if (c.depth >= 0) {
            EXPECT_EQ(Depth(root), c.depth);
        }
        if (c.children >= 0) {
            EXPECT_EQ(root.GetChildCount(), c.children);
        }
        // Whatever was read can be written and evaluated.
        EXPECT_LE(root.ToTreeText().size(), c.text->size() + 16);
    }
    // The 10,000 levels: the subtree too deep is skipped whole, and the filter after it read.
    CNoFilter root;
    ReplaceFilterTree(root, nested);
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(root.GetChildFilter(1)->GetType(), 6);
}

TEST(FilterText, TheStoredTreeIsTheLastFilterSetting) {
    CNoFilter root;
    CStoredFilterTree stored(root);
    CrawlSettings settings;
    EXPECT_TRUE(stored.FromStoredText(""));
    EXPECT_EQ(stored.ToStoredText(settings), "{9;0;1}") << "the default tree";
    EXPECT_TRUE(stored.FromStoredText("{6;3;1{5;1;cgi}}"));
    EXPECT_EQ(stored.ToStoredText(settings), "{6;3;1{5;1;cgi}}");
    // False reports the incomplete read only; it does not mean that the tree was left alone. The
    // root is emptied next, so the last check does not depend on what this read kept.
    EXPECT_FALSE(stored.FromStoredText("{6;3}{5;1;cgi}")) << "a text not read whole";
    root.DeleteAllChildren();
    EXPECT_EQ(stored.ToStoredText(settings), "") << "no filters: the default next time";
}

// Counts the boxes the settings show.
class CCountingSink : public IMessageSink {
public:
    // Records the text and answers at once, so a load that shows a box does not wait for anyone
    // and the test can see that it did.
    MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType) override {
        m_boxes.push_back(text);
        return MessageBoxAnswer::IDOK;
    }
    std::vector<std::string> m_boxes;
};

// A stored tree that reads only in part is read as the text form's rules read it; the other
// settings are no more damaged for it, so they stay, and the log says once what was left out.
TEST(FilterText, ALastFilterThatDoesNotReadWholeKeepsWhatItReadAndTheOtherSettings) {
    CTempDir dir;
    store::SetFolder(dir.Path());
    // Each level takes 3 bytes, which makes about 3.5 million levels, none of them closed.
    std::string huge;
    while (huge.size() < 10 * 1024 * 1024)
        huge += "{0;";
    std::string deepest;  // as deep as the reader goes: a "No filter" in each of its levels
    for (int i = 0; i < CFilter::kMaxTreeDepth; ++i)
        deepest = "{0;" + deepest + "}";
    struct Case {
        const char* name;
        std::string stored;
        std::string tree;
        std::string leftOut;  // empty: nothing
    };
    // leftOut begins where reading stopped. For the unreadable child that is after the consumed
    // prefix "6;", hence "3}{5;1;cgi}"; for an unknown type it is the opening brace. In the deep
    // text each level read uses 3 characters, so the rest starts at 3 * kMaxTreeDepth, and 200
    // characters of it are compared.
    const Case cases[] = {
        {"a tree", "{6;3;1{5;1;cgi}}", "{6;3;1{5;1;cgi}}", ""},
        {"none stored", "", "{9;0;1}", ""},
        {"an unreadable child", "{6;3}{5;1;cgi}", "{6;3;1}", "3}{5;1;cgi}"},
        // Nothing read: the root's server, as for an empty text, rather than every server.
        {"an unknown type", "{12;x}{6;3;1}", "{9;0;1}", "{12;x}{6;3;1}"},
        {"no brace at all", "garbage", "{9;0;1}", "garbage"},
        {"10 MB deep", huge, deepest, huge.substr(3 * CFilter::kMaxTreeDepth, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::RemoveSection("");
        // For the case with nothing stored the key is left out altogether instead of being written
        // with an empty value.
        if (!c.stored.empty())
            store::SetString("General", "Last Filter", c.stored);
        store::SetInt("General", "Threads", 5);
        CNoFilter root;
        CStoredFilterTree filters(root);
        CrawlSettings settings;
        CCountingSink sink;
        std::string ignored;
        // Drops lines logged earlier, so that the count below covers this load alone.
        while (GetLogQueue().PopFront(ignored)) {
        }
        // A tree read only in part does not make the load fail: the result stays true, no box
        // appears and the thread count arrives as stored.
        EXPECT_TRUE(LoadSettings(settings, filters, &sink));
        EXPECT_EQ(root.ToTreeText(), c.tree);
        EXPECT_TRUE(sink.m_boxes.empty()) << "no settings were damaged";
        EXPECT_EQ(settings.m_nThreads, 5);
        std::vector<std::string> logged;
        for (std::string line; GetLogQueue().PopFront(line);)
            logged.push_back(line);
        if (c.leftOut.empty()) {
            EXPECT_TRUE(logged.empty());
        } else {
            ASSERT_EQ(logged.size(), 1u);
            const std::string said =
                "The stored filter tree could be read only in part; this was left out: ";
            EXPECT_EQ(logged[0].compare(0, said.size(), said), 0) << logged[0];
            // Compares just the start of what was left out, so the line may go on after it.
            EXPECT_EQ(logged[0].substr(said.size(), c.leftOut.size()), c.leftOut) << logged[0];
        }
    }
    // The store's folder and the information setting outlast this test, so both are set again for
    // the tests that follow.
    store::SetFolder("");
    SetShowInformation(true);
}

}  // namespace
