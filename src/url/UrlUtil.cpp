#include "url/UrlUtil.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <curl/curl.h>

#include "common/StrUtil.h"

namespace {

constexpr std::size_t kMaxCanonicalUrl = 2084;  // also the limit of server and object
constexpr std::size_t kMaxCombinedUrl = 299;

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsHex(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int HexValue(char c) {
    if (IsDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}
bool StartsEscape(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && s[i] == '%' && IsHex(s[i + 1]) && IsHex(s[i + 2]);
}

// Browsers drop C0 controls and spaces at both ends and every tab, CR and LF inside, so an
// address broken over lines in a page still works.
std::string CleanAddress(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20)
        --e;
    std::string_view kept = text.substr(b, e - b);
    if (FindFirstOf(kept, "\t\r\n") == std::string_view::npos)
        return std::string(kept);
    std::string out;
    out.reserve(kept.size());
    for (char c : kept)
        if (c != '\t' && c != '\r' && c != '\n')
            out += c;
    return out;
}

// Length of a leading "scheme:" without its colon, 0 when there is none.
std::size_t SchemeLength(std::string_view s) {
    if (s.empty() || !IsAlpha(s[0]))
        return 0;
    std::size_t i = 1;
    while (i < s.size() &&
           (IsAlpha(s[i]) || IsDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i < s.size() && s[i] == ':' ? i : 0;
}

bool IsHttpScheme(std::string_view scheme) {
    return EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https");
}

// Schemes that count as an address of their own even without "//"; anything else before a
// colon (as in "example.com:8080/x") is taken for a host and port.
bool IsKnownScheme(std::string_view scheme) {
    static constexpr std::array<std::string_view, 20> kKnown = {
        "http",   "https",      "ftp",      "gopher", "file", "news", "nntp",
        "mailto", "javascript", "vbscript", "telnet", "wais", "ldap", "about",
        "data",   "res",        "tel",      "sms",    "irc",  "blob"};
    for (std::string_view known : kKnown)
        if (EqualsNoCase(scheme, known))
            return true;
    return scheme.size() == 1;  // a drive letter: "C:\x" is a local path, not a host
}

// In http and https addresses "\" before the query is a "/", as browsers read it.
void SlashBackslashes(std::string& s) {
    std::size_t end = FindFirstOf(s, "?#");
    if (end == std::string::npos)
        end = s.size();
    for (std::size_t i = 0; i < end; ++i)
        if (s[i] == '\\')
            s[i] = '/';
}

bool IsUnsafeInPath(unsigned char c) {
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '`':
        case '{':
        case '}':
        case '|':
        case '^':
            return true;
        default:
            return c <= 0x20 || c >= 0x7F;
    }
}

// The path before "?" or "#" as it goes on the request line, appended to out.
void AppendEncodedPath(std::string& out, std::string_view path) {
    std::size_t kept = 0;  // the bytes before it are in out
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsUnsafeInPath(c) || (c == '%' && !StartsEscape(path, i))) {
            out.append(path, kept, i - kept);
            AppendPercentEscape(out, c);
            kept = i + 1;
        }
    }
    out.append(path, kept);
}

// Query and fragment are kept as written except for the bytes no request line can carry.
void AppendEncodedRest(std::string& out, std::string_view rest) {
    std::size_t kept = 0;  // the bytes before it are in out
    for (std::size_t i = 0; i < rest.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        if (c <= 0x20 || c >= 0x7F) {
            out.append(rest, kept, i - kept);
            AppendPercentEscape(out, c);
            kept = i + 1;
        }
    }
    out.append(rest, kept);
}

// Control bytes are the only thing CombineUrl encodes: an address must never carry one.
std::string EncodeControls(std::string_view text) {
    if (std::none_of(text.begin(), text.end(),
                     [](char ch) { return IsControl(static_cast<unsigned char>(ch)); }))
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (IsControl(static_cast<unsigned char>(ch)))
            AppendPercentEscape(out, static_cast<unsigned char>(ch));
        else
            out += ch;
    }
    return out;
}

struct CurlUrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct CurlFree {
    void operator()(char* p) const { curl_free(p); }
};

