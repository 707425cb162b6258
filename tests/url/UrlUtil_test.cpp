#include "url/UrlUtil.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

#include <gtest/gtest.h>

namespace {

struct CrackCase {
    const char* name;
    std::string input;
    const char* url;  // the text CrackUrl gives back
    const char* server;
    const char* object;
    std::uint16_t port;
};

TEST(CrackUrl, SplitsHttpAddresses) {
    const CrackCase cases[] = {
        {"bare host gets http and root object", "site", "http://site", "site", "/", 80},
        {"host and path without scheme", "site/a.html", "http://site/a.html", "site", "/a.html",
         80},
        {"port, query and fragment", "http://Example.com:8080/a/b.cgi?x=1#top",
         "http://Example.com:8080/a/b.cgi?x=1#top", "example.com", "/a/b.cgi?x=1#top", 8080},
        {"https default port", "https://h/x", "https://h/x", "h", "/x", 443},
        {"scheme in capitals", "HTTPS://H/", "HTTPS://H/", "h", "/", 443},
        {"explicit default port", "http://h:80/", "http://h:80/", "h", "/", 80},
        {"empty port means default", "http://h:/a", "http://h:/a", "h", "/a", 80},
        {"host and port without scheme", "localhost:8080/x", "http://localhost:8080/x", "localhost",
         "/x", 8080},
        {"user and password are not the server", "http://u:p@h/x", "http://u:p@h/x", "h", "/x", 80},
        {"dot segments resolved", "http://h/a/./b/../c", "http://h/a/./b/../c", "h", "/a/c", 80},
        {"dot segments above the root", "http://h/../../x", "http://h/../../x", "h", "/x", 80},
        {"query keeps its dot segments", "http://h/a.cgi?x=/../../y", "http://h/a.cgi?x=/../../y",
         "h", "/a.cgi?x=/../../y", 80},
        {"space in path", "http://h/a b.html", "http://h/a b.html", "h", "/a%20b.html", 80},
        {"space in query", "http://h/s?q=a b", "http://h/s?q=a b", "h", "/s?q=a%20b", 80},
        {"unsafe characters in path", "http://h/{x}|\"<>^`", "http://h/{x}|\"<>^`", "h",
         "/%7Bx%7D%7C%22%3C%3E%5E%60", 80},
        {"query keeps unsafe characters", "http://h/s?a=<b>", "http://h/s?a=<b>", "h", "/s?a=<b>",
         80},
        {"lone percent encoded, escapes kept", "http://h/100%/a%41", "http://h/100%/a%41", "h",
         "/100%25/a%41", 80},
        {"non-ASCII path bytes", "http://h/\xC3\xA9", "http://h/\xC3\xA9", "h", "/%C3%A9", 80},
        {"non-ASCII query bytes", "http://h/?\xC3\xA9", "http://h/?\xC3\xA9", "h", "/?%C3%A9", 80},
        {"control byte in query", std::string("http://h/a?x\x01y", 14), "http://h/a?x\x01y", "h",
         "/a?x%01y", 80},
        {"backslashes before the query are slashes", "http:\\\\h\\a\\b.html?x\\y",
         "http://h/a/b.html?x\\y", "h", "/a/b.html?x\\y", 80},
        {"white space trimmed, tabs and newlines dropped", "  http://h/a\n/b\t.html \r\n",
         "http://h/a/b.html", "h", "/a/b.html", 80},
        {"IPv6 host keeps brackets", "http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]", "/x",
         8080},
        {"empty query kept", "http://h/a?", "http://h/a?", "h", "/a?", 80},
        {"empty fragment kept", "http://h/a#", "http://h/a#", "h", "/a#", 80},
        {"one slash after the scheme", "http:/h/x", "http:/h/x", "h", "/x", 80},
        {"highest port", "http://h:65535/", "http://h:65535/", "h", "/", 65535},
        {"IPv4 number in short form", "http://127.1/x", "http://127.1/x", "127.0.0.1", "/x", 80},
        {"IPv4 number in hex", "http://0x7F.0.0.1/", "http://0x7F.0.0.1/", "127.0.0.1", "/", 80},
    };
    for (const CrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = c.input, server, object;
        std::uint16_t port = 0;
        ASSERT_TRUE(CrackUrl(url, server, object, &port));
        EXPECT_EQ(url, c.url);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(object, c.object);
        EXPECT_EQ(port, c.port);
    }
}

TEST(CrackUrl, RefusesOtherSchemesAndBrokenText) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"mailto", "mailto:someone@example.com"},
        {"javascript", "javascript:void(0)"},
        {"javascript in capitals", "JavaScript:go()"},
        {"ftp", "ftp://h/file"},
        {"file", "file:///etc/passwd"},
        {"news", "news:comp.lang.c"},
        {"gopher", "gopher://h/"},
        {"unknown scheme with slashes", "foo://h/"},
        {"drive letter path", "C:\\sites\\a.html"},
        {"scheme without host", "http://"},
        {"empty", ""},
        {"only white space", " \t\n "},
        {"space in host", "http://a b/"},
        {"port zero", "http://h:0/"},
        {"port too large", "http://h:65536/"},
        {"port not a number", "http://h:12x/"},
        {"longer than 2084 after encoding", "http://h/" + std::string(2076, 'a')},
        {"spaces push it over 2084", "http://h/" + std::string(700, ' ') + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = c.input, server = "s", object = "o";
        std::uint16_t port = 1234;
        EXPECT_FALSE(CrackUrl(url, server, object, &port));
        EXPECT_EQ(url, c.input);  // no prefix left behind
        EXPECT_EQ(port, 1234);    // written only on success
    }
}

