/*
 * Feeds style text to the CSS scanner in two pieces, cut at many or all positions, and checks both
 * the addresses the handler is shown and the text that comes out. The handler notes each address
 * as the scanner decoded it and then either leaves it or puts "new/" in front, and the scanner
 * writes its answer into the output. Later tests drive the same scanner from an HTML tokenizer,
 * where a tag handler supplies a text filter for style elements. Each run needs a fresh handler,
 * since its list only grows, and a closing Finish before the output is compared.
 */
#include "html/CssScanner.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "html/HtmlTokenizer.h"

namespace {

// Records every reference and gives each one a new value when asked ("<" + old + ">").
class CRecorder : public ICssReferenceHandler {
public:
    explicit CRecorder(bool rewrite) : m_bRewrite(rewrite) {}
    bool OnCssReference(std::string& reference) override {
        // Noted before the change below, so the list holds the decoded address: "a(1).png", not
        // "new/a(1).png".
        m_found.push_back(reference);
        // On false the scanner must leave the text byte for byte, including the quotes and spaces
        // in url( "b c.png" ).
        if (!m_bRewrite)
            return false;
        reference = "new/" + reference;
        return true;
    }
    std::vector<std::string> m_found;
    bool m_bRewrite;
};

// The text scanned in two pieces cut at cut.
std::string ScanCut(const std::string& text, std::size_t cut, ICssReferenceHandler& handler,
                    bool inAttribute = false) {
    CCssScanner scanner(handler, inAttribute);
    std::string out;
    // Both calls append to the same out. A cut of 0 or of the full length makes one piece empty,
    // and substr still accepts a start equal to the length.
    scanner.Scan(std::string_view(text).substr(0, cut), out);
    scanner.Scan(std::string_view(text).substr(cut), out);
    scanner.Finish(out);
    return out;
}

struct Row {
    const char* name;
    std::string css;
    // Decoded addresses in text order. Where it is empty, rewritten equals css.
    std::vector<std::string> found;
    std::string rewritten;  // with every reference given "new/" in front
};

TEST(CssScanner, FindsWhatABrowserLoadsWhereverThePiecesEnd) {
    // A rewritten url( takes one form: lower case, no quotes or inner spaces, and %20, %28 and %29
    // for a space and parentheses. An @import string keeps its own quotes. In the hex case the
    // space after \41 belongs to the escape, so the name reads "A.png".
    const std::vector<Row> rows = {
        {"unquoted url",
         "a{background:url(img/a.png)}",
         {"img/a.png"},
         "a{background:url(new/img/a.png)}"},
        {"quoted url with spaces around",
         "b{x:url( \"b c.png\" )}",
         {"b c.png"},
         "b{x:url(new/b%20c.png)}"},
        {"single quotes", "c{x:URL('c.gif')}", {"c.gif"}, "c{x:url(new/c.gif)}"},
        {"import string", "@import \"base.css\";\n", {"base.css"}, "@import \"new/base.css\";\n"},
        {"import url",
         "@import url(print.css) print;",
         {"print.css"},
         "@import url(new/print.css) print;"},
        {"import in capitals, single quotes",
         "@IMPORT 'x.css';",
         {"x.css"},
         "@IMPORT 'new/x.css';"},
        {"a comment hides a url", "/* url(no.png) */d{}", {}, "/* url(no.png) */d{}"},
        {"a string is no address", "e{content:\"url(no.png)\"}", {}, "e{content:\"url(no.png)\"}"},
        {"a longer name is no url", "f{x:myurl(no.png)}", {}, "f{x:myurl(no.png)}"},
        {"escapes resolved", "g{x:url(a\\(1\\).png)}", {"a(1).png"}, "g{x:url(new/a%281%29.png)}"},
        {"hex escape", "h{x:url(\"\\41 .png\")}", {"A.png"}, "h{x:url(new/A.png)}"},
        {"font sources",
         "@font-face{src:url(f.woff2) format(\"woff2\"),url(f.woff)}",
         {"f.woff2", "f.woff"},
         "@font-face{src:url(new/f.woff2) format(\"woff2\"),url(new/f.woff)}"},
        {"empty url names nothing", "i{x:url()}", {}, "i{x:url()}"},
        {"a string after import's media is none",
         "@import url(a.css) \"x\";",
         {"a.css"},
         "@import url(new/a.css) \"x\";"},
        {"unclosed url is kept", "j{x:url(k.png", {}, "j{x:url(k.png"},
        {"import string broken by a line end", "@import \"l.css\nm{}", {}, "@import \"l.css\nm{}"},
    };
    for (const Row& row : rows) {
        // Cutting everywhere splits every token once. In the first row, cut 15 gives
        // "a{background:ur" and "l(img/a.png)}", and the address must still be found.
        for (std::size_t cut = 0; cut <= row.css.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << row.name << ", cut at " << cut);
            CRecorder plain(false);
            EXPECT_EQ(ScanCut(row.css, cut, plain), row.css) << "unchanged unless asked";
            EXPECT_EQ(plain.m_found, row.found);
            CRecorder rewriting(true);
            EXPECT_EQ(ScanCut(row.css, cut, rewriting), row.rewritten);
        }
    }
}