bool GetPart(CURLU* h, CURLUPart part, unsigned flags, std::string& out) {
    char* raw = nullptr;
    CURLUcode rc = curl_url_get(h, part, &raw, flags);
    // Some failures still hand back the part (an international host that cannot be converted
    // in the locale), so it is freed whatever the result.
    std::unique_ptr<char, CurlFree> owned(raw);
    if (rc != CURLUE_OK || !raw)
        return false;
    out = raw;
    return true;
}

std::string RemoveDotSegments(std::string_view input);
bool HasDotSegment(std::string_view path);

// Whether curl would take the authority and path of this cleaned http(s) address as they
// stand but for dot segments: printable ASCII without escapes, backslashes, user names or
// IPv6 brackets, a host of letters, digits, "-" and "." that no reading as an IPv4 number can
// change (curl turns "127.1" or "0x7f.1" into "127.0.0.1"), and a port of 1 to 65535.
// The host is then the authority before its colon. Anything else goes to curl.
bool IsPlainAddress(std::string_view cleaned, std::string_view authority, std::string_view& host,
                    unsigned long& port) {
    for (char c : cleaned)
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '\\' || c == '@' || c == '[')
            return false;
    std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (host.empty() || host.size() > 253)
        return false;
    bool named = false;  // a character no IPv4 number has
    for (char c : host) {
        char lower = static_cast<char>(c | 0x20);
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.')
            return false;
        named = named || c == '-' || (IsAlpha(c) && lower > 'f' && lower != 'x');
    }
    if (!named)
        return false;
    if (colon == std::string_view::npos)
        return true;
    std::string_view digits = authority.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsDigit))
        return false;
    port = std::strtoul(std::string(digits).c_str(), nullptr, 10);
    return port >= 1 && port <= 65535;
}

enum class Split { Ok, Refused, NoScheme };

struct CrackedUrl {
    std::string text;  // the cleaned address the caller gets back
    std::string server;
    std::string object;
    std::uint16_t port = 0;
};

// Splits one cleaned text. NoScheme means the text names no scheme the parser knows, so the
// caller may retry it with a prefix (cleaned is then as it was); otherwise cleaned may have been
// taken. Refused is final.
Split SplitAddress(std::string& cleaned, CrackedUrl& out, bool general) {
    std::size_t schemeLen = SchemeLength(cleaned);
    if (schemeLen == 0)
        return Split::NoScheme;
    if (!IsHttpScheme(std::string_view(cleaned.data(), schemeLen))) {
        bool slashes = cleaned.compare(schemeLen + 1, 2, "//") == 0;
        return IsKnownScheme(std::string_view(cleaned.data(), schemeLen)) || slashes
                   ? Split::Refused
                   : Split::NoScheme;
    }

    // Most addresses a crawl splits are new links' addresses: as few copies as can be.
    const bool backslash = cleaned.find('\\') != std::string::npos;
    std::string text = std::move(cleaned);
    if (backslash)
        SlashBackslashes(text);
    std::size_t authStart = schemeLen + 1;
    while (authStart < text.size() && text[authStart] == '/')
        ++authStart;
    std::size_t authEnd = FindFirstOf(text, "/?#", authStart);
    if (authEnd == std::string::npos)
        authEnd = text.size();
    if (authEnd == authStart)
        return Split::Refused;
    std::size_t pathEnd = FindFirstOf(text, "?#", authEnd);
    if (pathEnd == std::string::npos)
        pathEnd = text.size();

    std::string_view view(text);
    const std::string_view scheme = view.substr(0, schemeLen);
    const std::string_view authority = view.substr(authStart, authEnd - authStart);
    std::string path;
    path.reserve(text.size() - authEnd + 8);
    AppendEncodedPath(path, view.substr(authEnd, pathEnd - authEnd));
    thread_local std::string rest;
    rest.clear();
    AppendEncodedRest(rest, view.substr(pathEnd));
    // As long as the address curl would be given: scheme, "://", authority, path.
    if (schemeLen + 3 + authority.size() + path.size() + rest.size() > kMaxCanonicalUrl)
        return Split::Refused;

    std::string host;
    std::string_view plainHost;
    unsigned long port = schemeLen == 5 ? 443 : 80;
    // The text before SlashBackslashes held a "\\" where it holds a "/" now: never plain.
    if (!general && !backslash && IsPlainAddress(text, authority, plainHost, port)) {
        // What curl gives for such an address, without parsing it again.
        host = plainHost;
        if (HasDotSegment(path))
            path = RemoveDotSegments(path);
    } else {
        // curl checks the authority, resolves dot segments and converts international hosts;
        // query and fragment never reach it, so it cannot re-encode them.
        std::string canonical = ToLowerAscii(scheme) + "://";
        canonical.append(authority).append(path);
        std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
        if (!handle || curl_url_set(handle.get(), CURLUPART_URL, canonical.c_str(), 0) != CURLUE_OK)
            return Split::Refused;
        std::string portText;
        if (!GetPart(handle.get(), CURLUPART_HOST, CURLU_PUNYCODE, host) || host.empty() ||
            !GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, portText) ||
            !GetPart(handle.get(), CURLUPART_PATH, 0, path))
            return Split::Refused;
        port = std::strtoul(portText.c_str(), nullptr, 10);
        if (port == 0 || port > 65535)
            return Split::Refused;
    }
    if (path.empty())
        path = "/";

    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    out.server = std::move(host);
    out.object = std::move(path.append(rest));
    out.text = std::move(text);
    out.port = static_cast<std::uint16_t>(port);
    if (out.server.size() > kMaxCanonicalUrl || out.object.size() > kMaxCanonicalUrl)
        return Split::Refused;
    return Split::Ok;
}