// Plain addresses are split without curl; every address, plain or nearly so, must split as
// curl splits it.
TEST(CrackUrl, PlainAddressesSplitAsCurlSplitsThem) {
    const std::string cases[] = {
        "http://bench.example/docs/guide/chapter.html",
        "HTTPS://Bench.Example:8443/a/b?q=1&x=/../y#top",
        "http://h-1.example.org./x",
        "http://h..example/x",
        "http://-h-/x",
        "http://example.com:00080/x",
        "http://example.com:/x",
        "http://example.com:99999/x",
        "http://example.com:0/x",
        "http://example.com:8a/x",
        "http://example.com:80:81/x",
        "http://x:y@example.com/x",
        "http://example.com/a@b",
        "http://example.com/%41",
        "http://example.com/a\\b",
        "http://[::1]/x",
        "http://exa_mple.com/x",
        "http://exa!mple.com/x",
        "http://example.com",
        "http://example.com?q",
        "http://example.com#f",
        "http:example.com/x",
        "http:///example.com/x",
        "http://example.com/{a}|<b>^`\"",
        "http://example.com/a b",
        "http://example.com/./a/../../b/./c/..",
        "http://example.com/a/..//b/.",
        "http://example.com/.../a/..b/b../.",
        "http://example.com//x//../y",
        "http://example.com/a/.",
        "http://example.com/a/..",
        "http://example.com/..",
        "http://abc.def/x",
        "http://0x7f.g/x",
        "http://1.2.3.4/x",
        "http://127.1/x",
        "http://0x7f.1/x",
        "http://2130706433/x",
        "http://1.2.3.4.5/x",
        "http://4294967296/x",
        "http://08.1/x",
        "http://xn--bcher-kva.example/x",
        "example.com/a.html",
        "example.com:8080",
        "http://" + std::string(253, 'h') + "/x",
        "http://" + std::string(254, 'h') + "/x",
        "http://h/" + std::string(2075, 'a'),
        "http://h/" + std::string(2076, 'a'),
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input);
        std::string url = input, server, object, curlUrl = input, curlServer, curlObject;
        std::uint16_t port = 0, curlPort = 0;
        bool cracked = CrackUrl(url, server, object, &port);
        ASSERT_EQ(cracked, CrackUrlThroughParser(curlUrl, curlServer, curlObject, &curlPort));
        EXPECT_EQ(url, curlUrl);
        if (!cracked)
            continue;
        EXPECT_EQ(server, curlServer);
        EXPECT_EQ(object, curlObject);
        EXPECT_EQ(port, curlPort);
    }
}

