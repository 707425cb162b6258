// What the URL library allocates for the address utilities is given back on every path, the
// failing ones included. The library's allocations are counted through its own memory hooks,
// which must be installed before anything else in the process uses it.
#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <curl/curl.h>

#include "url/UrlUtil.h"

namespace {

std::atomic<long> g_nLive{0};

void* CountedMalloc(size_t size) {
    void* p = std::malloc(size);
    if (p)
        ++g_nLive;
    return p;
}
void CountedFree(void* p) {
    if (p)
        --g_nLive;
    std::free(p);
}
void* CountedRealloc(void* p, size_t size) {
    void* q = std::realloc(p, size);
    if (!p && q)
        ++g_nLive;
    else if (p && !q && size == 0)
        --g_nLive;
    return q;
}
char* CountedStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(CountedMalloc(n));
    if (p)
        std::memcpy(p, s, n);
    return p;
}
void* CountedCalloc(size_t count, size_t size) {
    void* p = std::calloc(count, size);
    if (p)
        ++g_nLive;
    return p;
}

const bool g_bHooked =
    curl_global_init_mem(CURL_GLOBAL_DEFAULT, CountedMalloc, CountedFree, CountedRealloc,
                         CountedStrdup, CountedCalloc) == CURLE_OK;

TEST(UrlMemory, AnInternationalHostTheLocaleCannotConvertLeaksNothing) {
    ASSERT_TRUE(g_bHooked);
    // In the C locale the host cannot be converted: the split fails, and the library hands the
    // part back all the same.
    std::setlocale(LC_ALL, "C");
    struct Case {
        const char* name;
        std::string url;
        bool cracks;
    };
    const Case cases[] = {
        {"host the locale cannot convert",
         "http://b\xC3\xBC"
         "cher.example/x",
         false},
        {"plain host", "http://plain.example/x?q#f", true},
        {"bad port", "http://plain.example:99999/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string url = c.url, server, object;
        EXPECT_EQ(CrackUrl(url, server, object), c.cracks);  // warms up the library
        long before = g_nLive.load();
        for (int i = 0; i < 200; ++i) {
            url = c.url;
            CrackUrl(url, server, object);
        }
        EXPECT_EQ(g_nLive.load(), before);
    }
}

}  // namespace