bool Crack(const std::string& url, CrackedUrl& out, bool general) {
    std::string cleaned = CleanAddress(url);
    Split first = SplitAddress(cleaned, out, general);
    if (first == Split::Ok)
        return true;
    if (first == Split::Refused || cleaned.empty())
        return false;
    for (const char* prefix : {"http://", "https://"}) {
        std::string prefixed = prefix + cleaned;
        if (SplitAddress(prefixed, out, general) == Split::Ok)
            return true;
    }
    return false;
}

// An address reference split as RFC 3986 appendix B does.
struct Reference {
    std::string scheme, authority, path, query, fragment;
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

Reference ParseReference(std::string_view s) {
    Reference r;
    std::size_t i = 0;
    if (std::size_t n = SchemeLength(s); n > 0) {
        r.scheme = std::string(s.substr(0, n));
        r.hasScheme = true;
        i = n + 1;
    }
    if (s.compare(i, 2, "//") == 0) {
        std::size_t end = FindFirstOf(s, "/?#", i + 2);
        if (end == std::string_view::npos)
            end = s.size();
        r.authority = std::string(s.substr(i + 2, end - i - 2));
        r.hasAuthority = true;
        i = end;
    }
    std::size_t pathEnd = FindFirstOf(s, "?#", i);
    if (pathEnd == std::string_view::npos)
        pathEnd = s.size();
    r.path = std::string(s.substr(i, pathEnd - i));
    i = pathEnd;
    if (i < s.size() && s[i] == '?') {
        std::size_t end = s.find('#', i);
        if (end == std::string_view::npos)
            end = s.size();
        r.query = std::string(s.substr(i + 1, end - i - 1));
        r.hasQuery = true;
        i = end;
    }
    if (i < s.size() && s[i] == '#') {
        r.fragment = std::string(s.substr(i + 1));
        r.hasFragment = true;
    }
    return r;
}

std::string Compose(const Reference& r) {
    std::string out;
    out.reserve(r.scheme.size() + r.authority.size() + r.path.size() + r.query.size() +
                r.fragment.size() + 5);
    if (r.hasScheme)
        out.append(r.scheme).append(1, ':');
    if (r.hasAuthority)
        out.append("//").append(r.authority);
    out += r.path;
    if (r.hasQuery)
        out.append(1, '?').append(r.query);
    if (r.hasFragment)
        out.append(1, '#').append(r.fragment);
    return out;
}

// Without a "." that starts a segment RemoveDotSegments has nothing to remove.
bool HasDotSegment(std::string_view path) {
    if (path.starts_with('.'))
        return true;
    // One pass: most paths hold several "/" and no ".", so a search per "/" costs more.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == '/' && path[i + 1] == '.')
            return true;
    return false;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input) {
    if (!HasDotSegment(input))
        return std::string(input);
    std::string out;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            std::size_t cut = out.rfind('/');
            out.resize(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            std::size_t next = input.find('/', 1);
            if (next == std::string_view::npos)
                next = input.size();
            out += input.substr(0, next);
            input.remove_prefix(next);
        }
    }
    return out;
}

