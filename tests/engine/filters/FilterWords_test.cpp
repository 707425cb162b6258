// Filter trees built from the terminal program's option words, the checks of a tree, and the
// tree told in words.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/filters/FilterWords.h"
#include "FilterFixture.h"

namespace {

// Sets the level and leaves the other options at their defaults, so a case built on it tests the
// level alone or adds one option to it.
CFilterWords Level(int n) {
    CFilterWords words;
    words.m_nLevel = n;
    return words;
}

TEST(FilterWords, ListsOfExtensionsAndWords) {
    struct Case {
        std::string list;
        bool ok;
        std::vector<std::string> extensions;
    };
    // The second row shows the whole reading: the list is cut at commas, spaces are trimmed, the
    // empty piece between two commas is dropped, a leading star goes, a missing dot is added and
    // capitals become small. A wildcard elsewhere, a slash, a lone dot or a list with no word left
    // is an error.
    const std::vector<Case> cases = {
        {"gif", true, {".gif"}},
        {".GIF, jpg,,*.png", true, {".gif", ".jpg", ".png"}},
        {"tar.gz", true, {".tar.gz"}},
        {"", false, {}},
        {" , ", false, {}},
        {"*.g?f", false, {}},
        {"a*", false, {}},
        {"docs/x", false, {}},
        {".", false, {}},
    };
    // The vector and the error are new in each round, so a message left by one case cannot satisfy
    // the check of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::vector<std::string> extensions;
        std::string error;
        EXPECT_EQ(ParseExtensionWords(c.list, extensions, error), c.ok) << error;
        if (c.ok)
            EXPECT_EQ(extensions, c.extensions);
        else
            EXPECT_FALSE(error.empty());
    }
    // Splitting is the looser step: it trims and drops blank pieces but adds no dots and reports
    // no error.
    EXPECT_EQ(SplitWordList(" cgi , ,search,"), (std::vector<std::string>{"cgi", "search"}));
}

// Each text is a row of nodes in braces, with the type number first and the children nested
// inside. Nodes side by side are alternatives and nested ones must pass together, which is why an
// option that narrows the tree has to wrap the whole base.
TEST(FilterWords, TheTextsThatWordsGive) {
    CFilterWords noParent;
    noParent.m_bNoParent = true;
    CFilterWords span;
    span.m_bSpanHosts = true;
    CFilterWords exclude;
    exclude.m_exclude = {"cgi", "search"};
    CFilterWords domains;
    domains.m_bSpanHosts = true;
    domains.m_domains = {"Example.org"};
    struct Case {
        const char* name;
        CFilterWords words;
        std::string base, text;
    };
    // The depth test is a strict "less than", so a level of n is written as n + 1: level 1 gives
    // {6;2;1} and level 3 gives {6;4;1...}. With -H the server node goes but its child {6;3;1}
    // moves up into its place, since dropping it too would lose a limit that has nothing to do
    // with servers.
    const std::vector<Case> cases = {
        {"nothing changes the base", CFilterWords(), "{9;0;1}", "{9;0;1}"},
        {"-l 1: the root's links", Level(1), "", "{6;2;1}"},
        {"-l 0: no limit", Level(0), "{9;0;1}", "{9;0;1}"},
        {"a level above the base's filters", Level(3), "{9;0;1}{5;1;cgi}",
         "{6;4;1{9;0;1}{5;1;cgi}}"},
        {"-np", noParent, "", "{5;0;%rootdir%,%embedded%,%otherhost%}"},
        {"-H leaves the server filter out, keeping what is below it", span,
         "{9;0;1{6;3;1}}{5;1;cgi}", "{6;3;1}{5;1;cgi}"},
        {"--exclude", exclude, "{9;0;1}", "{5;1;cgi,search{9;0;1}}"},
        {"-H -D", domains, "{9;0;1}", "{5;0;%domain:example.org%}"},
    };
    // ASSERT_TRUE inside the loop ends the whole test at the first text that cannot be built, as
    // comparing a half-built text would tell nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text, error;
        ASSERT_TRUE(BuildFilterTreeText(c.words, c.base, text, error)) << error;
        EXPECT_EQ(text, c.text);
    }
    std::string text, error;
    // A base that cannot be read makes the build fail even though the option words are good, and
    // the message has to mention a character.
    EXPECT_FALSE(BuildFilterTreeText(Level(2), "{6;3}{5;1;cgi}", text, error));
    EXPECT_NE(error.find("character"), std::string::npos) << error;
    CFilterWords braces;
    // A closing brace within a word would end its node early when the text is read back, so such a
    // word is refused instead of being written out.
    braces.m_include = {"a}b"};
    EXPECT_FALSE(BuildFilterTreeText(braces, "", text, error));
}

