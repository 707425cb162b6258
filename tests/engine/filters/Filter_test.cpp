// The filter types, the evaluation of a tree and where it is applied to links.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/FilterFixture.h"
#include "platform/LocalDate.h"

namespace {

using FilterTest = FilterFixture;

// Returns the filter as its base type, so factories for different types fit in one table. The
// set-up step is optional, and the check before the call is needed because calling an empty
// std::function throws.
template <class T>
std::unique_ptr<CFilter> Make(const std::function<void(T&)>& setUp = {}) {
    auto filter = std::make_unique<T>();
    if (setUp)
        setUp(*filter);
    return filter;
}

// The local day number of a file time (as a date picker would show that moment).
double LocalDayOf(FileTime ft) {
    // Both outputs are filled by the call, but the nanoseconds are dropped: the day number is
    // exact to a whole second, which is enough to compare days.
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    UnixFromFileTime(ft, seconds, nanoseconds);
    return dates::LocalDateFromUnixMs(seconds * 1000);
}

// What a link knows at some point of its download.
struct Facts {
    // The defaults describe a link that was just found: an address below the root's, depth 1 and
    // nothing learned from a server yet. Rows that pass Facts() unchanged test what a filter does
    // without the fact it needs.
    std::string url = "http://Root.example/start/page.html";
    int depth = 1;
    // Empty means that no answer has come yet, which passes a MIME filter. The text "unknown" is
    // different: it stands for an answer without a type, and is refused when it is not listed.
    std::string mime;
    LinkKind kind = LinkKind::KindUnknown;
    // Zero doubles as "not known", so a size filter compares an unknown length as 0.
    std::uint64_t length = 0;
    // Zero means the download has not started, which the time filter passes.
    std::uint32_t elapsedMs = 0;
    // Zero means no date is known, and both senses of the date filter then pass.
    FileTime modified = 0;
};

// This helper and the ones after it change one fact and keep the other defaults, so a row's result
// depends on the fact it names.
Facts Url(std::string url) {
    Facts f;
    f.url = std::move(url);
    return f;
}
Facts Depth(int depth) {
    Facts f;
    f.depth = depth;
    return f;
}
Facts Mime(std::string mime) {
    Facts f;
    f.mime = std::move(mime);
    return f;
}
Facts Kind(LinkKind kind) {
    Facts f;
    f.kind = kind;
    return f;
}
Facts Length(std::uint64_t length) {
    Facts f;
    f.length = length;
    return f;
}
Facts Elapsed(std::uint32_t ms) {
    Facts f;
    f.elapsedMs = ms;
    return f;
}
Facts Modified(FileTime ft) {
    Facts f;
    f.modified = ft;
    return f;
}

// One row of the big table: a filter, what the link knows, and the expected answer.
struct TestCase {
    const char* name;
    // A factory and not a filter: the loop calls it once for its row, so settings or state cannot
    // carry over between rows.
    std::function<std::unique_ptr<CFilter>()> filter;
    Facts facts;
    bool passes;
};

TEST_F(FilterTest, EveryTypeTestsWhatItKnowsAndPassesWhatItDoesNot) {
    // The filter takes a local day number while links hold file times. The rows use dates clearly
    // before and after it, so the local time zone cannot tip a result.
    const double june15 = LocalDayOf(JuneDay(14));
    // The outer lambda takes the row's setting and returns the factory. The inner ones copy what
    // they use, because the factory runs long after the outer call has returned and a reference to
    // its parameter would dangle.
    auto since = [&](bool before) {
        return [=] {
            return Make<CLastChangeFilter>([=](CLastChangeFilter& f) {
                f.SetDate(june15);
                f.m_bBefore = before;
            });
        };
    };
    // The limit has 32 bits but lengths have 64. Cut to 32 bits, 5000000000 would become
    // 705032704, which is below 0xFFFFFFFF, and both "beyond 32 bits" rows would give the wrong
    // answer.
    auto size = [](bool smaller, std::uint32_t limit) {
        return [=] {
            return Make<CObjectSizeFilter>([=](CObjectSizeFilter& f) {
                f.m_bSmaller = smaller;
                f.m_nLimit = limit;
            });
        };
    };
    // An unknown kind passes in both senses, since refusing it would drop links before any answer
    // could tell what they are.
    auto kind = [](bool htmlOnly) {
        return [=] {
            return Make<CObjectTypeFilter>([=](CObjectTypeFilter& f) { f.m_bHtmlOnly = htmlOnly; });
        };
    };
    // Takes no settings, so the lambda is itself the factory and the rows name it without a call.
    // The list is separated by semicolons, and a type matches without regard to case or to
    // parameters such as the charset.
    auto mime = [] {
        return Make<CMimeTypeFilter>(
            [](CMimeTypeFilter& f) { f.m_strTypes = "text/html;image/gif"; });
    };
    // Words match anywhere in the address, whatever their case. An empty list finds nothing, so
    // excluding passes and including refuses; an empty word is found in any address, so excluding
    // it refuses.
    auto words = [](bool exclude, std::vector<std::string> list) {
        return [=] {
            return Make<CUrlFilter>([=](CUrlFilter& f) {
                f.m_bExclude = exclude;
                f.m_words = list;
            });
        };
    };
    // An empty list behaves differently here than for address words: including no extensions lets
    // the link pass. An empty word in the list does not stand for "no extension", so it refuses a
    // file without one.
    auto extensions = [](bool exclude, std::vector<std::string> list) {
        return [=] {
            return Make<CFileExtensionFilter>([=](CFileExtensionFilter& f) {
                f.m_bExclude = exclude;
                f.m_words = list;
            });
        };
    };
    // Limit 0 is a special value and not a plain comparison: "less than 0" would take no link at
    // all, yet the row expects depth 1 to pass. It means the links of the root page, and the other
    // sense turns that round.
    auto depth = [](int limit, bool noMoreThan) {
        return [=] {
            return Make<CDepthFilter>([=](CDepthFilter& f) {
                f.m_nLimit = limit;
                f.m_bNoMoreThan = noMoreThan;
            });
        };
    };
    // Uses the default limit of 20 seconds. The time is compared in milliseconds and the limit
    // itself still passes: 20000 is taken and 20001 is refused.
    auto time = [] { return Make<CDownloadTimeFilter>(); };
    // The filter reads the clock itself when its days are set. The rows lie at 3 and 10 days
    // around the limit of 7, so the moments between the two clock readings do not matter.
    auto days = [] { return Make<CAgeFilter>([](CAgeFilter& f) { f.SetDays(7); }); };
    FileTime now = FileTimeNow();
    // One day in file time units of 100 nanoseconds: 86400 seconds times 10000000.
    FileTime day = 864000000000ULL;

    // Rows come in groups of unknown fact, each side of the limit and the limit itself. A missing
    // fact usually passes; "larger" is the exception, because the unknown length counts as 0 and 0
    // is not above 10240. "Smaller than 0" refuses for a like reason, as 0 < 0 is false.
    const TestCase cases[] = {
        {"no filter", [] { return Make<CNoFilter>(); }, Facts(), true},

        {"smaller, length unknown", size(true, 100), Facts(), true},
        {"smaller, below", size(true, 100), Length(99), true},
        {"smaller, at the limit", size(true, 100), Length(100), false},
        {"smaller than 0 refuses all", size(true, 0), Facts(), false},
        {"larger, length unknown", size(false, 10240), Facts(), false},
        {"larger, at the limit", size(false, 10240), Length(10240), false},
        {"larger, above", size(false, 10240), Length(10241), true},
        {"smaller, beyond 32 bits", size(true, 0xFFFFFFFF), Length(5000000000ULL), false},
        {"larger, beyond 32 bits", size(false, 0xFFFFFFFF), Length(5000000000ULL), true},

        {"since, date unknown", since(false), Facts(), true},
        {"since, earlier", since(false), Modified(JuneDay(10)), false},
        {"since, later", since(false), Modified(JuneDay(20)), true},
        {"before, date unknown", since(true), Facts(), true},
        {"before, earlier", since(true), Modified(JuneDay(10)), true},
        {"before, later", since(true), Modified(JuneDay(20)), false},

        {"html only, kind unknown", kind(true), Facts(), true},
        {"html only, html", kind(true), Kind(LinkKind::KindHtml), true},
        {"html only, binary", kind(true), Kind(LinkKind::KindBinary), false},
        {"binary only, kind unknown", kind(false), Facts(), true},
        {"binary only, html", kind(false), Kind(LinkKind::KindHtml), false},
        {"binary only, binary", kind(false), Kind(LinkKind::KindBinary), true},

        {"mime, type unknown", mime, Facts(), true},
        {"mime, listed", mime, Mime("image/gif"), true},
        {"mime, not listed", mime, Mime("text/plain"), false},
        {"mime, with a charset", mime, Mime("text/html; charset=UTF-8"), true},
        {"mime, in capitals", mime, Mime("Text/HTML"), true},
        {"mime, no Content-Type", mime, Mime("unknown"), false},

        {"url, excluded word in capitals", words(true, {"cgi"}),
         Url("http://Root.example/CGI-bin/x"), false},
        {"url, no excluded word", words(true, {"cgi"}), Facts(), true},
        {"url, second word excluded", words(true, {"zzz", "page"}),
         Url("http://Root.example/start/page.html"), false},
        {"url, included word", words(false, {"PAGE"}), Facts(), true},
        {"url, included word missing", words(false, {"zzz"}), Facts(), false},
        {"url, no words excluded", words(true, {}), Facts(), true},
        {"url, no words included", words(false, {}), Facts(), false},
        {"url, an empty word occurs everywhere", words(true, {""}), Facts(), false},
        {"url, below the root address", words(false, {"%root%"}),
         Url("http://root.example/START/deeper/x.html"), true},
        {"url, elsewhere on the root's host", words(false, {"%root%"}),
         Url("http://root.example/other/x.html"), false},
        {"url, root word in capitals", words(false, {"%ROOT%"}), Facts(), true},

        {"depth < 2 at 1", depth(2, true), Depth(1), true},
        {"depth < 2 at 2", depth(2, true), Depth(2), false},
        {"depth < 1 at 1", depth(1, true), Depth(1), false},
        {"depth > 2 at 2", depth(2, false), Depth(2), false},
        {"depth > 2 at 3", depth(2, false), Depth(3), true},
        {"root page's links at 1", depth(0, true), Depth(1), true},
        {"root page's links at 2", depth(0, true), Depth(2), false},
        {"not the root page's links at 1", depth(0, false), Depth(1), false},
        {"not the root page's links at 2", depth(0, false), Depth(2), true},

        {"time, not started", time, Facts(), true},
        {"time, at the limit", time, Elapsed(20000), true},
        {"time, past the limit", time, Elapsed(20001), false},

        {"extension included", extensions(false, {".gif", ".jpg"}), Url("http://h/p.GIF"), true},
        {"extension not included", extensions(false, {".gif", ".jpg"}), Url("http://h/p.png"),
         false},
        {"no extension, included list", extensions(false, {".gif", ".jpg"}), Url("http://h/readme"),
         false},
        {"extension of the plain path", extensions(false, {".gif"}), Url("http://h/a.gif?x=1.jpg"),
         true},
        {"extension excluded", extensions(true, {".gif"}), Url("http://h/p.gif"), false},
        {"no extension, excluded list", extensions(true, {".gif"}), Url("http://h/readme"), true},
        {"empty list, included", extensions(false, {}), Url("http://h/p.png"), true},
        {"empty word matches no missing extension", extensions(false, {""}), Url("http://h/readme"),
         false},

        {"days, date unknown", days, Facts(), true},
        {"days, 3 days ago", days, Modified(now - 3 * day), true},
        {"days, 10 days ago", days, Modified(now - 10 * day), false},
    };
    // Each fact is written to the link, including those the row's filter does not read. Test is
    // called on the filter directly, so no tree, refusal flag or reason takes part in the result.
    for (const TestCase& c : cases) {
        SCOPED_TRACE(c.name);
        CLink& link = AddLink(c.facts.url, c.facts.depth);
        link.SetMimeType(c.facts.mime);
        link.SetKind(c.facts.kind);
        link.SetContentLength(c.facts.length);
        link.SetElapsedMs(c.facts.elapsedMs);
        link.SetLastModifiedTime(c.facts.modified);
        std::unique_ptr<CFilter> filter = c.filter();
        EXPECT_EQ(filter->Test(link), c.passes);
    }
}

// The server depth follows the chain of parents and adds one wherever the host differs from the
// parent's, so it can stay the same while the crawl depth grows.
TEST_F(FilterTest, ServersFromRootCountHostChanges) {
    // Root.example -> b.example -> c.example; ROOT.EXAMPLE differs from the root in case only
    // (as typed: the link keeps the host in lower case).
    CLink& sameInCapitals = AddLink("http://ROOT.EXAMPLE/x.html");
    CLink& b = AddLink("http://b.example/x.html");
    // The parent is what counts: c hangs below b, so its chain changes host twice, from the root
    // to b and from b to c.
    CLink& c = AddLink("http://c.example/y.html", 2, &b);
    // One link deeper than b but on the same host, so it stays at one change. A count of levels
    // would give 2 and fail its row.
    CLink& backOnB = AddLink("http://b.example/z.html", 2, &b);
    struct Case {
        const char* name;
        int limit;
        bool noMoreThan;
        CLink* link;
        bool passes;
    };
    const Case cases[] = {
        {"this server, case ignored", 0, true, &sameInCapitals, true},
        {"this server, another host", 0, true, &b, false},
        {"this server, whatever the sense", 0, false, &sameInCapitals, true},
        {"no more than 1, one change", 1, true, &b, true},
        {"no more than 1, same host as its parent", 1, true, &backOnB, true},
        {"no more than 1, two changes", 1, true, &c, false},
        {"at least 1, the root's host", 1, false, &sameInCapitals, false},
        {"at least 2, one change", 2, false, &b, false},
        {"at least 2, two changes", 2, false, &c, true},
    };
    // The counts are checked before the filter rows, so a failure shows whether the count or the
    // comparison is wrong.
    EXPECT_EQ(b.GetServerDepth(), 1);
    EXPECT_EQ(c.GetServerDepth(), 2);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CServerDepthFilter filter;
        filter.m_nLimit = row.limit;
        filter.m_bNoMoreThan = row.noMoreThan;
        EXPECT_EQ(filter.Test(*row.link), row.passes);
    }
    // One host change passes "no more than 1 server away" where a crawl depth of 1 refuses.
    CDepthFilter depthOne;
    // b is at crawl depth 1, and the strict test 1 < 1 fails, while "no more than 1" server
    // includes the limit.
    depthOne.m_nLimit = 1;
    EXPECT_FALSE(depthOne.Test(b));
}