std::string MergePaths(const Reference& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    std::size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

// Length of the complete UTF-8 character written as escapes at i, 0 when there is none.
std::size_t EscapedUtf8Length(std::string_view s, std::size_t i) {
    std::string bytes;
    for (std::size_t at = i; bytes.size() < 4 && StartsEscape(s, at); at += 3)
        bytes += static_cast<char>(HexValue(s[at + 1]) * 16 + HexValue(s[at + 2]));
    return Utf8SequenceLength(bytes);
}

bool DecodesToItself(unsigned char c) {
    return IsAlpha(static_cast<char>(c)) || IsDigit(static_cast<char>(c)) || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == ' ';
}

std::string DecodeSafeEscapes(std::string_view s) {
    if (s.find('%') == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (!StartsEscape(s, i)) {
            out += s[i++];
            continue;
        }
        unsigned char c = static_cast<unsigned char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
        // A digit or letter decoded right after a "%" (or "%" and one hex digit) would make an
        // escape that was not there, which a second reading would decode again.
        bool formsEscape = IsHex(static_cast<char>(c)) &&
                           ((!out.empty() && out.back() == '%') ||
                            (out.size() >= 2 && out[out.size() - 2] == '%' && IsHex(out.back())));
        if (c < 0x80) {
            if (DecodesToItself(c) && !formsEscape)
                out += static_cast<char>(c);
            else
                out.append(s.substr(i, 3));
            i += 3;
            continue;
        }
        std::size_t n = EscapedUtf8Length(s, i);
        if (n == 0) {
            out.append(s.substr(i, 3));
            i += 3;
            continue;
        }
        for (std::size_t k = 0; k < n; ++k, i += 3)
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
    }
    return out;
}

// A relative path (with query and fragment, maybe) of printable ASCII without escapes or
// backslashes: a reference that CombineUrl need neither clean, encode nor decode.
bool IsPlainRelative(std::string_view link) {
    if (link.empty() || link[0] == '?' || link[0] == '#' || link.starts_with("//") ||
        SchemeLength(link) > 0)
        return false;
    return std::all_of(link.begin(), link.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '%' && c != '\\';
    });
}

// An address with a scheme and an authority ("http://h/p") of printable ASCII without escapes
// or backslashes, whose path holds no dot segment.
bool IsPlainAbsolute(std::string_view link) {
    const std::size_t schemeLen = SchemeLength(link);
    if (schemeLen == 0 || link.compare(schemeLen + 1, 2, "//") != 0)
        return false;
    const bool printable = std::all_of(link.begin(), link.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '%' && c != '\\';
    });
    if (!printable)
        return false;
    const std::size_t pathStart = std::min(FindFirstOf(link, "/?#", schemeLen + 3), link.size());
    const std::size_t pathEnd = std::min(FindFirstOf(link, "?#", pathStart), link.size());
    return !HasDotSegment(link.substr(pathStart, pathEnd - pathStart));
}

// The last step of CombineUrl.
bool FinishCombined(std::string combined, std::string& result) {
    // A space decoded at the very end would be dropped when the address is next cleaned, and
    // another object asked for: it stays encoded.
    std::size_t kept = combined.find_last_not_of(' ') + 1;
    std::size_t trailing = combined.size() - kept;
    combined.resize(kept);
    for (; trailing > 0; --trailing)
        combined += "%20";
    if (combined.size() > kMaxCombinedUrl)
        return false;
    result = std::move(combined);
    return true;
}

// text is cleaned already (cleaning it again changes nothing).
std::string PrepareForCombine(const std::string& text, bool httpContext) {
    std::string s = EncodeControls(text);
    if (httpContext)
        SlashBackslashes(s);
    return s;
}

