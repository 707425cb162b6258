// The change list's JSON lines: every text a valid JSON string whatever bytes the address or
// the path hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/ChangesFile.h"

namespace {

TEST(ChangesFile, EachChangeIsOneLineOfJsonWithItsTextsEscaped) {
    struct CCase {
        std::string url, local;
        ChangeKind kind;
        std::string line;
    } const cases[] = {
        {"http://h/a.html", "/s/h/a.html", ChangeKind::Changed,
         R"({"url": "http://h/a.html", "local": "/s/h/a.html", "change": "changed"})"},
        {"http://h/q\"b\\c", "/s/tab\there", ChangeKind::New,
         R"({"url": "http://h/q\"b\\c", "local": "/s/tab\u0009here", "change": "new"})"},
        {"http://h/\xc3\xa9t\xc3\xa9", "/s/line\nbreak\x7f", ChangeKind::Gone,
         "{\"url\": \"http://h/\xc3\xa9t\xc3\xa9\", \"local\": \"/s/line\\u000abreak\\u007f\", "
         "\"change\": \"gone\"}"},
        // No UTF-8: a lone byte above 0x7F, an overlong form, a cut sequence, a surrogate.
        {"http://h/\xe9", "/s/\xc0\xaf\xe2\x82", ChangeKind::Failed,
         R"({"url": "http://h/\ufffd", "local": "/s/\ufffd\ufffd\ufffd\ufffd", "change": "failed"})"},
        {"http://h/\xed\xa0\x80", "", ChangeKind::Unchanged,
         R"({"url": "http://h/\ufffd\ufffd\ufffd", "local": "", "change": "unchanged"})"},
    };
    std::vector<CrawlChange> all;
    std::string expected;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatChangeLines({{c.url, c.local, c.kind}}), c.line + "\n");
        all.push_back({c.url, c.local, c.kind});
        expected += c.line + "\n";
    }
    EXPECT_EQ(FormatChangeLines(all), expected);
    EXPECT_EQ(FormatChangeLines({}), "");
}

}  // namespace
