#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The head and length of the saved copy at path (below root, walked as ReadLocalFileHead
// walks it), as ReadLocalFileHead gives them; served from what the date check of the same
// download read of that file, when it did.
bool ReadSavedCopyHead(const std::string& path, const std::string& root, std::size_t count,
                       std::string& head, std::uint64_t& length);

// The length of the regular file at path (lstat's answer: 0 when it is missing or no regular
// file), as the download in hand last saw it: its date check found the copy, or its own file
// was closed there. Read from the disk when the download saw nothing at that path.
std::uint64_t SavedLengthAt(const std::string& path);
// What the download in hand knows of its copy's length (length 0: none there).
void NoteSavedLength(const std::string& path, std::uint64_t length);
void ForgetSavedLength();