// What Crack gives for an address that asks nothing of it but the split (url then stays as it
// is): a lower-case "http://" or "https://" followed by printable ASCII that no step cleans,
// encodes or resolves, and a host and port IsPlainAddress takes. Nearly every address a page
// names is such. False, with nothing written, for any other: Crack decides.
bool CrackPlain(const std::string& url, std::string& server, std::string& object,
                std::uint16_t* port) {
    std::size_t authStart;
    if (url.compare(0, 7, "http://") == 0)
        authStart = 7;
    else if (url.compare(0, 8, "https://") == 0)
        authStart = 8;
    else
        return false;
    if (url.size() > kMaxCanonicalUrl)
        return false;
    std::size_t authEnd = url.size(), pathEnd = url.size();
    for (std::size_t i = authStart; i < url.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (IsUnsafeInPath(c) || c == '%' || c == '\\' || c == '@' || c == '[')
            return false;
        if (c == '/' || c == '?' || c == '#') {
            authEnd = std::min(authEnd, i);
            if (c != '/')
                pathEnd = std::min(pathEnd, i);
        }
    }
    const std::string_view view(url);
    const std::string_view authority = view.substr(authStart, authEnd - authStart);
    const std::string_view path = view.substr(authEnd, pathEnd - authEnd);
    const std::size_t colon = authority.find(':');
    const std::string_view host = authority.substr(0, colon);
    if (host.empty() || host.size() > 253 || HasDotSegment(path))
        return false;
    bool named = false;  // a character no IPv4 number has
    for (char c : host) {
        const char lower = static_cast<char>(c | 0x20);
        if (!IsAlpha(c) && !IsDigit(c) && c != '-' && c != '.')
            return false;
        named = named || c == '-' || (IsAlpha(c) && lower > 'f' && lower != 'x');
    }
    if (!named)
        return false;
    unsigned long number = authStart == 8 ? 443 : 80;
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), IsDigit))
            return false;
        number = 0;
        for (char c : digits)
            number = number * 10 + static_cast<unsigned long>(c - '0');
        if (number < 1 || number > 65535)
            return false;
    }
    server.assign(host);
    for (char& c : server)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (path.empty())
        object.assign(1, '/').append(view.substr(pathEnd));
    else
        object.assign(view.substr(authEnd));
    if (port)
        *port = static_cast<std::uint16_t>(number);
    return true;
}

bool CrackUrlWith(bool general, std::string& url, std::string& server, std::string& object,
                  std::uint16_t* port) {
    if (!general && CrackPlain(url, server, object, port))
        return true;
    CrackedUrl cracked;
    if (!Crack(url, cracked, general))
        return false;
    url = std::move(cracked.text);
    server = std::move(cracked.server);
    object = std::move(cracked.object);
    if (port)
        *port = cracked.port;
    return true;
}

}  // namespace

bool CrackUrl(std::string& url, std::string& server, std::string& object, std::uint16_t* port) {
    return CrackUrlWith(false, url, server, object, port);
}

bool CrackUrlThroughParser(std::string& url, std::string& server, std::string& object,
                           std::uint16_t* port) {
    return CrackUrlWith(true, url, server, object, port);
}

bool IsSecureUrl(std::string_view url) {
    // As CleanAddress would leave it, without making the cleaned copy.
    constexpr std::string_view kPrefix = "https:";
    std::size_t i = 0, matched = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) <= 0x20)
        ++i;
    for (; i < url.size() && matched < kPrefix.size(); ++i) {
        char c = url[i];
        if (c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[matched])
            return false;
        ++matched;
    }
    return matched == kPrefix.size();
}

bool IsSameUrl(const std::string& a, const std::string& b) {
    CrackedUrl x, y;
    if (!Crack(a, x, false) || !Crack(b, y, false))
        return false;
    // UTF-8 bytes of characters beyond ASCII never look like ASCII letters, so folding ASCII
    // case byte by byte is safe for them.
    return x.port == y.port && EqualsNoCase(x.server, y.server) && EqualsNoCase(x.object, y.object);
}

