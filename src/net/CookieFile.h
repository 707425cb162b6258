#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One cookie as a cookies.txt line holds it (the tab-separated form browsers' export add-ons
// write and the transfer library reads): domain, whether subdomains share it, path, secure,
// expiry (Unix seconds, 0 for a cookie of the session), name and value.
struct CCookieEntry {
    std::string m_strDomain;  // lower case, as given otherwise (a leading "." kept)
    bool m_bSubdomains = false;
    std::string m_strPath = "/";
    bool m_bSecure = false;
    bool m_bHttpOnly = false;
    std::int64_t m_nExpires = 0;
    std::string m_strName;
    std::string m_strValue;

    // The entry as one cookies.txt line, without its line end; the "#HttpOnly_" mark kept.
    std::string ToLine() const;
};

// A line of the file that was left out: its number (from 1) and why. Never the line itself:
// it may hold a secret.
struct CCookieFileProblem {
    std::size_t m_nLine = 0;
    std::string m_strReason;
};

// Reads a cookies.txt text, fed in blocks of any size. Lines end at LF (a CR before it is
// dropped); blank lines and comments ("#" first, except the "#HttpOnly_" mark) are skipped.
// Bounded against hostile or mistaken files: only the first kMaxBytes are read, a line longer
// than kMaxLine is left out, at most kMaxEntries cookies are kept and kMaxProblems problems
// reported (the rest are only counted).
class CCookieFileReader {
public:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;
    // A cookie's name and value together may take 4096 bytes (RFC 6265, 6.1), with room for
    // the other fields.
    static constexpr std::size_t kMaxLine = 8192;
    static constexpr std::size_t kMaxEntries = 20000;
    static constexpr std::size_t kMaxProblems = 20;

    // False once kMaxBytes are consumed and more came: the rest is not read.
    bool Feed(std::string_view block);
    // Ends the text; a last line without a line end counts.
    void Finish();

    const std::vector<CCookieEntry>& Entries() const { return m_entries; }
    const std::vector<CCookieFileProblem>& Problems() const { return m_problems; }
    // Lines left out in all, reported or not.
    std::size_t BadLines() const { return m_nBad; }
    // The file went on past kMaxBytes, or past kMaxEntries cookies.
    bool WasCut() const { return m_bCut; }

private:
    void TakeLine();
    void Problem(const char* reason);

    std::string m_strLine;
    bool m_bLineTooLong = false;
    std::size_t m_nLineNumber = 0;
    std::size_t m_nBytes = 0;
    std::size_t m_nBad = 0;
    bool m_bCut = false;
    std::vector<CCookieEntry> m_entries;
    std::vector<CCookieFileProblem> m_problems;
};

// Parses one cookies.txt line (without its line end) into entry; false with a reason when it
// is no cookie line.
bool ParseCookieLine(std::string_view line, CCookieEntry& entry, const char*& reason);