TEST(CrackUrl, LongestAcceptedAddress) {
    std::string url = "http://h/" + std::string(2075, 'a'), server, object;
    ASSERT_EQ(url.size(), 2084u);
    EXPECT_TRUE(CrackUrl(url, server, object));
    EXPECT_EQ(object.size(), 2076u);
}

TEST(CrackUrl, PortMayBeOmitted) {
    std::string url = "site:8080", server, object;
    ASSERT_TRUE(CrackUrl(url, server, object));
    EXPECT_EQ(url, "http://site:8080");
    EXPECT_EQ(server, "site");
    EXPECT_EQ(object, "/");
}

// curl converts international hosts through the locale, which must be UTF-8.
bool UseUtf8Locale() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return true;
    return std::setlocale(LC_ALL, "C.UTF-8") != nullptr &&
           std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

TEST(CrackUrl, InternationalHostBecomesAscii) {
    if (!UseUtf8Locale())
        GTEST_SKIP() << "no UTF-8 locale on this machine";
    std::string url =
                    "http://b\xC3\xBC"
                    "cher.Example/x",
                server, object;
    ASSERT_TRUE(CrackUrl(url, server, object));
    EXPECT_EQ(server, "xn--bcher-kva.example");
    EXPECT_EQ(object, "/x");
    EXPECT_EQ(url,
              "http://b\xC3\xBC"
              "cher.Example/x");
}

TEST(IsSecureUrl, LooksAtTheScheme) {
    EXPECT_TRUE(IsSecureUrl("https://h/"));
    EXPECT_TRUE(IsSecureUrl("HTTPS://h/"));
    EXPECT_TRUE(IsSecureUrl("  https://h/"));
    EXPECT_FALSE(IsSecureUrl("http://h/"));
    EXPECT_FALSE(IsSecureUrl("h/https://"));
    // Read as the cleaned address: tabs and line ends inside are dropped.
    EXPECT_TRUE(IsSecureUrl("\t\r\n https://h/"));
    EXPECT_TRUE(IsSecureUrl("htt\nps\t:/h/"));
    EXPECT_FALSE(IsSecureUrl("htt ps://h/"));
    EXPECT_FALSE(IsSecureUrl("https"));
    EXPECT_FALSE(IsSecureUrl(""));
}

TEST(IsSameUrl, ComparesPortServerAndObject) {
    const struct {
        const char* name;
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"case of server and path", "http://Site.COM/Dir/Page.html",
         "http://site.com/dir/page.html", true},
        {"only ports differ", "http://h:8080/a", "http://h:8081/a", false},
        {"default port written out", "http://h/a", "http://h:80/a", true},
        {"missing scheme", "site/a.html", "http://site/a.html", true},
        {"scheme itself not compared", "http://h:443/a", "https://h/a", true},
        {"http against https", "http://h/a", "https://h/a", false},
        {"queries differ", "http://h/a?x=1", "http://h/a?x=2", false},
        {"fragments take part", "http://h/a#x", "http://h/a#y", false},
        {"dot segments resolved", "http://h/a/../b", "http://h/b", true},
        {"neither parses", "mailto:a@b", "mailto:a@b", false},
        {"one does not parse", "http://h/", "ftp://h/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsSameUrl(c.a, c.b), c.same);
        EXPECT_EQ(IsSameUrl(c.b, c.a), c.same);
    }
}

struct CombineCase {
    const char* link;
    const char* result;
};