bool CombineUrl(const std::string& base, const std::string& link, std::string& result) {
    // A page's references all resolve against one base: each thread keeps the last base it
    // parsed.
    struct CParsedBase {
        std::string text;
        bool http = false;
        // Scheme, server and path hold no escape, so a plain reference needs no decoding.
        bool plain = false;
        Reference parts;
    };
    thread_local CParsedBase parsed;
    if (parsed.text != base || parsed.text.empty()) {
        std::string cleanBase = CleanAddress(base);
        std::size_t baseSchemeLen = SchemeLength(cleanBase);
        parsed.http =
            baseSchemeLen > 0 && IsHttpScheme(std::string_view(cleanBase).substr(0, baseSchemeLen));
        parsed.parts = ParseReference(PrepareForCombine(cleanBase, parsed.http));
        const Reference& p = parsed.parts;
        parsed.plain = p.hasScheme && p.hasAuthority &&
                       (p.scheme + p.authority + p.path).find('%') == std::string::npos;
        parsed.text = base;
    }
    const bool httpBase = parsed.http;
    const Reference& b = parsed.parts;

    if (parsed.plain && IsPlainRelative(link)) {
        // What the general steps below come to for it: cleaning, encoding and decoding change
        // nothing, the query and fragment are the link's as written. Such a link holds no
        // space for FinishCombined to keep encoded. Built in the thread's buffers: a page
        // names thousands of these.
        const std::size_t pathEnd = std::min(FindFirstOf(link, "?#"), link.size());
        const std::string_view linkPath = std::string_view(link).substr(0, pathEnd);
        thread_local std::string path;
        if (linkPath.front() == '/') {
            path.assign(linkPath);
        } else if (b.hasAuthority && b.path.empty()) {
            path.assign(1, '/').append(linkPath);
        } else {
            const std::size_t slash = b.path.rfind('/');
            path.assign(b.path, 0, slash == std::string::npos ? 0 : slash + 1).append(linkPath);
        }
        const std::size_t size =
            b.scheme.size() + 3 + b.authority.size() + path.size() + (link.size() - pathEnd);
        if (!HasDotSegment(path) && &result != &link) {
            if (size > kMaxCombinedUrl)
                return false;
            result.assign(b.scheme).append("://").append(b.authority).append(path);
            result.append(link, pathEnd, std::string::npos);
            return true;
        }
        std::string resolved = RemoveDotSegments(path);
        if (HasDotSegment(resolved))
            resolved = RemoveDotSegments(resolved);
        std::string combined;
        combined.reserve(size);
        combined.append(b.scheme).append("://").append(b.authority);
        combined += resolved;
        combined.append(link, pathEnd, std::string::npos);
        return FinishCombined(std::move(combined), result);
    }

    if (&result != &link && IsPlainAbsolute(link)) {
        // The general steps below give such a link back as it stands: there is nothing to
        // clean, encode, decode or resolve, whatever the base.
        if (link.size() > kMaxCombinedUrl)
            return false;
        result.assign(link);
        return true;
    }

    std::string cleanLink = CleanAddress(link);
    std::size_t linkSchemeLen = SchemeLength(cleanLink);
    bool httpLink = linkSchemeLen > 0
                        ? IsHttpScheme(std::string_view(cleanLink).substr(0, linkSchemeLen))
                        : httpBase;

    Reference r = ParseReference(PrepareForCombine(cleanLink, httpLink));

    // "http:g" against an http page is the page's relative g, as browsers read it (the
    // backward-compatible reading RFC 3986 section 5.4.2 allows).
    if (r.hasScheme && !r.hasAuthority && b.hasScheme && httpLink &&
        EqualsNoCase(r.scheme, b.scheme))
        r.hasScheme = false;

    Reference t;
    if (r.hasScheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (!b.hasScheme)
            return false;
        if (r.hasAuthority) {
            t.authority = r.authority;
            t.hasAuthority = true;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
            t.hasQuery = r.hasQuery;
        } else {
            if (r.path.empty()) {
                t.path = b.path;
                t.query = r.hasQuery ? r.query : b.query;
                t.hasQuery = r.hasQuery || b.hasQuery;
            } else {
                t.path = RemoveDotSegments(r.path.front() == '/' ? r.path : MergePaths(b, r.path));
                t.query = r.query;
                t.hasQuery = r.hasQuery;
            }
            t.authority = b.authority;
            t.hasAuthority = b.hasAuthority;
        }
        t.scheme = b.scheme;
        t.hasScheme = true;
    }
    t.fragment = r.fragment;
    t.hasFragment = r.hasFragment;

    // Decoding cannot create a delimiter, so the parts stay where they are; it can create dot
    // segments (from "%2E"), which are resolved once more.
    Reference decoded = ParseReference(DecodeSafeEscapes(Compose(t)));
    decoded.path = RemoveDotSegments(decoded.path);
    return FinishCombined(Compose(decoded), result);
}

