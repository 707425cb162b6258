#pragma once

#include <string>

// What a run did to one object of a copy that an earlier run made.
enum class ChangeKind {
    New,        // no earlier run saved it
    Changed,    // saved before, fetched again because the server's version differs
    Unchanged,  // the server said it did not change (or the copy was found whole)
    Gone,       // saved before, now answered 404 or 410
    Failed,     // any other failure
};

struct CrawlChange {
    std::string strUrl;
    std::string strLocal;  // the full path of its local copy
    ChangeKind eKind = ChangeKind::New;
};

// "new", "changed", "unchanged", "gone", "failed".
const char* ChangeKindName(ChangeKind kind);
