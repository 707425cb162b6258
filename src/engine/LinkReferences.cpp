#include "engine/LinkReferences.h"

#include "common/Log.h"
#include "common/StrUtil.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "robots/CRobotsCache.h"
#include "url/UrlUtil.h"

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsUnsafeInAddress(char c) {
    switch (c) {
        case '"':
        case '<':
        case '>':
        case '\\':
        case '^':
        case '`':
        case '{':
        case '|':
        case '}':
            return true;
        default:
            return false;
    }
}

// Spaces, controls, bytes beyond ASCII and the characters no address holds as they are; a "%"
// that starts no escape stands for itself. Escapes already there stay.
std::string EncodeAddress(const std::string& text, bool fragment) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        const bool escape =
            c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2]);
        if (u <= 0x20 || u >= 0x7F || (c == '%' && !escape) || (fragment && c == '#') ||
            IsUnsafeInAddress(c))
            AppendPercentEscape(out, u);
        else
            out += c;
    }
    return out;
}

}  // namespace

bool IsClosedByRobots(CLink& link, const CRobotsKey* key) {
    CRobotsCache& robots = link.Engine().Robots();
    if (!robots.HasAnyRules())
        return false;
    if (key && key->m_bRead)
        return !robots.IsAllowed(key->m_strOrigin, key->m_strPath);
    // Asked for every reference a page writes: the thread's buffers serve.
    thread_local std::string origin, path;
    link.GetRobotsKeyInto(origin, path);
    return !robots.IsAllowed(origin, path);
}

bool MayPointLocally(CLink& link, const CRobotsKey* key) {
    return !link.HasFlag(LF_REFUSED) && !IsClosedByRobots(link, key);
}

std::string OnlineReference(CLink& link, const std::string& fragment) {
    // Saved pages are files anyone may read: the password stays out of them.
    std::string reference = EncodeAddress(DropUrlPassword(link.GetUrl()), false);
    if (!fragment.empty()) {
        reference += '#';
        reference += EncodeAddress(fragment, true);
    }
    return reference;
}

bool IsStyleSheetScan(CLink& link) {
    return link.Engine().Settings().m_bFollowStyles && IsStyleSheetScan(link, link.GetMimeType());
}

bool IsStyleSheetScan(CLink& link, std::string_view mimeType) {
    return link.Engine().Settings().m_bFollowStyles &&
           StartsWithNoCase(TrimWhite(mimeType), "text/css");
}
