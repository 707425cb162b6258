// The eleven filter types: their tests, descriptions, reasons and text entries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/FileTime.h"
#include "common/Format.h"
#include "common/StrUtil.h"
#include "engine/CLink.h"
#include "engine/filters/CFilter.h"
#include "engine/filters/FilterScan.h"
#include "platform/LocalDate.h"

using filterscan::LeadingInt;
using filterscan::ScanChar;
using filterscan::ScanDouble;
using filterscan::ScanInt;
using filterscan::ScanInteger;

namespace {

const char* Flag(bool value) {
    return value ? "1" : "0";
}

// The moment a local day number stands for. Days outside the calendar lie before or after
// every file time.
FileTime MomentOf(double date) {
    if (!(date >= dates::kMinDate))  // NaN too
        return 0;
    if (date > dates::kMaxDate)
        return UINT64_MAX;
    std::optional<std::int64_t> ms = dates::UnixMsFromLocalDate(date);
    if (!ms)
        return FileTimeFromDate(date);  // a local time no clock shows: taken as UTC
    // Division rounds towards zero, so a time before 1970 can leave a negative rest: -1 ms gives 0
    // s and -1 ms, which becomes -1 s and 999 ms.
    std::int64_t seconds = *ms / 1000, rest = *ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    // The rest is at most 999, so the product of at most 999000000 fits in 32 bits.
    return FileTimeFromUnix(seconds, static_cast<std::uint32_t>(rest) * 1000000u);
}

}  // namespace

// The fixed words must match exactly, the domain word in any case; any other word is shown as it
// stands.
std::string ShownWord(const std::string& word) {
    if (word == "%root%")
        return "Root URL";
    if (word == kStartFolderWord)
        return "Start folder";
    if (word == kEmbeddedWord)
        return "Embedded object";
    if (word == kOtherServerWord)
        return "Other server";
    std::string domain;
    if (DomainOfWord(word, domain))
        return "Domain " + domain;
    return word;
}

bool DomainOfWord(std::string_view word, std::string& domain) {
    constexpr std::string_view kOpen = "%domain:";
    // At least one character must stand between the colon and the last "%": "%domain:%" has 9
    // characters and is refused, "%domain:a%" has 10 and gives "a". A refused word leaves domain
    // untouched.
    if (word.size() <= kOpen.size() + 1 || !StartsWithNoCase(word, kOpen) || word.back() != '%')
        return false;
    domain = ToLowerAscii(word.substr(kOpen.size(), word.size() - kOpen.size() - 1));
    return true;
}

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    // The length is compared first, as the subtraction would wrap round for a text shorter than
    // the tail.
    return text.size() >= tail.size() && EqualsNoCase(text.substr(text.size() - tail.size()), tail);
}

}  // namespace