TEST(CssScanner, InAnAttributeReadsCharacterReferencesAndEscapesForMarkup) {
    CRecorder handler(true);
    // &quot; is read as the quote around the address and &amp; as "&", so the handler sees
    // "a&b.png". On the way out "&" becomes &amp; again and the quotes are dropped, so none can
    // end the attribute.
    std::string out =
        ScanCssText("background:url(&quot;a&amp;b.png&quot;);x:url('c.png')", handler, true);
    EXPECT_EQ(handler.m_found, (std::vector<std::string>{"a&b.png", "c.png"}));
    EXPECT_EQ(out, "background:url(new/a&amp;b.png);x:url(new/c.png)");
}

TEST(CssScanner, ATokenBeyondTheLimitPassesThroughUnseen) {
    // The letters alone pass the limit by 10 bytes. The second rule shows that the scanner finds
    // addresses again after giving up the long token.
    const std::string data = "k{x:url(data:image/png;base64," +
                             std::string(kMaxCssTokenBytes + 10, 'A') + ")} l{y:url(after.png)}";
    // The prefix is 30 bytes, so cut 40 falls ten letters into the data. The last cut falls inside
    // "after.png", just before "png)}".
    for (std::size_t cut : {std::size_t{0}, std::size_t{40}, data.size() - 5}) {
        SCOPED_TRACE(cut);
        CRecorder handler(true);
        std::string out = ScanCut(data, cut, handler);
        EXPECT_EQ(handler.m_found, std::vector<std::string>{"after.png"});
        // Compared only up to the second rule, because the address there is rewritten.
        EXPECT_EQ(out.substr(0, out.find(" l{")), data.substr(0, data.find(" l{")));
    }
}

TEST(CssScanner, StyleElementsGoThroughTheScannerBetweenTheirTags) {
    class CTags : public IHtmlTagHandler {
    public:
        explicit CTags(ICssReferenceHandler& handler) : m_filter(handler) {}
        void OnTag(std::string&) override {}
        void OnTitle(const std::string&) override {}
        IHtmlTextFilter* TextFilterAfter(const std::string& tagText) override {
            return m_filter.After(tagText);
        }
        CStyleElementFilter m_filter;
    };
    // Only text within a style element counts, whatever the case of its tag. The last element is
    // never closed, yet its address must be found.
    const std::string page =
        "<p>url(no.png)</p><style type=\"text/css\">a{b:url(yes.png)}</style>url(no2.png)"
        "<STYLE>c{d:url(also.png)";
    for (std::size_t cut = 0; cut <= page.size(); ++cut) {
        SCOPED_TRACE(cut);
        CRecorder handler(true);
        CTags tags(handler);
        CHtmlTokenizer tokenizer(tags, false, "");
        tokenizer.ScanBlock(page.data(), cut);
        std::string out = tokenizer.PageText();
        // Emptied after copying, or the first block's text would appear twice in out.
        tokenizer.PageText().clear();
        tokenizer.ScanBlock(page.data() + cut, page.size() - cut);
        tokenizer.Finish();
        out += tokenizer.PageText();
        EXPECT_EQ(handler.m_found, (std::vector<std::string>{"yes.png", "also.png"}));
        EXPECT_EQ(out,
                  "<p>url(no.png)</p><style type=\"text/css\">a{b:url(new/yes.png)}</style>"
                  "url(no2.png)<STYLE>c{d:url(new/also.png)");
    }
}

TEST(HtmlTokenizer, FaithfulKeepsLoneCarriageReturnsAndAnOpenTag) {
    class CNone : public IHtmlTagHandler {
    public:
        void OnTag(std::string&) override {}
        void OnTitle(const std::string&) override {}
    } none;
    const std::string page = "a\rb<p>c\r<img src=\"x";
    CHtmlTokenizer plain(none, false, "");
    plain.ScanBlock(page.data(), page.size());
    plain.Finish();
    // Without the faithful mode each lone \r becomes \r\n and the tag still open at the end is
    // dropped. With it the page comes back byte for byte.
    EXPECT_EQ(plain.PageText(), "a\r\nb<p>c\r\n");
    CHtmlTokenizer faithful(none, false, "");
    faithful.SetFaithful();
    faithful.ScanBlock(page.data(), page.size());
    faithful.Finish();
    EXPECT_EQ(faithful.PageText(), page);
}

}  // namespace
