// The generated site's edit and its large pages, which the benchmark's refreshes rely on: an
// edit changes exactly the chosen share of the objects and nothing else; large pages grow
// without changing what the site links.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/SiteCrawl.h"
#include "support/OfflineChecker.h"
#include "support/SiteGenerator.h"
#include "support/TempDir.h"

namespace {

// No server runs in these tests; every site is written with the same origin, so the origin cannot
// make two trees differ.
constexpr const char* kOrigin = "http://127.0.0.1:8080";

// Both tests start every site from this shape, so two sites differ only in the fields a test sets
// afterwards.
CSiteShape SmallShape() {
    CSiteShape shape;
    shape.m_nSeed = 99;
    shape.m_nPages = 40;
    shape.m_nBinaries = 30;
    shape.m_bBadPages = false;
    return shape;
}

// Targets, fates and files of the addresses a crawl meets.
std::vector<std::string> Shape(const CSiteGenerator& site) {
    // Leaves out contents and m_bChanged, so an edited site can equal the plain one; the order of
    // the objects counts too.
    std::vector<std::string> shape;
    for (const CSiteObject& object : site.Objects())
        shape.push_back(object.m_strTarget + " " + std::to_string(static_cast<int>(object.m_fate)) +
                        " " + object.m_strFile);
    return shape;
}

// Repeated addresses stay in the list, which lets callers compare order and number as well as
// names.
std::vector<std::string> Targets(const std::string& html) {
    std::vector<std::string> values;
    for (const CPageReference& ref : ExtractReferences(html))
        values.push_back(ref.m_strValue);
    return values;
}

TEST(SiteEdit, ChangesExactlyTheChosenFilesAndKeepsEveryOtherByteAndLink) {
    CTempDir dir;
    CSiteGenerator plain(SmallShape());
    plain.Write(dir / "plain", kOrigin);
    const std::map<std::string, std::string> before = ReadTree(dir / "plain");

    for (std::uint32_t changeSeed : {1u, 2u}) {
        SCOPED_TRACE("change seed " + std::to_string(changeSeed));
        CSiteShape shape = SmallShape();
        shape.m_nChangedPercent = 10;
        shape.m_nChangeSeed = changeSeed;
        CSiteGenerator edited(shape);
        const std::string folder = dir / ("edited-" + std::to_string(changeSeed));
        edited.Write(folder, kOrigin);
        const std::map<std::string, std::string> after = ReadTree(folder);

        ASSERT_EQ(Shape(edited), Shape(plain)) << "the edit changes no address nor link";
        std::set<std::string> differ, candidates;
        // Equal sizes, together with each edited file being found in the plain tree below, prove
        // that both trees hold the same names.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& [file, bytes] : after) {
            ASSERT_EQ(before.count(file), 1u) << file;
            if (before.at(file) != bytes)
                differ.insert(file);
        }
        // The set counts a file once, even if several objects name it.
        for (const CSiteObject& object : edited.Objects())
            if (object.m_fate == ESiteFate::Saved)
                candidates.insert(object.m_strFile);
        EXPECT_EQ(differ, edited.ChangedFiles());
        // The 10 percent share is rounded to the nearest whole file, halves up: 44 candidates give
        // 490 / 100 = 4, and 45 give 500 / 100 = 5.
        EXPECT_EQ(differ.size(), (candidates.size() * 10 + 50) / 100);
        for (const CSiteObject& object : edited.Objects()) {
            // Checked in both directions: a flagged object's file must differ, and an unflagged
            // object's file must not.
            EXPECT_EQ(object.m_bChanged, differ.count(object.m_strFile) > 0) << object.m_strTarget;
            if (object.m_bChanged && object.m_bPage) {
                EXPECT_EQ(Targets(after.at(object.m_strFile)), Targets(before.at(object.m_strFile)))
                    << "a changed page keeps its links: " << object.m_strTarget;
            }
        }
    }
    // The loop above would also pass if both seeds picked the same files, so the two choices are
    // compared directly here.
    CSiteShape other = SmallShape();
    other.m_nChangedPercent = 10;
    other.m_nChangeSeed = 2;
    CSiteShape first = other;
    first.m_nChangeSeed = 1;
    CSiteGenerator a(first), b(other);
    a.Write(dir / "a", kOrigin);
    b.Write(dir / "b", kOrigin);
    EXPECT_NE(a.ChangedFiles(), b.ChangedFiles()) << "the seed chooses the files";
}

TEST(SiteEdit, LargePagesGrowToMegabytesAndLinkOnlyWhatTheyLinkedBefore) {
    CTempDir dir;
    CSiteGenerator plain(SmallShape());
    plain.Write(dir / "plain", kOrigin);
    CSiteShape shape = SmallShape();
    shape.m_nLargePages = 3;
    CSiteGenerator large(shape);
    large.Write(dir / "large", kOrigin);

    // Shape does not look at bytes, so growth passes here, but an added, dropped or renamed object
    // stops the test.
    ASSERT_EQ(Shape(large), Shape(plain));
    const std::map<std::string, std::string> before = ReadTree(dir / "plain");
    const std::map<std::string, std::string> after = ReadTree(dir / "large");
    int grown = 0;
    for (const auto& [file, bytes] : after) {
        if (bytes == before.at(file))
            continue;
        SCOPED_TRACE(file);
        ++grown;
        // The bounds are 1048576 bytes and 3145728 + 65536 = 3211264 bytes, both inclusive.
        EXPECT_GE(bytes.size(), 1u << 20);
        EXPECT_LE(bytes.size(), (3u << 20) + 64 * 1024);
        std::vector<std::string> was = Targets(before.at(file)), now = Targets(bytes);
        std::set<std::string> wasSet(was.begin(), was.end()), nowSet(now.begin(), now.end());
        // Sets ignore repeats, so the count is checked separately: links a, b grown to a, b, a
        // give equal sets and 3 > 2.
        EXPECT_EQ(nowSet, wasSet) << "the same addresses, named more often";
        EXPECT_GT(now.size(), was.size());
    }
    // Matches m_nLargePages; without this count, a generator that enlarged nothing would skip
    // every file and pass.
    EXPECT_EQ(grown, 3);
}

}  // namespace