bool HostInDomain(std::string_view host, std::string_view domain) {
    // "example.org" holds example.org and www.example.org, not badexample.org; ".example.org"
    // only the hosts below it.
    if (domain.empty())
        return false;
    // The tail brings its own dot here, so no further check of the boundary is needed.
    if (domain.front() == '.')
        return host.size() > domain.size() && EndsWithNoCase(host, domain);
    if (host.size() == domain.size())
        return EqualsNoCase(host, domain);
    return host.size() > domain.size() && EndsWithNoCase(host, domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

std::string StartFolderOf(std::string_view rootUrl) {
    // The query and fragment go first, because a "/" in them would be taken for the end of the
    // folder.
    std::string_view url = rootUrl.substr(0, rootUrl.find_first_of("?#"));
    std::size_t scheme = url.find("://");
    std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
    std::size_t slash = url.rfind('/');
    if (slash == std::string_view::npos || slash < hostStart)
        return ToLowerAscii(url) + "/";
    return ToLowerAscii(url.substr(0, slash + 1));
}

// Three words read "'a', 'b' or 'c'", one word "'a'", and an empty list gives an empty text.
std::string WordListText(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " or " : ", ";
        text += '\'';
        text += ShownWord(words[i]);
        text += '\'';
    }
    return text;
}

// Searches backwards for the last dot and returns it with what follows, in lower case:
// "/a/B.tar.GZ" gives ".gz".
std::string GetFileExtension(std::string_view plainPath) {
    // The first character is never looked at: "/.profile" has an extension, "." alone none.
    for (std::size_t i = plainPath.size(); i > 1; --i) {
        char c = plainPath[i - 1];
        if (c == '.')
            return ToLowerAscii(plainPath.substr(i - 1));
        // A separator met before a dot ends the search, so the dot in "/v1.2/readme" is not taken
        // for an extension.
        if (c == '/' || c == ':' || c == '\\')
            return {};
    }
    return {};
}

// Type 1.

std::string CObjectSizeFilter::ToText() const {
    return Prefix() + StrFormat("%s,%lu", Flag(m_bSmaller), static_cast<unsigned long>(m_nLimit));
}

bool CObjectSizeFilter::FromText(const std::string& text) {
    std::size_t pos = 0;
    int smaller = 0;
    std::int64_t limit = 0;
    // The values go to locals first, so the members change only when the whole text was read.
    // "1,-1" gives a limit of 4294967295, and so does "1,5000000000", which is held to the top of
    // the range.
    if (ScanInt(text, pos, smaller) && ScanChar(text, pos, ',') && ScanInteger(text, pos, limit)) {
        m_bSmaller = smaller != 0;
        // Texts written where the limit was a signed 32-bit number hold large limits as
        // negative ones: they stand for the same 32 bits.
        m_nLimit =
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(limit, INT32_MIN, UINT32_MAX));
        return true;
    }
    // A text that breaks off anywhere resets both members, so no half-read pair remains.
    m_bSmaller = false;
    m_nLimit = 0;
    return false;
}

std::string CObjectSizeFilter::GetDescription() const {
    return StrFormat("Objects %s than %s", m_bSmaller ? "smaller" : "larger",
                     FormatByteSize(static_cast<double>(m_nLimit)).c_str());
}

// Describes a link that failed Test, so it names the opposite of what the filter wants.
std::string CObjectSizeFilter::GetReason() const {
    return m_bSmaller ? "Too big." : "Too small.";
}

bool CObjectSizeFilter::Test(CLink& link) {
    // The length is 0 until the answer announces one.
    std::uint64_t length = link.GetContentLength();
    // Both comparisons are strict: a length equal to the limit fails either way. While the length
    // is still 0, "larger" fails and "smaller" passes for any limit but 0.
    return m_bSmaller ? length < m_nLimit : length > m_nLimit;
}

// Type 2.

CLastChangeFilter::CLastChangeFilter() {
    SetDate(dates::LocalNow());
}

// The date and its moment must change together: Test compares the moment, while the text forms
// show the date.
void CLastChangeFilter::SetDate(double date) {
    m_dtDate = date;
    m_ftMoment = MomentOf(date);
}

std::string CLastChangeFilter::ToText() const {
    return Prefix() + Flag(m_bBefore) + "," + filterscan::FixedSix(m_dtDate);
}

bool CLastChangeFilter::FromText(const std::string& text) {
    std::size_t pos = 0;
    int before = 0;
    double date = 0;
    if (!ScanInt(text, pos, before))
        return false;
    // Taken over before the date is read: "1,x" returns false with the new flag and the old date.
    m_bBefore = before != 0;
    // The date is checked before SetDate, so a number outside the calendar never replaces the
    // current one.
    if (!ScanChar(text, pos, ',') || !ScanDouble(text, pos, date) || !dates::IsValidDate(date))
        return false;
    SetDate(date);
    return true;
}

std::string CLastChangeFilter::GetDescription() const {
    return StrFormat("Objects modified %s %s", m_bBefore ? "before" : "since",
                     dates::LocalDateText(m_dtDate).c_str());
}