class FilterWordsTest : public FilterFixture {
protected:
    // Builds the tree of words over base into the engine's filter root.
    void Use(const CFilterWords& words, const std::string& base) {
        // The words go through the text form and are parsed again, so the link cases test both the
        // builder and the reader. A failed ASSERT here leaves this helper only; the calling test
        // is marked as failed but runs on with the tree it had.
        std::string text, error;
        ASSERT_TRUE(BuildFilterTreeText(words, base, text, error)) << error;
        ASSERT_TRUE(ReplaceFilterTree(Root(), text)) << text;
    }
    // Evaluates against the tree that stands in the root at that moment, so Use or
    // ReplaceFilterTree has to come first. The reason is dropped.
    bool Passes(CLink& link) {
        std::string reason;
        return Root().Evaluate(&link, reason);
    }
};

TEST_F(FilterWordsTest, LinksThatEachOptionLetThrough) {
    // A level of -1 sets no depth limit: the .GIF at depth 3 still passes.
    CFilterWords accept = Level(-1);
    accept.m_accept = {".gif"};
    // Together with a level, the exception for pages ends at the last level. At depth 1 of 2 a
    // page is still read for its links, while at depth 2 it has to match the list like other
    // files.
    CFilterWords acceptShallow = Level(2);
    acceptShallow.m_accept = {".gif"};
    CFilterWords reject;
    reject.m_reject = {".zip", ".iso"};
    CFilterWords noParent;
    noParent.m_bNoParent = true;
    CFilterWords span;
    span.m_bSpanHosts = true;
    CFilterWords domains;
    domains.m_bSpanHosts = true;
    // The leading dot matters: "example.org" takes the domain itself and the hosts below it,
    // ".example.net" takes the hosts below but not example.net.
    domains.m_domains = {"example.org", ".example.net"};
    // The host-spanning option stays off here, so the base's server node is kept and a link has to
    // satisfy it as well as the domain.
    CFilterWords domainsOnly;
    domainsOnly.m_domains = {"root.example"};
    CFilterWords include;
    include.m_include = {"/start/", "Manual"};

    struct Case {
        const char* name;
        // A pointer, so several rows can share one set of words; what it points to must outlive
        // the table.
        const CFilterWords* words;
        std::string base, url;
        int depth;
        bool embedded, passes;
    };
    // These need names because the rows store their addresses. The address of a temporary would
    // dangle once the table is built.
    const CFilterWords level1 = Level(1), level2 = Level(2);
    const std::vector<Case> cases = {
        {"-l 1 takes the root's links", &level1, "", "http://root.example/a.html", 1, false, true},
        {"-l 1 stops below them", &level1, "", "http://root.example/b.html", 2, false, false},
        {"-l 2 takes two levels", &level2, "", "http://root.example/b.html", 2, false, true},
        {"-A takes the extension", &accept, "", "http://root.example/p.GIF", 3, false, true},
        {"-A refuses other files", &accept, "", "http://root.example/p.png", 1, false, false},
        {"-A refuses a file without extension", &accept, "", "http://root.example/readme", 1, false,
         false},
        {"-A still reads pages", &accept, "", "http://root.example/start/x.html", 1, false, true},
        {"-A still reads folders", &accept, "", "http://root.example/docs/", 1, false, true},
        {"-A -l 2: a page at the last level is held to the list", &acceptShallow, "",
         "http://root.example/x.html", 2, false, false},
        {"-A -l 2: short of it, a page is read", &acceptShallow, "", "http://root.example/x.html",
         1, false, true},
        {"-R refuses the extension", &reject, "", "http://root.example/big.ISO", 1, false, false},
        {"-R takes the rest", &reject, "", "http://root.example/p.png", 1, false, true},
        {"-np takes the start folder", &noParent, "", "http://root.example/start/a/b.html", 2,
         false, true},
        {"-np refuses the parent", &noParent, "", "http://root.example/index.html", 1, false,
         false},
        {"-np refuses a sibling folder of a like name", &noParent, "",
         "http://root.example/starter/a.html", 1, false, false},
        {"-np takes an embedded object from above", &noParent, "", "http://root.example/style.css",
         1, true, true},
        {"-np leaves other servers to the server rules", &noParent, "",
         "http://other.example/x.html", 1, false, true},
        {"the stored server rule stays without -H", &noParent, "{9;0;1}",
         "http://other.example/x.html", 1, false, false},
        {"-H spans servers", &span, "{9;0;1}", "http://other.example/x.html", 1, false, true},
        {"-H -D takes a host of the domain", &domains, "{9;0;1}", "http://www.Example.org/", 1,
         false, true},
        {"-H -D takes the domain itself", &domains, "{9;0;1}", "http://example.org/", 1, false,
         true},
        {"-H -D refuses a name that only ends alike", &domains, "{9;0;1}", "http://badexample.org/",
         1, false, false},
        {"-H -D refuses the root's server outside the domains", &domains, "{9;0;1}",
         "http://root.example/a.html", 1, false, false},
        {"-D .example.net: hosts below it", &domains, "", "http://a.example.net/", 1, false, true},
        {"-D .example.net: not itself", &domains, "", "http://example.net/", 1, false, false},
        {"-D without -H keeps the server rule", &domainsOnly, "{9;0;1}",
         "http://root.example/a.html", 1, false, true},
        {"--include: one word is enough", &include, "", "http://root.example/MANUAL.pdf", 1, false,
         true},
        {"--include: no word refuses", &include, "", "http://root.example/other.pdf", 1, false,
         false},
        {"composed with the base: both must pass", &level2, "{5;1;cgi}",
         "http://root.example/cgi-bin/x", 1, false, false},
    };
    // The tree is replaced in each round, so no filter of an earlier row is left to take or refuse
    // the link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Use(*c.words, c.base);
        CLink& link = AddLink(c.url, c.depth);
        // This flag is what the embedded-object word of the -np tree looks for, so it has to be
        // set before the link is evaluated.
        if (c.embedded)
            link.SetFlags(LF_PRIORITY);
        EXPECT_EQ(Passes(link), c.passes);
    }
}

