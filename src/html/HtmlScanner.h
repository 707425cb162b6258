#pragma once

#include <cstddef>

// Limits of the streaming page scanner (CLink::ScanHtml). The scanner holds one read block, the
// text of the tag being collected and the title; these bounds keep a hostile or broken page
// (binary data, a "<" never closed, a tag of megabytes) in bounded memory.

// A tag whose text grows beyond this is no longer collected: what was collected and the rest up
// to its ">" pass to the saved page unchanged (or are dropped, when tags are removed), and no
// links are taken from it. Only inline data (a big image written into the page) makes real
// tags this long, and such a tag names no address to fetch.
inline constexpr std::size_t kMaxTagTextBytes = 256 * 1024;

// Title bytes kept per page; the rest of a longer title (or of many titles) is not gathered.
inline constexpr std::size_t kMaxTitleBytes = 4096;
