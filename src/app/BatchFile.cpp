/*
 * Turns a batch file into a list of entries and tells entries that mean files from those that mean
 * addresses. ReadBatchEntries loads the file within a size limit and passes its bytes to
 * ParseBatchText, which cuts them into lines and stops at the first one that breaks a rule,
 * keeping the entries found so far. NamesAFile judges a single entry, by the disk first and by its
 * spelling after that.
 */
#include "app/BatchFile.h"

#include <sys/stat.h>

#include "common/Format.h"
#include "common/StrUtil.h"
#include "storage/WholeFile.h"

CBatchRead ParseBatchText(std::string_view text, const std::string& path) {
    CBatchRead read;
    std::size_t lineNumber = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Without a final newline this goes one past the end, which also ends the loop.
        pos = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::size_t first = 0;
        while (first < line.size() && IsWhite(line[first]))
            ++first;
        line.remove_prefix(first);
        // Blank lines and comments.
        if (line.empty() || line.front() == '#')
            continue;
        unsigned char c = static_cast<unsigned char>(line[0]);
        // Only the first character is tested. A UTF-8 lead byte such as 0xC3 is above 0x7E and
        // ends the reading too.
        if (c < 0x20 || c > 0x7E) {
            // Text that turns into something else; the entries before it stand.
            if (!read.m_entries.empty())
                read.m_strProblem = StrFormat(
                    "Line %zu of batch file '%s' is not text; the rest of the file is ignored.",
                    lineNumber, path.c_str());
            break;
        }
        if (line.size() > kMaxBatchLineBytes) {
            read.m_strProblem = StrFormat(
                "Line %zu of batch file '%s' is longer than %zu characters; the rest of "
                "the file is ignored.",
                lineNumber, path.c_str(), kMaxBatchLineBytes);
            break;
        }
        // Tested only once a further entry turns up, so exactly kMaxBatchEntries entries followed
        // by comments are no problem.
        if (read.m_entries.size() == kMaxBatchEntries) {
            read.m_strProblem = StrFormat(
                "Batch file '%s' holds more than %zu entries; only the first %zu are read.",
                path.c_str(), kMaxBatchEntries, kMaxBatchEntries);
            break;
        }
        read.m_entries.emplace_back(line);
    }
    return read;
}

CBatchRead ReadBatchEntries(const std::string& path) {
    CBatchRead read;
    if (path.empty())
        return read;
    std::string bytes, error;
    switch (ReadWholeFile(path, kMaxBatchFileBytes, bytes, error)) {
        case WholeFileResult::Ok:
            return ParseBatchText(bytes, path);
        case WholeFileResult::TooLarge:
            read.m_strProblem = StrFormat("Batch file '%s' is larger than %s; it was not read.",
                                          path.c_str(), FormatByteSize(kMaxBatchFileBytes).c_str());
            return read;
        default:
            return read;
    }
}

bool NamesAFile(const std::string& entry) {
    struct stat info {};
    if (entry.empty())
        return false;
    if (stat(entry.c_str(), &info) == 0)
        return true;
    if (entry.find("://") != std::string::npos)
        return false;
    if (entry.size() > 5 && EqualsNoCase(std::string_view(entry).substr(entry.size() - 5), ".garn"))
        return true;
    // stat does not expand "~", so a home path is recognised here by its spelling.
    for (const char* start : {"/", "./", "../", "~/"})
        if (entry.rfind(start, 0) == 0)
            return true;
    std::size_t slash = entry.find('/');
    // A name without any "/", such as "example.org", counts as an address here.
    return slash != std::string::npos && entry.substr(0, slash).find('.') == std::string::npos;
}