void ExpectCombined(const std::string& base, const CombineCase& c) {
    SCOPED_TRACE(std::string("link '") + c.link + "'");
    std::string result;
    ASSERT_TRUE(CombineUrl(base, c.link, result));
    EXPECT_EQ(result, c.result);
}

TEST(CombineUrl, Rfc3986NormalExamples) {
    const CombineCase cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    };
    for (const CombineCase& c : cases)
        ExpectCombined("http://a/b/c/d;p?q", c);
}

TEST(CombineUrl, Rfc3986AbnormalExamples) {
    const CombineCase cases[] = {
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // The backward-compatible reading, as browsers resolve it.
        {"http:g", "http://a/b/c/g"},
    };
    for (const CombineCase& c : cases)
        ExpectCombined("http://a/b/c/d;p?q", c);
}

TEST(CombineUrl, ReferencesCurlGetsWrong) {
    const struct {
        const char* base;
        CombineCase c;
    } cases[] = {
        {"http://h/p?q#old", {"#new", "http://h/p?q#new"}},
        {"http://h/p?q#old", {"", "http://h/p?q"}},
        {"http://h/p?q", {"?", "http://h/p?"}},
        {"http://h/p", {"#", "http://h/p#"}},
        {"http://h", {"a", "http://h/a"}},
        {"http://h", {"?x", "http://h?x"}},
        {"https://h/a/b", {"//g/x", "https://g/x"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        ExpectCombined(row.base, row.c);
    }
}

TEST(CombineUrl, DecodesOnlyEscapesThatStandForThemselves) {
    const CombineCase cases[] = {
        {"d%20e.html", "http://h/b/d e.html"},
        {"%7Euser/%41%62", "http://h/b/~user/Ab"},
        {"%2e%2e/x", "http://h/x"},
        {"http://x/%7Ea", "http://x/~a"},
        {"%C3%A9t%C3%A9.html", "http://h/b/\xC3\xA9t\xC3\xA9.html"},
        {"s?q=a%20b", "http://h/b/s?q=a b"},
        // Delimiters, sub-delimiters and "%" keep their escapes: decoding them would name
        // another object.
        {"a%2Fb", "http://h/b/a%2Fb"},
        {"a%3Fb", "http://h/b/a%3Fb"},
        {"a%23b", "http://h/b/a%23b"},
        {"s?q=a%26b%3Dc%2Bd", "http://h/b/s?q=a%26b%3Dc%2Bd"},
        {"100%25", "http://h/b/100%25"},
        {"%2541", "http://h/b/%2541"},
        {"a%5Cb", "http://h/b/a%5Cb"},
        {"a%22b%3C", "http://h/b/a%22b%3C"},
        // Never a control byte in an address.
        {"a%00b", "http://h/b/a%00b"},
        {"a%0A%0db%7F", "http://h/b/a%0A%0db%7F"},
        // Only whole, well-formed UTF-8 characters.
        {"%C3", "http://h/b/%C3"},
        {"%C3%28", "http://h/b/%C3%28"},
        {"%C0%AF", "http://h/b/%C0%AF"},
        {"%ED%A0%80", "http://h/b/%ED%A0%80"},
        {"%F4%90%80%80", "http://h/b/%F4%90%80%80"},
        {"%F0%9F%98%80", "http://h/b/\xF0\x9F\x98\x80"},
        {"%zz%4", "http://h/b/%zz%4"},
        // A space at the very end would be cleaned away by the next look at the address, which
        // would then name another object (found by fuzzing).
        {"d%20", "http://h/b/d%20"},
        {"d%20%20", "http://h/b/d%20%20"},
        {"d%20?q=%20", "http://h/b/d ?q=%20"},
        // Nor does decoding make an escape that was not there (found by fuzzing): "%%341"
        // must not become "%41", which the next reading takes for "A".
        {"a%%341", "http://h/b/a%%341"},
        {"a%4%31", "http://h/b/a%4%31"},
        {"a%%34x", "http://h/b/a%%34x"},
        {"a%25%34%31", "http://h/b/a%2541"},
    };
    for (const CombineCase& c : cases)
        ExpectCombined("http://h/b/c.html", c);
}

TEST(CombineUrl, CleansLinkText) {
    const CombineCase cases[] = {
        {" \n a.html\t ", "http://h/b/c/a.html"},
        {"a\nb.\r\nhtml", "http://h/b/c/ab.html"},
        {"..\\img\\x.gif", "http://h/b/img/x.gif"},
        {"x?a\\b", "http://h/b/c/x?a\\b"},
        {"d e.html", "http://h/b/c/d e.html"},
        {"a\x01"
         "b",
         "http://h/b/c/a%01b"},
        {"mailto:x@y.z", "mailto:x@y.z"},
        {"javascript:go()", "javascript:go()"},
        {"HTTP://Other/X", "HTTP://Other/X"},
    };
    for (const CombineCase& c : cases)
        ExpectCombined("http://h/b/c/p.html", c);
}

TEST(CombineUrl, EachCallResolvesAgainstItsOwnBase) {
    // Calls in a row against alternating bases, as pages scanned one after another on a
    // thread make them.
    const struct {
        const char* base;
        const char* link;
        const char* result;
    } cases[] = {
        {"http://a.example/d/p.html", "x.html", "http://a.example/d/x.html"},
        {"http://b.example/e/f/q.html", "x.html", "http://b.example/e/f/x.html"},
        {"http://a.example/d/p.html", "../y.html", "http://a.example/y.html"},
        {"http://a.example/d/p.html?q=1", "", "http://a.example/d/p.html?q=1"},
        {"http://a.example/d/p.html", "", "http://a.example/d/p.html"},
        {"http://b.example/", "http:z", "http://b.example/z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.link);
        std::string result;
        ASSERT_TRUE(CombineUrl(c.base, c.link, result));
        EXPECT_EQ(result, c.result);
    }
    std::string result;
    EXPECT_FALSE(CombineUrl("", "x.html", result)) << "no base after one that parsed";
}

TEST(CombineUrl, PlainRelativeReferencesResolveAsThroughTheGeneralSteps) {
    // A leading space is cleaned away, but it takes the reference through every general step:
    // the results must not differ.
    const std::string longName(290, 'n');
    const char* const bases[] = {"http://a.example/d/e/p.html",
                                 "HTTP://A.example:8080/d/p.html?q=1#f",
                                 "http://a.example",
                                 "http://a.example/d/./e/../p.html",
                                 "http://a.example/caf%C3%A9/p.html",
                                 "https://a.example/a b/p.html",
                                 "http://a.example/d/",
                                 "ftp://a.example/d/p.html"};
    const std::string links[] = {"x.html",
                                 "../reference/api-1.html#member-2",
                                 "/blog/2023/post.html",
                                 "search.html?q=1&page=2",
                                 ".",
                                 "..",
                                 "./",
                                 "../../../../x",
                                 "a/./b/../c",
                                 "/..",
                                 "x/..",
                                 "..//x",
                                 "....",
                                 ".x",
                                 "x?",
                                 "x#",
                                 "x#f?g/../h",
                                 "x?y/../z#f",
                                 "x//y",
                                 "a/b:c",
                                 "~user/(1)!$&'*+,;=@.html",
                                 longName,
                                 longName.substr(0, 250)};
    for (const char* base : bases) {
        for (const std::string& link : links) {
            SCOPED_TRACE(std::string(base) + " + " + link);
            std::string plain = "unset", general = "unset";
            const bool plainOk = CombineUrl(base, link, plain);
            const bool generalOk = CombineUrl(base, " " + link, general);
            EXPECT_EQ(plainOk, generalOk);
            EXPECT_EQ(plain, general);
        }
    }
}

TEST(CombineUrl, FailsWithoutAbsoluteBase) {
    std::string result;
    EXPECT_FALSE(CombineUrl("", "a.html", result));
    EXPECT_FALSE(CombineUrl("h/b/c.html", "a.html", result));
    EXPECT_TRUE(CombineUrl("", "http://h/a", result));
    EXPECT_EQ(result, "http://h/a");
}

TEST(CombineUrl, LimitOf299Characters) {
    const std::string base = "http://h/";  // 9 characters
    std::string result;
    EXPECT_TRUE(CombineUrl(base, std::string(290, 'a'), result));
    EXPECT_EQ(result.size(), 299u);
    EXPECT_FALSE(CombineUrl(base, std::string(291, 'a'), result));
    // Measured after decoding: 97 escapes of 3 characters decode to 97 characters.
    std::string escaped;
    for (int i = 0; i < 97; ++i)
        escaped += "%41";
    EXPECT_TRUE(CombineUrl(base, escaped + std::string(193, 'a'), result));
    EXPECT_EQ(result.size(), 299u);
    EXPECT_FALSE(CombineUrl("http://h/" + std::string(300, 'p') + "/x", "y", result));
}

TEST(CombineUrl, ResultIsAcceptedByCrackUrl) {
    std::string result;
    ASSERT_TRUE(CombineUrl("http://h/b/c.html", "d%20e.html?q=%C3%A9 x", result));
    std::string url = result, server, object;
    ASSERT_TRUE(CrackUrl(url, server, object));
    EXPECT_EQ(object, "/b/d%20e.html?q=%C3%A9%20x");
}

TEST(MakeRelativePath, RewritesAgainstTheFolderOfFromPath) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
        const char* result;
    } cases[] = {
        {"sibling folder", "D:/Sites/site/dir/page.html", "D:/Sites/site/img/x.gif",
         "../img/x.gif"},
        {"same folder", "D:/Sites/site/dir/page.html", "D:/Sites/site/dir/x.gif", "x.gif"},
        {"subfolder", "D:/Sites/site/dir/page.html", "D:/Sites/site/dir/sub/x.gif", "sub/x.gif"},
        {"same file with fragment", "D:/Sites/site/dir/page.html",
         "D:/Sites/site/dir/page.html#top", "page.html#top"},
        {"one folder deeper", "/s/site/dir/page.html", "/s/site/x.gif", "../x.gif"},
        {"two folders deeper", "/s/site/a/b/page.html", "/s/site/x.gif", "../../x.gif"},
        {"other server", "/s/one/a/page.html", "/s/two/b/x.gif", "../../two/b/x.gif"},
        {"folder names share a start", "/s/dir/p.html", "/s/dirx/a.gif", "../dirx/a.gif"},
        {"mixed separators", "D:\\Sites\\site\\dir\\page.html", "D:/Sites/site/img\\x.gif",
         "../img\\x.gif"},
        {"case matters", "/s/Dir/page.html", "/s/dir/x.gif", "../dir/x.gif"},
        {"both at the root", "/p.html", "/x.gif", "/x.gif"},
        {"no common separator", "a.html", "b.html", "b.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string to = c.to;
        MakeRelativePath(c.from, to);
        EXPECT_EQ(to, c.result);
    }
}

TEST(GetAttributeValue, FirstOccurrenceRule) {
    const struct {
        const char* name;
        const char* tag;
        const char* attr;
        bool found;
        const char* value;
        std::size_t start, end;
    } cases[] = {
        {"double quotes", "img src=\"a.gif\"", "src", true, "a.gif", 9, 14},
        {"capitals and spaces around =", "A HREF = \"X.Html\"", "href", true, "X.Html", 10, 16},
        {"unquoted stops at a space", "a href=x.html title=y", "href", true, "x.html", 7, 13},
        {"unquoted runs to the end", "a href=x.html", "href", true, "x.html", 7, 13},
        {"tab does not end an unquoted value", "a href=x\ty", "href", true, "x\ty", 7, 10},
        {"apostrophes keep spaces", "a href='x y.html'", "href", true, "x y.html", 8, 16},
        {"other quote inside", "a title=\"it's\"", "title", true, "it's", 9, 13},
        {"name at the very start", "href=x", "href", true, "x", 5, 6},
        {"name after a line feed", "a\nhref=x", "href", true, "x", 7, 8},
        {"name after a tab", "a\thref=x", "href", true, "x", 7, 8},
        {"dynsrc found first for src", "img dynsrc=\"v.avi\" src=\"i.gif\"", "src", false, "", 0,
         0},
        {"dynsrc itself", "img dynsrc=\"v.avi\" src=\"i.gif\"", "dynsrc", true, "v.avi", 12, 17},
        {"name after punctuation", "a data-href=\"x\" href=\"y\"", "href", false, "", 0, 0},
        {"unclosed quote", "a href=\"x.html", "href", false, "", 0, 0},
        {"mismatched quotes", "a href=\"x'", "href", false, "", 0, 0},
        {"empty quoted value", "a href=\"\"", "href", false, "", 0, 0},
        {"empty unquoted value", "a href= ", "href", false, "", 0, 0},
        {"no equals sign", "a href", "href", false, "", 0, 0},
        {"something else before =", "a href x=y", "href", false, "", 0, 0},
        {"tab before = is not skipped", "a href\t=x", "href", false, "", 0, 0},
        {"absent", "a name=x", "href", false, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string value = "old";
        std::size_t start = 0, end = 0;
        EXPECT_EQ(GetAttributeValue(c.tag, c.attr, value, &start, &end), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        EXPECT_EQ(std::string(c.tag).substr(start, end - start), value);
    }
}

TEST(GetAttributeValue, PositionsMayBeOmitted) {
    std::string value;
    EXPECT_TRUE(GetAttributeValue("img src=a.gif", "src", value));
    EXPECT_EQ(value, "a.gif");
}

TEST(ReplaceAll, SearchesAgainFromTheStart) {
    const struct {
        const char* name;
        const char* text;
        const char* find;
        const char* replacement;
        const char* result;
    } cases[] = {
        {"every occurrence", "a-b-c", "-", "+", "a+b+c"},
        {"replacement builds a new occurrence", "aabb", "ab", "a", "aa"},
        {"nested escapes", "&amp;amp;amp;", "&amp;", "&", "&"},
        {"longer replacement", "x.y", ".", "...", "x...y"},
        {"replacement holds the searched text", "aa", "a", "ba", "baba"},
        {"empty search text", "abc", "", "x", "abc"},
        {"nothing found", "abc", "d", "x", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        ReplaceAll(text, c.find, c.replacement);
        EXPECT_EQ(text, c.result);
    }
}

TEST(DecodeEntities, FourEntitiesInOrder) {
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"&quot;x&quot;", "\"x\""},
        {"a &lt;b&gt; &amp; c", "a <b> & c"},
        {"&amp;lt;", "<"},
        {"&amp;amp;", "&"},
        {"&amp;quot;", "&quot;"},  // "&quot;" was decoded before "&amp;" made one
        {"&AMP;&Lt;", "&AMP;&Lt;"},
        {"&#60;&#x3C;&nbsp;&apos;", "&#60;&#x3C;&nbsp;&apos;"},
        {"&lt", "&lt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        DecodeEntities(text);
        EXPECT_EQ(text, c.result);
    }
}

}  // namespace

TEST(RefererOf, DropsTheCredentialsAndTheFragment) {
    struct Row {
        const char* address;
        const char* referer;
    };
    const Row rows[] = {
        {"http://user:secret@h.example/a.html#top", "http://h.example/a.html"},
        {"https://user@h.example:8443/?q=a@b", "https://h.example:8443/?q=a@b"},
        {"http://h.example/p@x/y.html", "http://h.example/p@x/y.html"},
        {"http://h.example", "http://h.example"},
        {"not an address#frag", "not an address"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(RefererOf(row.address), row.referer);
    }
}