std::string CLastChangeFilter::GetReason() const {
    return StrFormat("Object not modified %s %s", m_bBefore ? "before" : "since",
                     dates::LocalDateText(m_dtDate).c_str());
}

bool CLastChangeFilter::Test(CLink& link) {
    FileTime modified = link.GetLastModifiedTime();
    // A link with no modification time cannot be judged and passes.
    if (modified == 0)
        return true;
    // Returns before the known date is passed on, because this direction wants the older copies. A
    // time equal to the moment fails in both directions.
    if (m_bBefore)
        return modified < m_ftMoment;
    // A copy older than the date is not wanted: asking only for a newer one saves the body.
    if (m_ftMoment != 0)
        link.UpdateKnownDate(DateFromFileTime(m_ftMoment));
    return modified > m_ftMoment;
}

// Type 3.

std::string CObjectTypeFilter::ToText() const {
    return Prefix() + Flag(m_bHtmlOnly);
}

bool CObjectTypeFilter::FromText(const std::string& text) {
    // A text without a leading number counts as 0, binary objects only, so reading cannot fail.
    m_bHtmlOnly = LeadingInt(text) != 0;
    return true;
}

std::string CObjectTypeFilter::GetDescription() const {
    return m_bHtmlOnly ? "HTML pages only" : "Binary objects only";
}

std::string CObjectTypeFilter::GetReason() const {
    return m_bHtmlOnly ? "Binary object." : "HTML object.";
}

// Only the two known kinds are judged; a link of any other kind passes.
bool CObjectTypeFilter::Test(CLink& link) {
    switch (link.GetKind()) {
        case LinkKind::KindHtml:
            return m_bHtmlOnly;
        case LinkKind::KindBinary:
            return !m_bHtmlOnly;
        default:
            return true;
    }
}

// Type 4.

std::string CMimeTypeFilter::ToText() const {
    return Prefix() + m_strTypes;
}

bool CMimeTypeFilter::FromText(const std::string& text) {
    // The whole text is the list, any ";" in it included, so every text can be read.
    m_strTypes = text;
    return true;
}

std::string CMimeTypeFilter::GetDescription() const {
    return StrFormat("Objects %sof type %s", "", m_strTypes.c_str());
}

bool CMimeTypeFilter::Test(CLink& link) {
    std::string type = link.GetMimeType();
    // The media type decides: "text/html; charset=utf-8" is text/html, and type names are
    // not case-sensitive. A list of types holds them in lower case.
    std::string media = ToLowerAscii(TrimWhite(CutAtFirstOf(type, ";")));
    // Without a media type there is nothing to compare, and the link passes.
    if (media.empty())
        return true;
    // The type needs only to occur somewhere in the list, so the separators play no part:
    // "image/png" is found in "text/html;image/png". An empty list lets no known type through.
    return ToLowerAscii(m_strTypes).find(media) != std::string::npos;
}

// Type 5.

std::string CUrlFilter::ToText() const {
    // The flag ends at ";" and words are parted by ",", the form FromText splits again: "1;a,b"
    // excludes the words a and b.
    std::string text = Prefix() + Flag(m_bExclude) + ";";
    for (std::size_t i = 0; i < m_words.size(); ++i) {
        if (i > 0)
            text += ',';
        text += m_words[i];
    }
    return text;
}

