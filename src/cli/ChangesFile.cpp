/*
 * Builds one JSON object per crawl change and writes the lines to a file. The whole text is ready
 * in memory before the file is opened, and each address passes through MaskUrlPassword before it
 * is quoted. An empty list gives an empty text, which still opens the file for writing and counts
 * as success.
 */
#include "cli/ChangesFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/Log.h"
#include "platform/RegularFile.h"

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when none starts there.
std::size_t Utf8Length(const std::string& text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    // A sequence cut off by the end of the text is refused here, so the loop below cannot read
    // past it.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    // Overlong forms and surrogates are no characters.
    const auto c1 = static_cast<unsigned char>(text[i + (length > 1 ? 1 : 0)]);
    // Examples refused: C0 AF (overlong), ED A0 80 (a surrogate), F4 90 80 80 (above U+10FFFF).
    if ((length == 2 && c < 0xC2) || (length == 3 && c == 0xE0 && c1 < 0xA0) ||
        (length == 3 && c == 0xED && c1 >= 0xA0) || (length == 4 && c == 0xF0 && c1 < 0x90) ||
        (length == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90))))
        return 0;
    return length;
}

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
            ++i;
        } else if (std::size_t length = Utf8Length(text, i)) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\\ufffd";
            ++i;
        }
    }
    out += '"';
}

}  // namespace

std::string FormatChangeLines(const std::vector<CrawlChange>& changes) {
    std::string out;
    for (const CrawlChange& change : changes) {
        out += "{\"url\": ";
        AppendJsonString(out, MaskUrlPassword(change.strUrl));
        out += ", \"local\": ";
        AppendJsonString(out, change.strLocal);
        out += ", \"change\": \"";
        out += ChangeKindName(change.eKind);
        out += "\"}\n";
    }
    return out;
}

bool WriteChangesFile(const std::string& path, const std::vector<CrawlChange>& changes,
                      std::string& error) {
    const std::string text = FormatChangeLines(changes);
    std::FILE* file = OpenRegularFileStream(path, "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (!ok)
        error = std::strerror(errno);
    // Closing flushes the buffer, so a full disk may show only here. An earlier write error keeps
    // its own text.
    if (std::fclose(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}