TEST_F(FilterWordsTest, ChecksAddDotsAndSeeATreeThatRefusesEverything) {
    struct Case {
        std::string text;
        std::vector<std::string> notes;
        bool refusesAll;
    };
    // A tree refuses everything when each alternative does. Found links start at depth 1, so "less
    // than 1" takes none, and "larger than 100" refuses a link whose length is not yet known.
    // Putting {5;1;cgi} beside the blocked path opens the tree again, and so does having no
    // filters at all.
    const std::vector<Case> cases = {
        {"{8;0;html}", {"The extension 'html' is read as '.html'."}, false},
        {"{8;0;.gif,/}", {}, false},
        {"{6;1;1}", {}, true},
        {"{6;2;1}", {}, false},
        {"{9;0;1{6;1;1}}{1;0,100}", {}, true},
        {"{9;0;1{6;1;1}}{5;1;cgi}", {}, false},
        {"{5;0;}", {}, true},
        {"{1;1,0}", {}, true},
        {"{8;0;,}", {}, true},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(ReplaceFilterTree(Root(), c.text));
        CFilterCheck check = CheckFilterTree(Root());
        EXPECT_EQ(check.m_notes, c.notes);
        EXPECT_EQ(check.m_bRefusesAll, c.refusesAll);
    }
    // The dot is in the tree afterwards, so that the extension matches.
    ASSERT_TRUE(ReplaceFilterTree(Root(), "{8;0;html}"));
    // Called for its effect on the tree, so the result is dropped. Link extensions are compared
    // with their dot, and "html" without one could not match.
    CheckFilterTree(Root());
    EXPECT_EQ(Root().ToTreeText(), "{8;0;.html}");
    EXPECT_TRUE(Passes(AddLink("http://root.example/a.html")));
}

TEST_F(FilterWordsTest, TheTreeInWordsAndWhatRefusesAnAddress) {
    ASSERT_TRUE(ReplaceFilterTree(Root(), ""));
    EXPECT_EQ(DescribeFilterTree(Root()),
              "All objects (no filters: every link found is fetched)\n");
    ASSERT_TRUE(ReplaceFilterTree(Root(), "{6;2;1{9;0;1}}{5;0;%rootdir%,%embedded%}"));
    // Each level of nesting adds two spaces. Lines of equal indent under one parent are
    // alternatives, and the placeholder words appear under their readable names.
    EXPECT_EQ(DescribeFilterTree(Root()),
              "All objects\n"
              "  Links at a depth less than 2\n"
              "    Links on this server\n"
              "  URLs containing 'Start folder' or 'Embedded object'\n");

    // Starts as the opposite of the expected answer, so the check below fails if the call leaves
    // it unset. The second call likewise starts from the false left by the first.
    bool accepted = true;
    CLink& away = AddLink("http://other.example/x.html", 1);
    // There is one line for each alternative, naming the node that stopped the link on that path.
    // At depth 1 the link passes "less than 2" and falls at the server node, then the second
    // alternative refuses it too.
    std::vector<std::string> why = ExplainFilterDecision(Root(), away, accepted);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(why, (std::vector<std::string>{
                       "refused by \"Links on this server\": Server depth.",
                       "refused by \"URLs containing 'Start folder' or 'Embedded object'\": URL "
                       "contents."}));
    CLink& inside = AddLink("http://root.example/start/x.html", 1);
    // The page lies in the start folder as well, so both alternatives would take it; the answer
    // names just the first path that does.
    why = ExplainFilterDecision(Root(), inside, accepted);
    EXPECT_TRUE(accepted);
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0],
              "accepted: All objects and Links at a depth less than 2 and Links on this server");
}

}  // namespace