bool CUrlFilter::FromText(const std::string& text) {
    std::string_view rest = text;
    std::size_t semicolon = rest.find(';');
    // Without a ";" the flag keeps its value and the whole text is read as words.
    if (semicolon != std::string_view::npos) {
        m_bExclude = LeadingInt(rest.substr(0, semicolon)) != 0;
        rest.remove_prefix(semicolon + 1);
    }
    for (;;) {
        std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            break;
        m_words.emplace_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    // The last word has no comma after it and is added here; a text that ends in a comma adds no
    // empty word.
    if (!rest.empty())
        m_words.emplace_back(rest);
    return true;
}

std::string CUrlFilter::GetDescription() const {
    return StrFormat("URLs %scontaining %s", m_bExclude ? "not " : "",
                     WordListText(m_words).c_str());
}

// The first word that occurs decides, and m_bExclude turns the answer round. With no words the
// loop is skipped: an excluding filter passes every link, an including one none.
bool CUrlFilter::Test(CLink& link) {
    std::string url = ToLowerAscii(link.GetUrl());
    std::string root;
    // The root's address is fetched only when "%root%" is met, and once however often the word
    // appears.
    bool rootKnown = false;
    for (const std::string& word : m_words) {
        std::string lower = ToLowerAscii(word);
        // The words of the terminal program's options that name no text of the address.
        if (lower.size() > 2 && lower.front() == '%' && lower.back() == '%' && lower != "%root%") {
            if (SpecialWordOccurs(lower, link))
                return !m_bExclude;
            // SpecialWordOccurs has already searched for the word in its own way, so it skips the
            // plain search below.
            continue;
        }
        if (lower == "%root%") {
            if (!rootKnown) {
                root = ToLowerAscii(link.GetRootLink()->GetUrl());
                rootKnown = true;
            }
            lower = root;
        }
        if (url.find(lower) != std::string::npos)
            return !m_bExclude;
    }
    return m_bExclude;
}

// Expects the word in lower case, as Test passes it, because the fixed words are compared exactly.
bool CUrlFilter::SpecialWordOccurs(const std::string& lower, CLink& link) {
    CLink* root = link.GetRootLink();
    if (lower == kStartFolderWord)
        return ToLowerAscii(link.GetUrl()).find(StartFolderOf(root->GetUrl())) != std::string::npos;
    if (lower == kEmbeddedWord)
        return link.HasFlag(LF_PRIORITY);
    if (lower == kOtherServerWord)
        return !link.IsOnHostOf(*root);
    std::string domain;
    // The domain is compared with the host alone, so a domain name in the path or query of an
    // address does not count.
    if (DomainOfWord(lower, domain))
        return HostInDomain(link.GetHost(), domain);
    // Any other word between percent signs is looked for as it stands.
    return ToLowerAscii(link.GetUrl()).find(lower) != std::string::npos;
}

// Type 6.

std::string CDepthFilter::ToText() const {
    return Prefix() + StrFormat("%d;%s", m_nLimit, Flag(m_bNoMoreThan));
}

bool CDepthFilter::FromText(const std::string& text) {
    std::size_t pos = 0;
    int limit = 0, noMoreThan = 0;
    if (!ScanInt(text, pos, limit))
        return false;
    // Kept even if the rest cannot be read: "3" alone sets the limit to 3, leaves the direction as
    // it was and returns false.
    m_nLimit = limit;
    if (!ScanChar(text, pos, ';') || !ScanInt(text, pos, noMoreThan))
        return false;
    m_bNoMoreThan = noMoreThan != 0;
    return true;
}

std::string CDepthFilter::GetDescription() const {
    // Limit 0 has its own wording because Test does not compare the depth with it.
    if (m_nLimit != 0)
        return StrFormat("Links at a depth %s than %d", m_bNoMoreThan ? "less" : "greater",
                         m_nLimit);
    return StrFormat("Links %sthe root page", m_bNoMoreThan ? "" : "not ");
}

std::string CDepthFilter::GetReason() const {
    return m_bNoMoreThan ? "Too deep." : "Not deep enough.";
}

bool CDepthFilter::Test(CLink& link) {
    int depth = link.GetDepth();
    // Both comparisons are strict: with limit 3 one direction passes depths up to 2, the other
    // depths from 4, and depth 3 passes in neither.
    if (m_nLimit != 0)
        return m_bNoMoreThan ? depth < m_nLimit : depth > m_nLimit;
    // Limit 0 means the pages the root links to.
    return m_bNoMoreThan ? depth == 1 : depth != 1;
}

// Type 7.

std::string CDownloadTimeFilter::ToText() const {
    return Prefix() + StrFormat("%d", m_nSeconds);
}

bool CDownloadTimeFilter::FromText(const std::string& text) {
    // A text without a leading number gives a limit of 0 seconds.
    m_nSeconds = LeadingInt(text);
    return true;
}

std::string CDownloadTimeFilter::GetDescription() const {
    return StrFormat("Objects with a download time greater than %s",
                     FormatDuration(m_nSeconds).c_str());
}

bool CDownloadTimeFilter::Test(CLink& link) {
    // The product keeps fractions of a second: with a limit of 5, 4999 ms passes and 5200 ms
    // fails.
    return link.GetElapsedMs() * 0.001 <= m_nSeconds;
}

// Type 8.

std::string CFileExtensionFilter::GetDescription() const {
    return std::string(m_bExclude ? "Not file" : "File") + " extensions of " +
           WordListText(m_words);
}

bool CFileExtensionFilter::Test(CLink& link) {
    // An empty list passes every link in both directions; without this the including form would
    // refuse them all.
    if (m_words.empty())
        return true;
    std::string path = link.GetPlainPath();
    // The extension carries its dot, so a word must too: ".jpg" can match, "jpg" cannot.
    std::string extension = GetFileExtension(path);
    // The word "/" stands for an address that names a folder, not a file.
    const bool folder = path.empty() || path.back() == '/';
    bool listed = false;
    // The check for an empty extension keeps an empty word from matching an address that has none.
    // The folder word is compared separately, as such an address has no extension to compare.
    for (const std::string& word : m_words)
        if ((!extension.empty() && EqualsNoCase(word, extension)) ||
            (folder && word == kFolderWord)) {
            listed = true;
            break;
        }
    return m_bExclude ? !listed : listed;
}

// Type 9.

std::string CServerDepthFilter::GetDescription() const {
    // With limit 0 the direction is left out of the text, since Test ignores it too.
    if (m_nLimit == 0)
        return "Links on this server";
    return StrFormat(m_bNoMoreThan ? "Objects no more than %d servers 'away' from the root"
                                   : "Objects at least %d servers 'away' from the root",
                     m_nLimit);
}

bool CServerDepthFilter::Test(CLink& link) {
    if (m_nLimit == 0)
        return link.IsOnHostOfRoot();
    int depth = link.GetServerDepth();
    // Both directions include the limit, unlike CDepthFilter: with limit 2, a link two servers
    // away passes either way.
    return m_bNoMoreThan ? depth <= m_nLimit : depth >= m_nLimit;
}

// Type 10.

CAgeFilter::CAgeFilter() {
    // Runs the member's initial value through SetDays so that the date matches it from the start.
    SetDays(m_nDays);
}

// The date is worked out from the clock at this call and does not move on afterwards; a later call
// with the same days gives a later date.
void CAgeFilter::SetDays(int days) {
    m_nDays = days;
    // Whole days off the day number, the time of day kept (which runs forwards from the whole
    // days also before the base date).
    double now = dates::LocalNow();
    double whole = std::trunc(now), timeOfDay = std::fabs(now - whole);
    double day = whole - static_cast<double>(days);
    // The time of day is added away from zero on both sides of the base date. From 45000.75, 2
    // days back is 44998.75; from 1.25, 3 days back is -2.25, still a quarter into its day.
    SetDate(day >= 0 ? day + timeOfDay : day - timeOfDay);
}

std::string CAgeFilter::ToText() const {
    // Writes the number of days and not the date, so a filter read back counts from the moment of
    // reading.
    return Prefix() + StrFormat("%d", m_nDays);
}

bool CAgeFilter::FromText(const std::string& text) {
    std::size_t pos = 0;
    int days = 0;
    // On failure the former days and date both stay.
    if (!ScanInt(text, pos, days))
        return false;
    SetDays(days);
    return true;
}

std::string CAgeFilter::GetDescription() const {
    return StrFormat("Objects modified in the last %d days", m_nDays);
}

std::string CAgeFilter::GetReason() const {
    return StrFormat("Object not modified in the last %d days", m_nDays);
}