// The search runs backwards from the end and stops at a slash or backslash, so a dot in a folder
// name gives no extension.
TEST_F(FilterTest, ExtensionsComeFromTheLastDotOfThePlainPath) {
    struct Case {
        const char* url;
        const char* extension;
    };
    // The query and the fragment are cut off first: "x.htm?y=1.2" gives ".htm" and not ".2". The
    // dot is part of the result, which leaves "." for a name that ends in one, and ".profile" is
    // taken whole. Capitals come back as small letters.
    const Case cases[] = {
        {"http://h/a/b.tar.gz", ".gz"},     {"http://h/a.b/c", ""},
        {"http://h/x.htm?y=1.2", ".htm"},   {"http://h/file.", "."},
        {"http://h/.profile", ".profile"},  {"http://h/readme", ""},
        {"http://h/Pic.JPEG#top", ".jpeg"}, {"http://h/dir.d\\file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CLink& link = AddLink(c.url);
        EXPECT_EQ(GetFileExtension(link.GetPlainPath()), c.extension);
    }
    // Nothing is lost for real addresses, where the first character of the path is the slash.
    EXPECT_EQ(GetFileExtension("."), "") << "the first character is never looked at";
    EXPECT_EQ(GetFileExtension(""), "");
}

// Testing with this filter is not a pure question: it can also write the date it compared into the
// link.
TEST_F(FilterTest, ASinceDateBecomesTheLinksKnownDate) {
    CLastChangeFilter since;
    since.SetDate(LocalDayOf(JuneDay(14)));
    CLink& unknown = AddLink("http://Root.example/u");
    CLink& newer = AddLink("http://Root.example/n");
    newer.SetLastModifiedTime(JuneDay(20));
    double date = 0;
    // A link without a date passes, so passing alone does not mean that a known date was set.
    EXPECT_TRUE(since.Test(unknown));
    EXPECT_FALSE(unknown.GetKnownDate(date)) << "nothing to compare: no date is noted";
    EXPECT_TRUE(since.Test(newer));
    ASSERT_TRUE(newer.GetKnownDate(date));
    // The tolerance is in days: 1e-6 of a day is about 0.09 seconds, far less than a time zone's
    // offset, so a local time noted by mistake would fail.
    EXPECT_NEAR(date, DateFromFileTime(JuneDay(14)), 1e-6) << "the moment, in UTC";

    CLink& later = AddLink("http://Root.example/l");
    // The link already knows a date later than the one its answer gives. The test may move a known
    // date forward but must not pull it back.
    later.UpdateKnownDate(DateFromFileTime(JuneDay(30)));
    later.SetLastModifiedTime(JuneDay(20));
    since.Test(later);
    // The variable still holds the earlier link's date, so the check below would also fail if this
    // call wrote nothing.
    later.GetKnownDate(date);
    EXPECT_NEAR(date, DateFromFileTime(JuneDay(30)), 1e-6) << "a later known date stays";
}

TEST_F(FilterTest, AnAgeFilterTakesItsDateWhenItsDaysAreSet) {
    // Dates count in days, so 5.0 / 86400 is five seconds. That covers the time between the
    // filter's reading of the clock and the test's own.
    auto near = [](double a, double b) { return std::fabs(a - b) < 5.0 / 86400; };
    // A new filter is usable at once: it has 7 days and the date that goes with them before
    // anything is set.
    CAgeFilter age;
    EXPECT_EQ(age.GetDays(), 7);
    EXPECT_TRUE(near(age.GetDate(), dates::LocalNow() - 7));
    EXPECT_FALSE(age.m_bBefore);
    // The date is worked out when the days are set and then kept, so a filter does not move with
    // the clock while it is in use.
    age.SetDays(30);
    EXPECT_TRUE(near(age.GetDate(), dates::LocalNow() - 30));
    // Reading from text has to go through the same step as SetDays. Storing the number alone would
    // leave the date at 30 days back.
    ASSERT_TRUE(age.FromText("2"));
    EXPECT_TRUE(near(age.GetDate(), dates::LocalNow() - 2)) << "reading the days sets the date";
    // The time of day is kept: the date is the same moment, some days back.
    double now = dates::LocalNow();
    // Taking off the whole days leaves the time of day as a fraction. A date cut to midnight would
    // leave 0 here.
    EXPECT_NEAR(age.GetDate() - std::trunc(age.GetDate()), now - std::trunc(now), 5.0 / 86400);
}

TEST_F(FilterTest, DescriptionsAndReasons) {
    const double june15 = LocalDayOf(JuneDay(14));
    // The expected date text comes from the same function that the application uses, so the rows
    // hold whatever form it gives.
    const std::string date = dates::LocalDateText(june15);
    // With an empty date text the expected strings would just end early, and a description that
    // had lost its date could still match.
    ASSERT_FALSE(date.empty());
    struct Case {
        std::function<std::unique_ptr<CFilter>()> filter;
        std::string description;
        std::string reason;
    };
    // Description and reason depend on the settings alone; no link is tested here. The reasons
    // lack the "Filtered: " in front, which is added when a tree refuses a link. A row without a
    // set-up step shows the type's defaults.
    const Case cases[] = {
        {[] { return Make<CNoFilter>(); }, "All objects", "No info."},
        {[] { return Make<CObjectSizeFilter>([](CObjectSizeFilter& f) { f.m_nLimit = 51200; }); },
         "Objects smaller than 50.0Kb", "Too big."},
        {[] {
             return Make<CObjectSizeFilter>([](CObjectSizeFilter& f) {
                 f.m_bSmaller = false;
                 // One below 1024, so it is still shown in bytes. The row above passes that mark
                 // and is shown in Kb: 51200 / 1024 = 50.0.
                 f.m_nLimit = 1023;
             });
         },
         "Objects larger than 1023b", "Too small."},
        {[&] { return Make<CLastChangeFilter>([&](CLastChangeFilter& f) { f.SetDate(june15); }); },
         "Objects modified since " + date, "Object not modified since " + date},
        {[&] {
             return Make<CLastChangeFilter>([&](CLastChangeFilter& f) {
                 f.SetDate(june15 + 0.75);  // the time of day is not shown
                 f.m_bBefore = true;
             });
         },
         "Objects modified before " + dates::LocalDateText(june15 + 0.75),
         "Object not modified before " + dates::LocalDateText(june15 + 0.75)},
        {[] { return Make<CObjectTypeFilter>(); }, "HTML pages only", "Binary object."},
        {[] {
             return Make<CObjectTypeFilter>([](CObjectTypeFilter& f) { f.m_bHtmlOnly = false; });
         },
         "Binary objects only", "HTML object."},
        {[] {
             return Make<CMimeTypeFilter>([](CMimeTypeFilter& f) { f.m_strTypes = "text/html"; });
         },
         "Objects of type text/html", "Unwanted MIME type."},
        {[] {
             return Make<CUrlFilter>([](CUrlFilter& f) {
                 // Words are joined with commas and an "or" before the last. The placeholder is
                 // shown by its readable name, not as it is stored.
                 f.m_words = {"cgi", "search", "%root%"};
             });
         },
         "URLs not containing 'cgi', 'search' or 'Root URL'", "URL contents."},
        {[] {
             return Make<CUrlFilter>([](CUrlFilter& f) {
                 // The sense changes the description but not the reason, which is "URL contents."
                 // both ways.
                 f.m_bExclude = false;
                 f.m_words = {"a", "b"};
             });
         },
         "URLs containing 'a' or 'b'", "URL contents."},
        {[] { return Make<CUrlFilter>(); }, "URLs not containing ", "URL contents."},
        {[] { return Make<CDepthFilter>([](CDepthFilter& f) { f.m_nLimit = 3; }); },
         "Links at a depth less than 3", "Too deep."},
        {[] {
             return Make<CDepthFilter>([](CDepthFilter& f) {
                 // Limit 2 gets the usual wording. The two rows after this one keep the default
                 // limit of 0, the special value for the root page's links, and get a wording of
                 // their own.
                 f.m_nLimit = 2;
                 f.m_bNoMoreThan = false;
             });
         },
         "Links at a depth greater than 2", "Not deep enough."},
        {[] { return Make<CDepthFilter>(); }, "Links the root page", "Too deep."},
        {[] { return Make<CDepthFilter>([](CDepthFilter& f) { f.m_bNoMoreThan = false; }); },
         "Links not the root page", "Not deep enough."},
        {[] { return Make<CDownloadTimeFilter>(); },
         "Objects with a download time greater than 20s", "Download time."},
        {[] {
             // From a minute on, the time is split: 90 seconds are shown as 1m 30s, where the
             // default of 20 stays in seconds.
             return Make<CDownloadTimeFilter>([](CDownloadTimeFilter& f) { f.m_nSeconds = 90; });
         },
         "Objects with a download time greater than 1m 30s", "Download time."},
        {[] {
             return Make<CFileExtensionFilter>([](CFileExtensionFilter& f) {
                 f.m_words = {".gif", ".jpg"};
             });
         },
         "Not file extensions of '.gif' or '.jpg'", "Unwanted file extension."},
        {[] {
             return Make<CFileExtensionFilter>([](CFileExtensionFilter& f) {
                 f.m_bExclude = false;
                 f.m_words = {".gif"};
             });
         },
         "File extensions of '.gif'", "Unwanted file extension."},
        {[] { return Make<CServerDepthFilter>(); }, "Links on this server", "Server depth."},
        {[] { return Make<CServerDepthFilter>([](CServerDepthFilter& f) { f.m_nLimit = 2; }); },
         "Objects no more than 2 servers 'away' from the root", "Server depth."},
        {[] {
             return Make<CServerDepthFilter>([](CServerDepthFilter& f) {
                 // With a limit above 0 the text counts servers. The default limit of 0 reads
                 // "Links on this server" instead.
                 f.m_nLimit = 2;
                 f.m_bNoMoreThan = false;
             });
         },
         "Objects at least 2 servers 'away' from the root", "Server depth."},
        {[] { return Make<CAgeFilter>(); }, "Objects modified in the last 7 days",
         "Object not modified in the last 7 days"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFilter> filter = c.filter();
        SCOPED_TRACE(c.description);
        // GetText is asked as well as GetDescription, and for these types both have to give the
        // same string.
        EXPECT_EQ(filter->GetDescription(), c.description);
        EXPECT_EQ(filter->GetText(), c.description);
        EXPECT_EQ(filter->GetReason(), c.reason);
    }
}

TEST_F(FilterTest, TypesAreMadeByNumberWithTheirNames) {
    // The position in this array is the type number, the same number that opens each node in the
    // text of a tree. Moving an entry would make the check compare the wrong name.
    const char* const names[] = {"No filter",
                                 "Object size",
                                 "Date last modified",
                                 "HTML / Binary file",
                                 "Mime Type",
                                 "URLs or parts of URLS",
                                 "Crawl Depth",
                                 "Download time",
                                 "File Extensions",
                                 "Servers from Root",
                                 "Days since last modified"};
    for (int type = 0; type <= 10; ++type) {
        SCOPED_TRACE(type);
        std::unique_ptr<CFilter> filter = CreateFilter(type);
        // A fatal check, because the lines below use the pointer.
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(filter->GetType(), type);
        EXPECT_EQ(GetFilterTypeName(type), names[type]);
        // Both start at a value that is not expected, so the check proves that the call filled
        // them.
        int image = -1, selected = -1;
        filter->GetImages(image, selected);
        EXPECT_EQ(image, 0);
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(filter->GetOverlay(), -1);
        EXPECT_TRUE(filter->IsVisible());
    }
    // The numbers just below and just above the valid range of 0 to 10, and one far outside it.
    // Each gives null or an empty name instead of an error.
    for (int type : {-1, 11, 32767}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(CreateFilter(type), nullptr);
        EXPECT_EQ(GetFilterTypeName(type), "");
        EXPECT_EQ(Root().AddFilter(type), nullptr);
    }
    EXPECT_EQ(Root().GetChildCount(), 0) << "an unknown type adds nothing";
}

// Answers the configuration step as told, and notes what it was given.
class CFakeConfigurator : public IFilterConfigurator {
public:
    explicit CFakeConfigurator(bool confirm) : m_bConfirm(confirm) {}
    bool Configure(CFilter& filter) override {
        // The address is kept to be compared, not used: after a cancelled step the filter need not
        // exist any longer.
        m_pShown = &filter;
        // Has to be noted during the call. Once AddFilter returns, a confirmed filter has its
        // parent and the order could no longer be seen.
        m_bParentless = filter.GetParent() == nullptr;
        // The setting is changed only when confirming, and the cast leaves filters of other types
        // as they are.
        if (m_bConfirm)
            if (auto* depth = dynamic_cast<CDepthFilter*>(&filter))
                depth->m_nLimit = 4;
        // The answer decides whether AddFilter goes on: true adds the filter, false drops it.
        return m_bConfirm;
    }
    bool m_bConfirm;
    CFilter* m_pShown = nullptr;
    bool m_bParentless = false;
};

TEST_F(FilterTest, AddFilterRunsTheConfigurationStepFirst) {
    CFakeConfigurator cancel(false);
    EXPECT_EQ(Root().AddFilter(6, &cancel), nullptr);
    // Shows that the step did run, so the missing child comes from the answer and not from a call
    // that was skipped.
    EXPECT_NE(cancel.m_pShown, nullptr);
    EXPECT_EQ(Root().GetChildCount(), 0) << "a cancelled filter is not added";

    CFakeConfigurator confirm(true);
    CFilter* added = Root().AddFilter(6, &confirm);
    ASSERT_NE(added, nullptr);
    // The filter that was shown is the one that is added, not a copy, so the limit of 4 set in the
    // step appears in its description.
    EXPECT_EQ(confirm.m_pShown, added);
    EXPECT_TRUE(confirm.m_bParentless) << "configured before it joins the tree";
    EXPECT_EQ(added->GetParent(), &Root());
    EXPECT_EQ(added->GetDescription(), "Links at a depth less than 4");

    // Without a configurator the defaults go in, sorted by description.
    CFilter* plain = Root().AddFilter(0);
    ASSERT_NE(plain, nullptr);
    // It was added second but stands first, ahead of "Links at a depth less than 4". Callers
    // cannot assume that a new child is the last one.
    EXPECT_EQ(Root().GetChild(0), plain) << "\"All objects\" sorts first";
}

TEST_F(FilterTest, ARootWithoutChildrenAcceptsEveryLink) {
    // A marker text: evaluation must leave the reason alone when it refuses nothing.
    std::string reason = "untouched";
    // Another host, a great depth and a script address, each of which a usual filter would refuse,
    // so it is the empty root that lets the link pass.
    CLink& link = AddLink("http://elsewhere.example/x.cgi", 9);
    EXPECT_TRUE(Root().Evaluate(&link, reason));
    EXPECT_EQ(reason, "untouched");
    EXPECT_TRUE(Root().Evaluate(nullptr, reason)) << "no link passes";
}

TEST_F(FilterTest, APathPassesWhenEveryNodeOnItPasses) {
    // Root -> depth < 3 -> not "cgi"; root -> only .gif files.
    CFilter* depth = Root().AddFilter(6);
    // The cast relies on type 6 being the depth filter. The limit is set after the filter has been
    // placed, and that does not move it among its siblings.
    static_cast<CDepthFilter*>(depth)->m_nLimit = 3;
    // Added below the depth filter and not beside it, so a link has to pass both on this path.
    CFilter* url = depth->AddFilter(5);
    static_cast<CUrlFilter*>(url)->m_words = {"cgi"};
    CFilter* gif = Root().AddFilter(8);
    static_cast<CFileExtensionFilter*>(gif)->m_bExclude = false;
    static_cast<CFileExtensionFilter*>(gif)->m_words = {".gif"};
    // At the time of adding, the two descriptions were "Links the root page" and "Not file
    // extensions of", which gives this order. The order matters below, because it decides whose
    // reason is reported.
    ASSERT_EQ(Root().GetChild(1), gif) << "placed by its default description, \"Not file...\"";

    struct Case {
        const char* url;
        int depth;
        bool passes;
        const char* reason;
    };
    // Take run.cgi at depth 1: it passes 1 < 3, fails on "cgi", and then the second alternative
    // refuses it for its extension. The reason is that of the last alternative tried, so the
    // address filter's own reason is not seen.
    const Case cases[] = {
        {"http://h/page.html", 2, true, ""},
        {"http://h/deep.gif", 7, true, ""},  // too deep, but the second alternative takes it
        {"http://h/run.cgi", 1, false, "Filtered: Unwanted file extension."},
        {"http://h/deep.html", 5, false, "Filtered: Unwanted file extension."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CLink& link = AddLink(c.url, c.depth);
        std::string reason;
        EXPECT_EQ(Root().Evaluate(&link, reason), c.passes);
        // The reason is compared for refused links alone; for a link that passes, nothing is
        // claimed about the text.
        if (!c.passes) {
            EXPECT_EQ(reason, c.reason) << "the later alternative's reason";
        }
    }
    // With the alternatives the other way round, the depth branch is the last to fail.
    static_cast<CFileExtensionFilter*>(gif)->m_bExclude = true;
    // The child is taken out before the insertion runs, so the list holds one filter by then and
    // index 1 is its end. InsertChildAt puts the branch where it is told, without sorting.
    Root().InsertChildAt(1, Root().TakeChild(0));
    // The extension filter now excludes .gif and refuses first. The depth branch follows, and 5 <
    // 3 fails, so its reason is the one that remains.
    CLink& deep = AddLink("http://h/deep.gif", 5);
    std::string reason;
    EXPECT_FALSE(Root().Evaluate(&deep, reason));
    EXPECT_EQ(reason, "Filtered: Too deep.");
}

TEST_F(FilterTest, FullDescriptionJoinsThePath) {
    CFilter* depth = Root().AddFilter(6);
    static_cast<CDepthFilter*>(depth)->m_nLimit = 3;
    CFilter* url = depth->AddFilter(5);
    static_cast<CUrlFilter*>(url)->m_words = {"cgi"};
    // The path is read from the root down, so the parts appear in the order in which a link meets
    // them, with the root's own "All objects" in front.
    EXPECT_EQ(url->GetFullDescription(),
              "All objects and Links at a depth less than 3 and URLs not containing 'cgi'");
    EXPECT_EQ(Root().GetFullDescription(), "All objects");
    // Without a parent there is no path to join, and the result is the filter's own description.
    CUrlFilter loose;
    EXPECT_EQ(loose.GetFullDescription(), "URLs not containing ");
}

TEST_F(FilterTest, TheDefaultTreeStaysOnTheRootsServer) {
    // A filter that is already there, so that the count of 1 below proves that installing replaces
    // the tree and does not add to it.
    Root().AddFilter(6);
    InstallDefaultFilterTree(Root());
    ASSERT_EQ(Root().GetChildCount(), 1);
    EXPECT_EQ(Root().GetChildFilter(0)->GetType(), 9);
    EXPECT_EQ(Root().GetChildFilter(0)->GetDescription(), "Links on this server");
    // Type 9 with limit 0 and the "no more than" sense, which is how "on this server" is stored.
    EXPECT_EQ(Root().ToTreeText(), "{9;0;1}");
}

TEST_F(FilterTest, ARefusalStandsUntilTheTreeIsRefiltered) {
    // An unknown length counts as 0, and 0 is not larger than the limit, so these links are
    // refused as soon as the filter is applied.
    auto* size = static_cast<CObjectSizeFilter*>(Root().AddFilter(1));
    size->m_bSmaller = false;
    size->m_nLimit = 10240;  // larger than 10 Kb: refuses every newly found link
    CLink& page = AddLink("http://Root.example/start/page.html");
    CLink& done = AddLink("http://Root.example/start/done.html");
    // Placed below a link that will later be complete, to test that refiltering goes on past a
    // link it leaves alone.
    CLink& below = AddLink("http://Root.example/start/below.html", 2, &done);
    // The root link goes through the same call as the others and has no known length either, so
    // the filter alone would refuse it. What spares it is the rule for root links.
    for (CLink* link : {&m_root, &page, &done, &below})
        link->ApplyFilter();
    EXPECT_FALSE(m_root.HasFlag(LF_REFUSED)) << "the root link is never refused";
    EXPECT_TRUE(page.HasFlag(LF_REFUSED));
    EXPECT_EQ(page.GetInfo(), "Filtered: Too small.");
    EXPECT_FALSE(page.IsWanted());
    // Taking the log also empties it, so the later check sees just the lines written after this
    // point.
    std::string log = TakeLog();
    EXPECT_NE(log.find("Skipping http://Root.example/start/page.html - Filtered: Too small."),
              std::string::npos)
        << log;

    // Later facts do not lift a refusal, and it is not logged again.
    page.SetContentLength(50000);
    // 50000 is above 10240 and would pass if the link were judged afresh. Applying the filter
    // again does not do that for a refused link.
    page.ApplyFilter();
    EXPECT_TRUE(page.HasFlag(LF_REFUSED));
    EXPECT_EQ(TakeLog().find("Skipping"), std::string::npos);

    // Set before the refiltering, since the status is what decides whether a link gets a new
    // decision.
    done.SetStatus(LinkStatus::Complete);
    size->m_nLimit = 0;  // larger than nothing: every object whose length is known
    // With a limit of 0 a length of 1 is enough to pass, as 1 > 0, so both pending links should
    // come free.
    page.SetContentLength(1);
    below.SetContentLength(1);
    // Changing a filter's limit does not touch links by itself. This call goes through the tree of
    // links, drops the old refusals of pending ones and lets the new limit decide.
    m_root.RefilterTree();
    EXPECT_FALSE(page.HasFlag(LF_REFUSED)) << "a pending link gets a new decision";
    // The old reason has to go together with the flag, or the link would still be shown as
    // filtered.
    EXPECT_EQ(page.GetInfo(), "");
    EXPECT_TRUE(page.IsWanted());
    EXPECT_TRUE(done.HasFlag(LF_REFUSED)) << "a complete link keeps its state";
    EXPECT_EQ(done.GetInfo(), "Filtered: Too small.");
    EXPECT_FALSE(below.HasFlag(LF_REFUSED)) << "pending links below a complete one are revisited";
}

}  // namespace
