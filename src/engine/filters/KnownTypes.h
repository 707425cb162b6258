#pragma once

#include <string>
#include <vector>

// The MIME types met during crawls, for the type lists of the options and filters. Guarded by
// its own lock: download threads add, the interface thread reads.
void AddKnownType(const std::string& type);
std::vector<std::string> GetKnownTypes();
