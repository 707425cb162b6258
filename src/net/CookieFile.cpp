/*
 * Turns cookies.txt text, arriving in blocks of arbitrary size, into checked cookie entries, and
 * writes an entry back as a line. Feed joins pieces in m_strLine until an LF, then TakeLine skips
 * the line, stores its entry or records a problem. ParseCookieLine does the checking and keeps no
 * state, so it also works on a lone line. Finish has to follow the last Feed, or a final line
 * without an LF stays in the buffer unparsed.
 */
#include "net/CookieFile.h"

#include <algorithm>
#include <array>

#include "common/StrUtil.h"

namespace {

constexpr std::string_view kHttpOnlyMark = "#HttpOnly_";

// Colons and brackets let IPv6 literals through, and bytes from 0x80 up let non-ASCII names
// through undecoded.
bool IsDomainChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '[' || c == ']' || c >= 0x80;
}

// What a Cookie header can carry as a name: a token of RFC 9110.
bool IsNameChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F)
        return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
           std::string_view::npos;
}

// A value goes out as it is: no control, no ";" (which would start another cookie), no
// white space at the ends.
bool IsValueChar(unsigned char c) {
    return c >= 0x20 && c != 0x7F && c != ';';
}

bool ParseFlag(std::string_view text, bool& value) {
    if (EqualsNoCase(text, "TRUE")) {
        value = true;
        return true;
    }
    if (EqualsNoCase(text, "FALSE")) {
        value = false;
        return true;
    }
    return false;
}

// At most 18 digits are taken: the largest, 999999999999999999, is below the 64-bit limit of about
// 9.22e18, so the sum cannot overflow. "-5" gives 1, while "-0" gives 0, a session cookie.
bool ParseExpiry(std::string_view text, std::int64_t& value) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 18)
        return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    // A date before 1970 is long past: the cookie is gone, not one of the session.
    value = negative ? (v == 0 ? 0 : 1) : v;
    return true;
}

}  // namespace

// The entry is reset first and filled as checks pass, so after false it may be partly set. The
// reason is written only on failure and points to a string literal, so it outlives the call.
bool ParseCookieLine(std::string_view line, CCookieEntry& entry, const char*& reason) {
    entry = CCookieEntry();
    if (line.substr(0, kHttpOnlyMark.size()) == kHttpOnlyMark) {
        entry.m_bHttpOnly = true;
        line.remove_prefix(kHttpOnlyMark.size());
    }
    // Six tabs are cut off and whatever remains is the value, so a line ending right after its
    // sixth tab has an empty value, which is accepted. The fields are views into the caller's
    // line.
    std::array<std::string_view, 7> fields;
    std::size_t count = 0;
    for (; count < 6; ++count) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            break;
        fields[count] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    if (count != 6) {
        reason = "not seven fields separated by tabs";
        return false;
    }
    fields[6] = line;  // a tab in it is refused with the value's other controls
    std::string_view domain = fields[0];
    if (domain.empty() || domain == "." || !std::all_of(domain.begin(), domain.end(), [](char c) {
            return IsDomainChar(static_cast<unsigned char>(c));
        })) {
        reason = "no valid domain";
        return false;
    }
    if (!ParseFlag(fields[1], entry.m_bSubdomains) || !ParseFlag(fields[3], entry.m_bSecure)) {
        reason = "a flag field is neither TRUE nor FALSE";
        return false;
    }
    std::string_view path = fields[2];
    if (path.empty() || path.front() != '/' || !std::all_of(path.begin(), path.end(), [](char ch) {
            auto c = static_cast<unsigned char>(ch);
            return c > 0x20 && c != 0x7F && c != ';';
        })) {
        reason = "no valid path";
        return false;
    }
    if (!ParseExpiry(fields[4], entry.m_nExpires)) {
        reason = "the expiry is no number";
        return false;
    }
    std::string_view name = fields[5];
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
            return IsNameChar(static_cast<unsigned char>(c));
        })) {
        reason = "no valid cookie name";
        return false;
    }
    std::string_view value = fields[6];
    if (!std::all_of(value.begin(), value.end(),
                     [](char c) { return IsValueChar(static_cast<unsigned char>(c)); }) ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' '))) {
        reason = "the value holds a character a cookie cannot carry";
        return false;
    }
    entry.m_strDomain = ToLowerAscii(std::string(domain));
    entry.m_strPath = std::string(path);
    entry.m_strName = std::string(name);
    entry.m_strValue = std::string(value);
    return true;
}

// Writes the fields in the order ParseCookieLine reads them, the mark directly before the domain
// with no tab between.
std::string CCookieEntry::ToLine() const {
    std::string line = m_bHttpOnly ? std::string(kHttpOnlyMark) : std::string();
    line += m_strDomain;
    line += m_bSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += m_strPath;
    line += m_bSecure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(m_nExpires) + "\t" + m_strName + "\t" + m_strValue;
    return line;
}

bool CCookieFileReader::Feed(std::string_view block) {
    // Ending exactly at the limit is no cut; only a further block with bytes in it makes it one.
    if (m_nBytes >= kMaxBytes) {
        if (!block.empty())
            m_bCut = true;
        return block.empty();
    }
    std::size_t room = kMaxBytes - m_nBytes;
    if (block.size() > room) {
        block = block.substr(0, room);
        m_bCut = true;
    }
    m_nBytes += block.size();
    while (!block.empty()) {
        std::size_t end = block.find('\n');
        std::string_view piece = block.substr(0, end);
        // Once a line is too long, its remaining pieces are dropped until the LF, so the buffer
        // stays bounded and the line is reported once.
        if (!m_bLineTooLong) {
            if (m_strLine.size() + piece.size() > kMaxLine) {
                m_bLineTooLong = true;
                m_strLine.clear();
            } else {
                m_strLine.append(piece);
            }
        }
        // No LF yet: the piece waits in m_strLine. "ab" followed by "c\nd" gives the line "abc"
        // and keeps "d".
        if (end == std::string_view::npos)
            break;
        block.remove_prefix(end + 1);
        TakeLine();
    }
    // TakeLine sets m_bCut too, at the entry limit, so false can come before the byte limit is
    // reached.
    return !m_bCut;
}

void CCookieFileReader::Finish() {
    // A line the byte limit cut is no whole line.
    if ((!m_strLine.empty() || m_bLineTooLong) && !(m_bCut && m_nBytes >= kMaxBytes))
        TakeLine();
    m_strLine.clear();
    m_bLineTooLong = false;
}

void CCookieFileReader::Problem(const char* reason) {
    ++m_nBad;
    if (m_problems.size() < kMaxProblems)
        m_problems.push_back({m_nLineNumber, reason});
}

void CCookieFileReader::TakeLine() {
    // Blank and comment lines count too, so reported numbers match the file's own.
    ++m_nLineNumber;
    std::string line = std::move(m_strLine);
    m_strLine.clear();
    // Tested before the blank check, because the buffer was emptied and the line would pass for a
    // blank one.
    if (m_bLineTooLong) {
        m_bLineTooLong = false;
        Problem("the line is too long");
        return;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::string_view text = line;
    // Also catches the empty line, which front() below must not see.
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return;
    if (text.front() == '#' && text.substr(0, kHttpOnlyMark.size()) != kHttpOnlyMark)
        return;
    // Checked after the skips, so trailing blanks or comments do not mark a full list as cut.
    if (m_entries.size() >= kMaxEntries) {
        m_bCut = true;
        return;
    }
    CCookieEntry entry;
    const char* reason = "";
    if (ParseCookieLine(text, entry, reason))
        m_entries.push_back(std::move(entry));
    else
        Problem(reason);
}