void MakeRelativePath(const std::string& fromPath, std::string& toPath) {
    // The last place where both hold a separator, the bytes before it alike but for "\\"
    // against "/". Runs of equal bytes are skipped a word at a time: the save folder and the
    // host's folder begin both paths.
    std::size_t lastSep = std::string::npos;
    const std::size_t n = std::min(fromPath.size(), toPath.size());
    for (std::size_t i = 0;;) {
        const std::size_t same = static_cast<std::size_t>(
            std::mismatch(fromPath.begin() + static_cast<std::ptrdiff_t>(i),
                          fromPath.begin() + static_cast<std::ptrdiff_t>(n),
                          toPath.begin() + static_cast<std::ptrdiff_t>(i))
                .first -
            fromPath.begin());
        for (std::size_t k = same; k > i; --k)
            if (IsPathSeparator(fromPath[k - 1])) {
                lastSep = k - 1;
                break;
            }
        if (same >= n || !IsPathSeparator(fromPath[same]) || !IsPathSeparator(toPath[same]))
            break;
        lastSep = same;
        i = same + 1;
    }
    if (lastSep == std::string::npos)
        return;

    std::string prefix;
    for (std::size_t i = lastSep + 1; i < fromPath.size(); ++i) {
        if (!IsPathSeparator(fromPath[i]))
            continue;
        if (!prefix.empty())
            prefix += '/';
        prefix += "..";
    }
    std::size_t cut = lastSep;
    if (lastSep > 0 && prefix.empty())
        ++cut;
    toPath.replace(0, cut, prefix);
}

bool GetAttributeValue(const std::string& tagText, const std::string& name, std::string& value,
                       std::size_t* start, std::size_t* end) {
    value.clear();
    if (name.empty())
        return false;
    return GetAttributeValueAt(tagText, FindNoCase(tagText, name), name.size(), value, start, end);
}

bool GetAttributeValueAt(const std::string& tagText, std::size_t pos, std::size_t nameLength,
                         std::string& value, std::size_t* start, std::size_t* end) {
    value.clear();
    if (pos == std::string::npos)
        return false;
    if (pos > 0) {
        unsigned char before = static_cast<unsigned char>(tagText[pos - 1]);
        if (before >= 0x21 && before <= 0x7E)
            return false;
    }
    std::size_t i = pos + nameLength;
    while (i < tagText.size() && tagText[i] == ' ')
        ++i;
    if (i >= tagText.size() || tagText[i] != '=')
        return false;
    ++i;
    while (i < tagText.size() && tagText[i] == ' ')
        ++i;

    std::size_t valueStart, valueEnd;
    if (i < tagText.size() && (tagText[i] == '"' || tagText[i] == '\'')) {
        valueStart = i + 1;
        valueEnd = tagText.find(tagText[i], valueStart);
        if (valueEnd == std::string::npos)
            return false;
    } else {
        valueStart = i;
        valueEnd = tagText.find(' ', valueStart);
        if (valueEnd == std::string::npos)
            valueEnd = tagText.size();
    }
    if (valueEnd == valueStart)
        return false;
    value.assign(tagText, valueStart, valueEnd - valueStart);
    if (start)
        *start = valueStart;
    if (end)
        *end = valueEnd;
    return true;
}

void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
    if (find.empty())
        return;
    if (replacement.find(find) != std::string::npos) {
        for (std::size_t pos = 0; (pos = text.find(find, pos)) != std::string::npos;
             pos += replacement.size())
            text.replace(pos, find.size(), replacement);
        return;
    }
    // Text before the last hit held no occurrence and is unchanged, so a new occurrence can
    // only begin within find.size() - 1 bytes before it: resuming there is the same as
    // restarting from the beginning, without the quadratic cost.
    for (std::size_t pos = 0; (pos = text.find(find, pos)) != std::string::npos;) {
        text.replace(pos, find.size(), replacement);
        pos = pos >= find.size() - 1 ? pos - (find.size() - 1) : 0;
    }
}

void DecodeEntities(std::string& text) {
    if (text.find('&') == std::string::npos)
        return;
    ReplaceAll(text, "&quot;", "\"");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
}

std::string WithoutFragment(std::string_view address) {
    return std::string(CutAtFirstOf(address, "#"));
}

bool SplitFragment(std::string& address, std::string& fragment) {
    std::size_t hash = address.find('#');
    if (hash == std::string::npos)
        return false;
    fragment = address.substr(hash + 1);
    address.resize(hash);
    return true;
}

std::string RefererOf(const std::string& address) {
    std::string referer = WithoutFragment(address);
    std::size_t scheme = referer.find("://");
    if (scheme == std::string::npos)
        return referer;
    std::size_t start = scheme + 3;
    std::size_t end = referer.find_first_of("/?", start);
    std::size_t at = referer.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start)
        referer.erase(start, at + 1 - start);
    return referer;
}
