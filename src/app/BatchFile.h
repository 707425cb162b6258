#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A batch file: plain text, one address or profile path per line. A batch file is outside
// input, so it is read within bounds: a file over kMaxBatchFileBytes is not read at all; a
// line over kMaxBatchLineBytes, or more than kMaxBatchEntries entries, end the reading there.

inline constexpr std::size_t kMaxBatchFileBytes = 8u << 20;
inline constexpr std::size_t kMaxBatchLineBytes = 8192;
inline constexpr std::size_t kMaxBatchEntries = 100000;

struct CBatchRead {
    std::vector<std::string> m_entries;
    // Why reading stopped before the end, or why the file was not read; empty when it was read
    // to its end, when it could not be opened, or when its first line is no text.
    std::string m_strProblem;
};

// The entries of the text, by the rules: leading white space is removed, empty lines and lines
// that then begin with "#" (comments) are skipped, a line whose first character is not printable
// ASCII ends the reading (the file is no text from there on), and an entry keeps any trailing white
// space. A line ends at "\n", or at "\r\n", as a text-mode read sees it. path only names the file
// in the problem text.
CBatchRead ParseBatchText(std::string_view text, const std::string& path);
// Reads the file and parses it; a file that cannot be opened gives no entries.
CBatchRead ReadBatchEntries(const std::string& path);

// Whether a batch entry names a file rather than an address, so that it is never taken for a
// host name: a name that exists; without a scheme, a name ending in ".garn" and a path (one
// that begins with "/", "./", "../" or "~/", or whose first part before a "/" has no dot, as
// "jobs/site.garn" has and "example.org/docs/" has not).
bool NamesAFile(const std::string& entry);
