/*
 * Feeds pages to the HTML tokenizer in two blocks and checks the tags handed to the handler, the
 * page text and the title. Scan does the work: after each block it stores the title, copies the
 * page text and empties it, so the pieces join without repeats. It never calls Finish, so the
 * results hold only what scanning the blocks gave out.
 */
#include "html/HtmlTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the tokenizer hands on; rewrites tags named "rewrite" to show that the page
// text receives what the handler leaves.
class CRecordingHandler : public IHtmlTagHandler {
public:
    void OnTag(std::string& tagText) override {
        m_tags.push_back(tagText);
        // Compared after recording, so the list shows "rewrite" while the page text gets "<done>".
        if (tagText == "rewrite")
            tagText = "done";
    }
    void OnTitle(const std::string& title) override { m_strTitle = title; }

    std::vector<std::string> m_tags;
    std::string m_strTitle;
};

struct CScanResult {
    std::vector<std::string> tags;
    std::string page;
    std::string title;
};

// Feeds the page in two blocks cut at split.
CScanResult Scan(const std::string& page, std::size_t split, bool removeTags = false) {
    CRecordingHandler handler;
    CHtmlTokenizer tokenizer(handler, removeTags, std::string());
    CScanResult result;
    for (const std::string& block : {page.substr(0, split), page.substr(split)}) {
        tokenizer.ScanBlock(block.data(), block.size());
        tokenizer.StoreTitle();
        result.page += tokenizer.PageText();
        tokenizer.PageText().clear();
    }
    result.tags = handler.m_tags;
    result.title = handler.m_strTitle;
    return result;
}

TEST(HtmlTokenizer, HandsEveryTagOnWhereverTheBlocksAreCut) {
    const std::string page = "<html><a href=\"x.html\">link</a><rewrite>\r\nend";
    const std::vector<std::string> tags = {"html", "a href=\"x.html\"", "/a", "rewrite"};
    for (std::size_t split = 0; split <= page.size(); ++split) {
        SCOPED_TRACE(split);
        CScanResult r = Scan(page, split);
        EXPECT_EQ(r.tags, tags);
        EXPECT_EQ(r.page, "<html><a href=\"x.html\">link</a><done>\r\nend");
    }
}

TEST(HtmlTokenizer, KeepsOnlyTheTextWhenTagsAreRemoved) {
    // The cut at 5 falls inside "one". Removed tags still reach the handler, hence four of them.
    CScanResult r = Scan("<p>one</p> <b>two</b>", 5, true);
    EXPECT_EQ(r.page, "one two");
    EXPECT_EQ(r.tags.size(), 4u);
}

TEST(HtmlTokenizer, CompletesALoneCarriageReturnWithinABlock) {
    // The page is 7 bytes long, so the first block holds it whole and the second is empty.
    CScanResult r = Scan("a\rb\r<i>", 7);
    EXPECT_EQ(r.page, "a\r\nb\r\n<i>");
}

TEST(HtmlTokenizer, GathersTheTitleAndDecodesItsEntities) {
    const std::string page = "<title>Fish &amp; Chips</title><p>";
    CScanResult r = Scan(page, page.size());
    EXPECT_EQ(r.title, "Fish & Chips");
}

TEST(HtmlTokenizer, GivesUpATagPastItsLimitAndPassesItThrough) {
    const std::string big = "<img src=\"data:" + std::string(kMaxTagTextBytes + 10, 'A') + "\">";
    CScanResult r = Scan(big + "<b>", big.size() / 2);
    EXPECT_EQ(r.page, big + "<b>");
    EXPECT_EQ(r.tags, std::vector<std::string>{"b"}) << "the long tag is never handed on";
}

TEST(HtmlTokenizer, EscapesValuesSoTheyReadBackWhole) {
    EXPECT_EQ(EscapeAttributeValue("a\"b&c", '"'), "a&quot;b&amp;c");
    // The second argument is the quote around the value. With '\0' there is none, so a space,
    // which would end the value, becomes %20.
    EXPECT_EQ(EscapeAttributeValue("a b", '\0'), "a%20b");
    EXPECT_EQ(EscapeAttributeValue("a b", '\''), "a b");
    EXPECT_TRUE(IsBaseTag("BASE\thref=x"));
    EXPECT_FALSE(IsBaseTag("basefont size=2"));
}

}  // namespace
