#pragma once

#include <string>
#include <vector>

#include "index/CrawlChange.h"

// The change list as JSON lines: one object per address, {"url": ..., "local": ..., "change":
// "new" | "changed" | "unchanged" | "gone" | "failed"}. Bytes that are no UTF-8 become U+FFFD.
std::string FormatChangeLines(const std::vector<CrawlChange>& changes);
// Writes them to path (replacing what it held); false with the system's text in error.
bool WriteChangesFile(const std::string& path, const std::vector<CrawlChange>& changes,
                      std::string& error);
