#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The head and length of the saved copy at path (below root, walked as ReadLocalFileHead
// walks it), as ReadLocalFileHead gives them; served from what the date check of the same
// download read of that file, when it did.
bool ReadSavedCopyHead(const std::string& path, const std::string& root, std::size_t count,
                       std::string& head, std::uint64_t& length);
